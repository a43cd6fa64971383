/*
 * Builds the main window and joins its panes to the jobs that do the long work. Commands from the
 * ribbon and the keys meet in OnCommand, while clicks in the tree and list are sent as window
 * messages. Jobs run one at a time on worker_ through StartJob and reach the window through
 * workerHost_; both threads share State(), whose JobRunning flag marks a job under way.
 * WaitForWorker must finish before the next job starts or the window goes. The pre-flight report
 * has a thread of its own, stopped before its mailboxes are replaced.
 */
#include "ui/CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <ctime>

#include "content/ListFill.h"
#include "content/PreviewJob.h"
#include "core/AppText.h"
#include "core/ScanJob.h"
#include "core/WorkFolder.h"
#include "output/PreflightReport.h"
#include "output/SaveJob.h"
#include "snapshot/Snapshot.h"
#include "ui/AppLook.h"
#include "ui/CFileView.h"
#include "ui/CMyCaptionBar.h"
#include "ui/COutputWnd.h"
#include "ui/CSelectFilesDlg.h"
#include "ui/CVeltraneAboutDlg.h"
#include "ui/CVeltraneSaveRecDataDlg.h"
#include "ui/CVeltraneToolsTopListCtrl.h"
#include "ui/MessageBoxes.h"
#include "ui/Pickers.h"
#include "ui/Ribbon.h"

#ifndef TARNWICK_DOCS_DIR
#define TARNWICK_DOCS_DIR ""
#endif

namespace tarnwick::ui {
namespace {

constexpr const char* kFirstCaption = "Select Mbox file to continue the conversion process.";
constexpr const char* kCloseRefusal = "Please stop the running process to close the application.";
constexpr const char* kCloseQuestion = "Do you want to close the application?";
constexpr const char* kSnapshotDialogFilter = "VeltraneTARNBOX Files (*.TARNBOXSNAP)";

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

CMainFrame::CMainFrame(MainFrameOptions options)
    : WindowHost(converterState), options_(std::move(options)), workerHost_(*this, this) {
    setObjectName("CMainFrame");
    setWindowTitle(kApplicationTitle);
    // Sets the stored look before any child widget exists, so the panes are created with the right
    // style and palette.
    ApplyApplicationLook(StoredLook());

    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    ribbon_ = new Ribbon(top);
    captionBar_ = new CMyCaptionBar(top);
    topLayout->addWidget(ribbon_);
    topLayout->addWidget(captionBar_);
    setMenuWidget(top);
    connect(ribbon_, &Ribbon::CommandTriggered, this, &CMainFrame::OnCommand);

    BuildStatusBar();
    BuildPanes();
    BuildShortcuts();
    ApplyApplicationLook(CurrentLook());  // gives the ribbon and caption bar their colour

    // From here on the panes must exist: hiding the progress bar flushes the message list and
    // writes to the caption bar.
    SendCaption(State(), *this, kFirstCaption);
    ShowProgressBar(false);
    // JobRunning is only a flag and sends no signal when it changes, so the Stop button follows it
    // by looking every 100 ms.
    stopWatch_.setInterval(100);
    connect(&stopWatch_, &QTimer::timeout, this, &CMainFrame::UpdateStopButton);
    stopWatch_.start();
    connect(this, &CMainFrame::JobFinished, this, &CMainFrame::UpdateStopButton);
    connect(this, &CMainFrame::JobFinished, this, &CMainFrame::ShowPendingDisplay);
    // Captions and positions that come during a job are gathered for 50 ms and drawn together. A
    // job that reports 1000 positions in a second causes about 20 redraws instead of 1000.
    displayTimer_.setSingleShot(true);
    displayTimer_.setInterval(50);
    connect(&displayTimer_, &QTimer::timeout, this, &CMainFrame::ShowPendingDisplay);
    UpdateStopButton();
    // Maximised is the window manager's doing; without one the window takes the screen itself.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->availableGeometry());
    }
    setWindowState(windowState() | Qt::WindowMaximized);

