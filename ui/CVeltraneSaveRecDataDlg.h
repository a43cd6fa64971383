#pragma once
// "Save output": the window of SaveDialogModel. Every control carries its id as object name;
// a click goes to the model and the controls then show the model's state. Enter and Escape do
// nothing, so only OK and Cancel close the dialog. "Options…" opens SaveOptionsDlg over a copy
// of the options; what it chose is stored with the rest when OK closes this dialog.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <map>

#include "output/SaveDialogModel.h"

class QAbstractButton;

namespace tarnwick::ui {

class CVeltraneSaveRecDataDlg : public QDialog {
    Q_OBJECT
  public:
    CVeltraneSaveRecDataDlg(SaveOptions& options, QWidget* parent = nullptr);
    const SaveDialogModel& Model() const { return model_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QAbstractButton* AddChoice(int id, bool radio);
    void OnClicked(int id);
    void OnBrowse();
    void OnOk();
    void OnOptions();
    void ShowModel();

    SaveOptions& options_;
    SaveOptions chosen_;  // what "Options…" chose, kept until OK
    SaveDialogModel model_;
    std::map<int, QAbstractButton*> choices_;
    QLineEdit* destination_ = nullptr;
    QLabel* optionsSummary_ = nullptr;
};

}  // namespace tarnwick::ui
