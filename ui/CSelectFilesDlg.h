#pragma once
// "Select File": the user builds the list of source files (Add picks files, Search takes every
// file below a folder) and chooses the temporary folder. On OK the rows become SelectedFiles
// and the folder ChosenTempPath. Add and Search do their work on a thread of their own; Stop,
// or closing the dialog, ends that work, and the dialog waits for it before it closes.

#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/ConverterState.h"

namespace tarnwick::ui {

// True when two paths are the same text once ASCII letters are folded to one case.
bool SamePathIgnoringAsciiCase(const QString& a, const QString& b);

class CSelectFilesDlg : public QDialog {
    Q_OBJECT
  public:
    CSelectFilesDlg(ConverterState& state, QWidget* parent = nullptr);
    ~CSelectFilesDlg() override;

    bool Busy() const { return busy_.load(); }
    QStringList Rows() const;
    QString StatusText() const { return status_->text(); }

    void done(int result) override;

  private:
    void OnAdd();
    void OnSearch();
    void OnStop();
    void OnRemove();
    void OnRemoveAll();
    void OnBrowse();
    void OnOk();
    void OnAnimationTick();

    void AddWorker(QStringList paths);
    void SearchWorker(QString folder);
    void Walk(const std::filesystem::path& folder);
    bool HasRow(const QString& path) const;
    void AppendRow(const QString& path, bool withIcon);
    void ShowBusy(bool busy);
    void ShowCountStatus(bool emptyWhenNone);
    void StartWorker(std::function<void()> work);
    void WaitForWorker();
    QPushButton* MakeButton(const char* id, const QString& text, const QString& tooltip);

    ConverterState& state_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> workerDone_{true};
    std::thread worker_;
    QLineEdit* tempPath_;
    QTreeWidget* files_;
    QLineEdit* status_;
    QProgressBar* progress_;
    QPushButton* stop_;
    QTimer animation_;
};

}  // namespace tarnwick::ui