    const std::filesystem::path folder =
        options_.logFolder.empty() ? DesktopFolder() : options_.logFolder;
    logFilePath_ = OpenActivityLog(logFile_, folder, std::time(nullptr));
    // A log that cannot be opened does not keep the program from starting; the reason appears in
    // the output pane only.
    if (!logFile_.IsOpen()) {
        output_->AppendLogLine(Text("Cannot write the activity log " + logFilePath_.string() +
                                    ": " + logFile_.Error()));
    }
}

CMainFrame::~CMainFrame() {
    // A job still running is told to stop, and served until it has.
    report_.Stop();
    State().JobRunning = 0;
    // The mailbox being worked on has a flag of its own, which is cleared along with JobRunning.
    if (State().CurrentMailbox != nullptr) {
        State().CurrentMailbox->ContinueFlag = 0;
    }
    // The worker uses this window and its members, so it must be joined before they are destroyed.
    // Destroying a std::thread that is still joinable would also end the program.
    WaitForWorker();
}

void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("59393");
    auto* link =
        new QLabel(QString("<a href=\"%1\">VeltraneTools Tarnwick</a>").arg(kMakerWebSite), bar);
    link->setObjectName("310");
    link->setOpenExternalLinks(true);
    link->setToolTip(kMakerWebSite);
    bar->addWidget(link);
    auto* separator = new QFrame(bar);
    separator->setFrameShape(QFrame::VLine);
    bar->addWidget(separator);
    auto* title = new QLabel(kApplicationTitle, bar);
    title->setObjectName("121");
    bar->addPermanentWidget(title);
    progress_ = new QProgressBar(bar);
    progress_->setObjectName("324");
    progress_->setTextVisible(false);
    // The progress bar is not part of the status bar's layout, so its place has to be worked out
    // again whenever the status bar changes size.
    bar->installEventFilter(this);
    PlaceProgressBar();
}

void CMainFrame::PlaceProgressBar() {
    // Fixed place on the status bar, between the link and the title pane.
    const int width = std::max(0, statusBar()->width() - 560);
    progress_->setGeometry(250, 3, width, 17);
    progress_->raise();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == statusBar() && event->type() == QEvent::Resize) {
        PlaceProgressBar();
    }
    // The event is only watched, not consumed, so the status bar still handles its own resize.
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::BuildPanes() {
    view_ = new CVeltraneQuillonView(this);
    setCentralWidget(view_);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);

    auto* treeDock = new QDockWidget("MBOX File View", this);
    treeDock->setObjectName("FileViewPane");
    fileView_ = new CFileView(treeDock);
    treeDock->setWidget(fileView_);
    treeDock->setAllowedAreas(Qt::AllDockWidgetAreas);
    treeDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::LeftDockWidgetArea, treeDock);

    auto* outputDock = new QDockWidget("Output", this);
    outputDock->setObjectName("OutputPane");
    output_ = new COutputWnd(outputDock);
    outputDock->setWidget(output_);
    outputDock->setAllowedAreas(Qt::AllDockWidgetAreas);
    outputDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::BottomDockWidgetArea, outputDock);
    resizeDocks({treeDock}, {340}, Qt::Horizontal);
    resizeDocks({outputDock}, {380}, Qt::Vertical);

    // The handlers only send a message, so a click takes the same way into the window as any other
    // request. Both capture this, which outlives the panes because they are its children.
    fileView_->Tree().SetLabelClickHandler([this](std::uint64_t flags, TreeItem item) {
        Send(WindowMessage::UM_TREE_ITEM_CHOSEN, flags, static_cast<std::int64_t>(item));
    });
    view_->List().SetRowClickHandler(
        [this](std::size_t row) { Send(WindowMessage::UM_MESSAGE_CHOSEN, row, 0); });

    // Tab goes ribbon, tree, message list, output pane (its log, then its tabs).
    QWidget* previous = ribbon_->Button(kAboutCommand);
    for (QWidget* next : std::initializer_list<QWidget*>{
             &fileView_->Tree(), &view_->List(), &output_->LogList(), output_->Tabs().tabBar()}) {
        setTabOrder(previous, next);
        previous = next;
    }
}

