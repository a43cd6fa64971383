#pragma once
// The converter's main window. It owns the ConverterState and the activity log, shows the
// ribbon, the caption bar, the mailbox tree on the left, the message list in the centre and the
// "Output" pane at the bottom, turns commands into jobs on a worker thread, and runs the close
// sequence that ends the process.

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "core/WindowHost.h"
#include "log/ActivityLog.h"
#include "output/SaveOptions.h"
#include "ui/BackgroundReport.h"
#include "ui/UiThreadHost.h"

namespace tarnwick::ui {

class Ribbon;
class CMyCaptionBar;
class CFileView;
class COutputWnd;
class CVeltraneQuillonView;

// The command ids of the ribbon.
enum Command : int {
    kOpenCommand = 313,
    kStopCommand = 314,
    kSaveCommand = 315,
    kLoadSnapshotCommand = 317,
    kSaveSnapshotCommand = 318,
    kHelpCommand = 319,
    kAboutCommand = 320,
};

struct MainFrameOptions {
    std::filesystem::path logFolder;  // where the activity log goes; the desktop when empty
    // Ends the process at the end of the close sequence; std::_Exit unless replaced.
    std::function<void(int)> terminate;
};

// The state comes before the host that refers to it: a base of its own, so it is built first.
struct ConverterStateHolder {
    ConverterState converterState;
};

class CMainFrame : public QMainWindow, private ConverterStateHolder, public WindowHost {
    Q_OBJECT
  public:
    explicit CMainFrame(MainFrameOptions options = {});
    ~CMainFrame() override;

    // Runs a command as the ribbon does.
    void OnCommand(int id);
    // Open with `files` chosen in the file dialog (the program's command line).
    void OpenFiles(const std::vector<std::filesystem::path>& files);
    // The close sequence; true when it ended the process (the terminate hook ran).
    bool RunCloseSequence();
    // Applies look `id` (210-218) and keeps it.
    void ApplyApplicationLook(int id);

    bool WorkerRunning() const { return !workerDone_.load(); }
    const std::filesystem::path& LogFilePath() const { return logFilePath_; }
    // The help page the Help command opens.
    static std::filesystem::path HelpPage();

    TreePort& Tree() override;
    MessageListPort& MessageList() override;
    HeaderViewerPort& HeaderViewer() override;
    void ShowProgressBar(bool visible) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPosition(int position) override;
    void ClearLogPane() override;
    MessageBoxAnswer ShowMessageBox(std::string_view text,
                                    MessageBoxButtons buttons = MessageBoxButtons::Ok) override;

    CFileView& FileView() { return *fileView_; }
    COutputWnd& Output() { return *output_; }
    CVeltraneQuillonView& View() { return *view_; }
    Ribbon& RibbonBar() { return *ribbon_; }
    CMyCaptionBar& CaptionBar() { return *captionBar_; }
    QProgressBar& ProgressBar() { return *progress_; }

  signals:
    // A job's worker thread has finished.
    void JobFinished();

  protected:
    void OnLogLine(const std::string& line) override;
    void OnCaptionChanged(const std::string& caption) override;
    void OnProgressRange(int low, int high) override;
    void OnProgressPosition(int position) override;
    void OnShowOutputTab(int tab) override;
    void OnPreviewPage(const std::filesystem::path& page) override;
    std::int64_t OnTreeItemChosen(std::uint64_t hitFlags, TreeItem item) override;
    std::int64_t OnMessageChosen(std::uint64_t row) override;

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildStatusBar();
    void BuildPanes();
    void BuildShortcuts();
    void PlaceProgressBar();
    void UpdateStopButton();
    void ShowPendingDisplay();

    void Open();
    void StartScan();
    void ShowReportLine(const std::string& line);
    void Save();
    void StartStoreWorker(const SaveOptions& options);
    void LoadSnapshotCommand();
    void SaveSnapshotCommand();
    void Help();
    void About();

    void StartJob(std::function<void()> job);
    void WaitForWorker();

    MainFrameOptions options_;
    UiThreadHost workerHost_;
    ActivityLogFile logFile_;
    std::filesystem::path logFilePath_;
    SaveOptions saveOptions_;
    // After each scan, what the loaded mailboxes hold, shown in the log pane as it is read.
    // The activity log file keeps the steps of the jobs alone.
    BackgroundReport report_{*this, [this](const std::string& line) { ShowReportLine(line); }};

    Ribbon* ribbon_ = nullptr;
    CMyCaptionBar* captionBar_ = nullptr;
    CFileView* fileView_ = nullptr;
    COutputWnd* output_ = nullptr;
    CVeltraneQuillonView* view_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer stopWatch_;
    // While a job runs, the caption and the progress position it sends per message are shown
    // at most every 50 ms (the last value wins); between jobs at once.
    QTimer displayTimer_;
    QString pendingCaption_;
    int pendingProgress_ = -1;

    std::thread worker_;
    std::atomic<bool> workerDone_{true};
};

}  // namespace tarnwick::ui
