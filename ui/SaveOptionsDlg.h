#pragma once
// "Save options": the choices of a save beyond the kind and the folder, opened from the save
// dialog's "Options…" button. Which messages are saved (a date range, leaving out repeated
// messages), the size at which a PST is split, and yes/no switches. OK writes them into the
// SaveOptions it was given; Cancel leaves that untouched.

#include <QDialog>
#include <ctime>
#include <string>
#include <vector>

#include "output/SaveOptions.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

namespace tarnwick::ui {

// A yes/no option: a check box that sets one bool of SaveOptions. A new one is one more row
// of SaveOptionSwitches(); the dialog, the summary and the copy follow the table.
struct SaveOptionSwitch {
    const char* objectName;
    const char* text;
    bool& (*field)(SaveOptions&);
};

const std::vector<SaveOptionSwitch>& SaveOptionSwitches();

// Copies what the options dialog chooses (the selection, the split size, every switch) from
// `from` into `to`, leaving the other fields of `to` as they are.
void CopyDialogOptions(const SaveOptions& from, SaveOptions& to);

// One line that says which of those options are on, "No options chosen" when none is; the
// split size only counts for the PST kinds (`pstKind`).
std::string SaveOptionsSummary(const SaveOptions& options, bool pstKind);

// A moment as the date boxes take it back: "2020-01-31" at midnight UTC, else
// "2020-01-31T08:30:15Z".
std::string MomentEditText(std::time_t when);

class SaveOptionsDlg : public QDialog {
    Q_OBJECT
  public:
    // `pstKind`: the save writes PST files, so the split size can be chosen.
    SaveOptionsDlg(SaveOptions& options, bool pstKind, QWidget* parent = nullptr);

  private:
    void BuildDateRange(QVBoxLayout& layout);
    void BuildSplitRow(QVBoxLayout& layout, bool pstKind);
    void ShowEnabled();
    void OnOk();

    SaveOptions& options_;
    QCheckBox* afterCheck_ = nullptr;
    QLineEdit* afterEdit_ = nullptr;
    QCheckBox* beforeCheck_ = nullptr;
    QLineEdit* beforeEdit_ = nullptr;
    std::vector<QCheckBox*> switches_;  // in the order of SaveOptionSwitches()
    QCheckBox* splitCheck_ = nullptr;
    QSpinBox* splitSize_ = nullptr;
    QComboBox* splitUnit_ = nullptr;
    bool pstKind_ = false;
};

}  // namespace tarnwick::ui