void CMainFrame::BuildShortcuts() {
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), kOpenCommand},
        {QKeySequence(Qt::CTRL | Qt::Key_S), kSaveCommand},
        {QKeySequence(Qt::CTRL | Qt::Key_L), kLoadSnapshotCommand},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), kSaveSnapshotCommand},
        {QKeySequence(Qt::Key_F1), kHelpCommand},
    };
    for (const auto& [sequence, id] : keys) {
        auto* shortcut = new QShortcut(sequence, this);
        // The id is copied into a capture of its own, since a lambda cannot capture a structured
        // binding directly before C++20.
        connect(shortcut, &QShortcut::activated, this, [this, id = id] { OnCommand(id); });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        // Escape acts as the Stop command only while a job runs; at other times it does nothing.
        if (State().JobRunning != 0) {
            OnCommand(kStopCommand);
        }
    });
}

void CMainFrame::UpdateStopButton() {
    if (QToolButton* stop = ribbon_->Button(kStopCommand)) {
        stop->setEnabled(State().JobRunning.load() != 0);
    }
}

void CMainFrame::ApplyApplicationLook(int id) {
    ApplyLook(id);
    // The colour is taken from the look now in force, not from the id passed in, so the bands
    // match what ApplyLook settled on.
    const AppLook& look = LookFor(CurrentLook());
    for (QWidget* band : std::initializer_list<QWidget*>{ribbon_, captionBar_}) {
        // The constructor's first call comes before the ribbon and the caption bar are made.
        if (band != nullptr) {
            QPalette palette = band->palette();
            palette.setColor(QPalette::Window, look.ribbon);
            band->setPalette(palette);
        }
    }
    update();
}

void CMainFrame::OnCommand(int id) {
    // The looks form one unbroken range of ids, so 210 to 218 are handled here and need no cases
    // below. An id that matches neither is ignored.
    if (id >= kFirstLook && id <= kLastLook) {
        ApplyApplicationLook(id);
        return;
    }
    switch (id) {
        case kOpenCommand:
            Open();
            break;
        case kStopCommand:
            StopCommand(State(), *this);
            UpdateStopButton();
            break;
        case kSaveCommand:
            Save();
            break;
        case kLoadSnapshotCommand:
            LoadSnapshotCommand();
            break;
        case kSaveSnapshotCommand:
            SaveSnapshotCommand();
            break;
        case kHelpCommand:
            Help();
            break;
        case kAboutCommand:
            About();
            break;
        default:
            break;
    }
}

void CMainFrame::StartJob(std::function<void()> job) {
    // The last thread must be joined before worker_ is assigned again, because assigning to a
    // joinable std::thread ends the program.
    WaitForWorker();
    // Cleared before the thread starts. If it were still true, WaitForWorker would stop serving
    // events and go straight to the join, while the job might be waiting for this thread.
    workerDone_ = false;
    UpdateStopButton();
    worker_ = std::thread([this, job = std::move(job)] {
        job();
        // Set once the job has returned, so no blocking call to the window can follow and a plain
        // join is enough from here.
        workerDone_ = true;
        // Queued, so that the slots of JobFinished run on the window's thread and not on the
        // worker's.
        QMetaObject::invokeMethod(
            this, [this] { emit JobFinished(); }, Qt::QueuedConnection);
    });
}

void CMainFrame::WaitForWorker() {
    // The worker reaches the window through blocking calls to this thread: keep serving them.
    while (!workerDone_.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (worker_.joinable()) {
        worker_.join();
    }
}

void CMainFrame::Open() {
    const bool start = OpenCommand(State(), *this, [this] {
        CSelectFilesDlg dialog(State(), this);
        // A cancelled dialog returns before the report is stopped, so the report on the mailboxes
        // already loaded goes on.
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        report_.Stop();  // the mailboxes it reads are about to go
        return true;
    });
    if (start) {
        StartScan();
    }
}

void CMainFrame::OpenFiles(const std::vector<std::filesystem::path>& files) {
    const bool start = OpenCommand(State(), *this, [this, &files] {
        report_.Stop();
        // The files are added after those already in SelectedFiles, which are kept. Returning true
        // stands for an accepted dialog.
        State().SelectedFiles.insert(State().SelectedFiles.end(), files.begin(), files.end());
        return true;
    });
    if (start) {
        StartScan();
    }
}

// The scan, then the report of what it found: the report starts on this thread once the scan
// has ended, so it reads mailboxes no job changes any more.
void CMainFrame::StartScan() {
    StartJob([this] {
        ScanJob(State(), workerHost_);
        // Start belongs on the window's thread, so the worker posts it. It is queued before
        // JobFinished is, and therefore runs first.
        QMetaObject::invokeMethod(
            this, [this] { report_.Start(PreflightMailboxesOf(State())); }, Qt::QueuedConnection);
    });
}

void CMainFrame::ShowReportLine(const std::string& line) {
    // Report lines go to the pane only; unlike OnLogLine, this writes nothing to the activity log
    // file.
    output_->AppendLogLine(Text(line));
}

void CMainFrame::Save() {
    // The callback shows the save dialog and tells by its result whether the user accepted; the
    // value SaveCommand returns then decides which worker runs, if any.
    const SaveStart start = SaveCommand(State(), *this, saveOptions_, [this](SaveOptions& chosen) {
        CVeltraneSaveRecDataDlg dialog(chosen, this);
        return dialog.exec() == QDialog::Accepted;
    });
    switch (start) {
        case SaveStart::EmlWorker: {
            State().JobRunning = 1;  // taken here, so no command slips in before the worker runs
            // The worker gets its own copy, so a later change to saveOptions_ cannot reach a save
            // in progress.
            const SaveOptions options = saveOptions_;
            StartJob([this, options] { EmlWorker(State(), workerHost_, options, logFilePath_); });
            break;
        }
        case SaveStart::StoreWorker:
            StartStoreWorker(saveOptions_);
            break;
        case SaveStart::Nothing:
            break;
    }
}

// The one place that starts the worker of the kinds the store engine writes.
void CMainFrame::StartStoreWorker(const SaveOptions& options) {
    State().JobRunning = 1;  // taken here, so no command slips in before the worker runs
    // Capturing the reference by value copies the options behind it. This matters because Save
    // passes saveOptions_ itself, which outlives this call but may change while the worker runs.
    StartJob([this, options] { StoreWorker(State(), workerHost_, options, logFilePath_); });
}

void CMainFrame::LoadSnapshotCommand() {
    // Asked before the picker opens, so the user does not choose a file only to be turned away.
    if (RefuseWhileRunning(State(), *this)) {
        return;
    }
    const QString chosen = CurrentPickers().openFile(this, "Load Snapshot", kSnapshotDialogFilter);
    std::optional<std::filesystem::path> path;
    // A cancelled picker leaves the path empty and the report running. LoadSnapshot is called all
    // the same and has to deal with the missing path.
    if (!chosen.isEmpty()) {
        path = std::filesystem::path(chosen.toStdString());
        report_.Stop();  // loading replaces the mailboxes it reads
    }
    LoadSnapshot(State(), *this, path, [this] { return MakeBlankPreviewPage(State()); });
}

void CMainFrame::SaveSnapshotCommand() {
    if (RefuseWhileRunning(State(), *this)) {
        return;
    }
    QString chosen = CurrentPickers().saveFile(this, "Save Snapshot", kSnapshotDialogFilter);
    std::optional<std::filesystem::path> path;
    if (!chosen.isEmpty()) {
        // The ending is compared without regard to case, so a name typed with it in small letters
        // is kept as it is; any other name gets the extension added after whatever it ends with.
        if (!chosen.endsWith(QString(".") + kSnapshotExtension, Qt::CaseInsensitive)) {
            chosen += QString(".") + kSnapshotExtension;
        }
        path = std::filesystem::path(chosen.toStdString());
    }
    SaveSnapshot(State(), *this, path);
}

std::filesystem::path CMainFrame::HelpPage() {
    const std::filesystem::path name = "user-guide.html";
    const std::filesystem::path app = QCoreApplication::applicationDirPath().toStdString();
    // The first folder that holds the page wins: next to the program, then the shared folder of an
    // installation, then the one set at build time.
    for (const std::filesystem::path& folder :
         {app / "docs", app / "../share/tarnwick/docs", std::filesystem::path(TARNWICK_DOCS_DIR)}) {
        std::error_code ignored;
        // The error_code form makes a folder that cannot be read count as having no page instead
        // of throwing.
        if (!folder.empty() && std::filesystem::is_regular_file(folder / name, ignored)) {
            // Resolves the dots in the path: for a program in /usr/bin, the second folder becomes
            // /usr/share/tarnwick/docs, provided no links are involved.
            return std::filesystem::weakly_canonical(folder / name, ignored);
        }
    }
    // Reached when no folder has the page. The path returned then names a file that was not found,
    // so callers cannot take its existence for granted.
    return std::filesystem::path(TARNWICK_DOCS_DIR) / name;
}

void CMainFrame::Help() {
    if (RefuseWhileRunning(State(), *this)) {
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(HelpPage().string())));
}

void CMainFrame::About() {
    if (RefuseWhileRunning(State(), *this)) {
        return;
    }
    CVeltraneAboutDlg dialog(this);
    dialog.exec();
}

bool CMainFrame::RunCloseSequence() {
    // A running job is never cut off by closing: the user has to stop it first, and the window
    // stays open.
    if (State().JobRunning != 0) {
        ShowBox(this, kCloseRefusal);
        return false;
    }
    if (ShowBox(this, kCloseQuestion, MessageBoxButtons::YesNo, BoxIcon::Question) !=
        MessageBoxAnswer::Yes) {
        return false;
    }
    // JobRunning can already be 0 while the thread is still finishing, so it is waited for here.
    // The report is stopped next, because ResetMailboxes takes away what it reads, and the work
    // folder is cleared last, when nothing uses it any more.
    WaitForWorker();
    report_.Stop();
    ResetMailboxes(State());
    // Without a usable work folder there is nothing to clean, and closing goes on.
    if (const Result<std::filesystem::path> work = TempWorkFolder(State().ChosenTempPath)) {
        ClearFolder(*work);
        std::error_code ignored;
        // Removes the folder only if it is empty; a failure is ignored because it must not hold up
        // the closing.
        std::filesystem::remove(*work, ignored);
    }
    SendLogLine(State(), *this, "Application has been closed.");
    ShowBox(this, Text("Log file path is : " + logFilePath_.string()));
    // Every log line is already with the operating system; nothing else needs to be kept.
    if (options_.terminate) {
        // A caller that supplies terminate gets the exit code and control comes back, so the
        // function can return true.
        options_.terminate(-1);
    } else {
        // Ends the process at once without running destructors, which is why the threads,
        // mailboxes and work folder were dealt with above.
        std::_Exit(-1);
    }
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Ignored in every case, so Qt never closes the window by itself. Either RunCloseSequence ends
    // the program, or the user declined and the window stays as it was.
    event->ignore();
    RunCloseSequence();
}

TreePort& CMainFrame::Tree() {
    return fileView_->Tree();
}
MessageListPort& CMainFrame::MessageList() {
    return view_->List();
}
HeaderViewerPort& CMainFrame::HeaderViewer() {
    return output_->Viewer();
}
void CMainFrame::ShowProgressBar(bool visible) {
    if (!visible) {
        // A job's end: every row it added and its last caption are shown.
        view_->List().Model().Flush();
        ShowPendingDisplay();
    }
    progress_->setVisible(visible);
    if (visible) {
        PlaceProgressBar();
    }
}
void CMainFrame::SetProgressRange(int low, int high) {
    // Drops a position still waiting from the old range, which the timer would otherwise draw into
    // the new one.
    pendingProgress_ = -1;
    // A high end below the low one is raised to it, so 5 to 3 becomes 5 to 5.
    progress_->setRange(low, std::max(low, high));
    progress_->setValue(low);
}
void CMainFrame::SetProgressPosition(int position) {
    pendingProgress_ = position;
    // With no job running the position is drawn at once. During a job the timer is started only if
    // it is idle; starting it again on each call would keep pushing the redraw back for as long as
    // positions came faster than every 50 ms.
    if (State().JobRunning == 0) {
        ShowPendingDisplay();
    } else if (!displayTimer_.isActive()) {
        displayTimer_.start();
    }
}

void CMainFrame::ShowPendingDisplay() {
    // Everything waiting is drawn now, so a timer still running has nothing left to do.
    displayTimer_.stop();
    captionBar_->SetText(pendingCaption_);
    // Since 0 is a real position, -1 marks that none is waiting.
    if (pendingProgress_ >= 0) {
        progress_->setValue(pendingProgress_);
        pendingProgress_ = -1;
    }
}
void CMainFrame::ClearLogPane() {
    output_->ClearLog();
}
MessageBoxAnswer CMainFrame::ShowMessageBox(std::string_view text, MessageBoxButtons buttons) {
    // A string_view need not end in a null character, so the length is passed along.
    return ShowBox(this, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                   buttons);
}

void CMainFrame::OnLogLine(const std::string& line) {
    view_->List().Model().Flush();  // the rows a logged step speaks of are on screen
    logFile_.WriteLine(line);
    output_->AppendLogLine(Text(line));
}
void CMainFrame::OnCaptionChanged(const std::string& caption) {
    // Only the latest caption is kept; those that come between two redraws are overwritten and
    // never shown.
    pendingCaption_ = Text(caption);
    if (State().JobRunning == 0) {
        ShowPendingDisplay();
    } else if (!displayTimer_.isActive()) {
        displayTimer_.start();
    }
}
void CMainFrame::OnProgressRange(int low, int high) {
    SetProgressRange(low, high);
}
void CMainFrame::OnProgressPosition(int position) {
    SetProgressPosition(position);
}
void CMainFrame::OnShowOutputTab(int tab) {
    output_->ShowTab(tab);
}
void CMainFrame::OnPreviewPage(const std::filesystem::path& page) {
    output_->Viewer().ShowPage(QString::fromStdString(page.string()));
}

std::int64_t CMainFrame::OnTreeItemChosen(std::uint64_t, TreeItem item) {
    // The answer is 0 when the choice is turned down and no job starts, and 1 once the listing has
    // been handed to the worker.
    if (!TreeItemChosen(State(), *this, item)) {
        return 0;
    }
    StartJob([this] { ListFill(State(), workerHost_); });
    return 1;
}

std::int64_t CMainFrame::OnMessageChosen(std::uint64_t row) {
    if (!MessageChosen(State(), *this, row)) {
        return 0;
    }
    // StartJob first waits for the last worker to end, so a preview never runs beside a listing.
    StartJob([this] { PreviewJob(State(), workerHost_); });
    return 1;
}

}  // namespace tarnwick::ui
