/*
 * Keeps a list of file paths in a tree widget and fills it from a worker thread, which touches the
 * widgets through blocking OnUiThread calls. OnAdd and OnSearch set busy_ and start AddWorker or
 * SearchWorker through StartWorker. Clearing busy_ asks the worker to leave its loop at the next
 * path; its last UI call then resets the controls. workerDone_ is a separate flag because it turns
 * true after that last call, and WaitForWorker needs it before joining. OnOk copies the outcome
 * into the shared ConverterState.
 */
#include "ui/CSelectFilesDlg.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "core/WorkFolder.h"
#include "ui/Artwork.h"
#include "ui/MessageBoxes.h"
#include "ui/Pickers.h"
#include "ui/PlainText.h"
#include "ui/UiThread.h"

namespace tarnwick::ui {
namespace {

constexpr const char* kAddHint = "Add files to continue the process.";
constexpr const char* kWaitText = "Please wait while process is running.";
// Steps in one sweep of the search bar: at one step per 100 ms tick, going from 0 to 1000 takes
// about 100 seconds.
constexpr int kAnimationSpan = 1000;

QString AsQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

std::filesystem::path AsPath(const QString& text) {
    return std::filesystem::path(text.toStdString());
}

// The error_code overload turns a failed lookup into false instead of an exception; an empty path
// is false without asking the file system.
bool Exists(const QString& path) {
    std::error_code ignored;
    return !path.isEmpty() && std::filesystem::exists(AsPath(path), ignored);
}

bool IsFolder(const QString& path) {
    std::error_code ignored;
    return !path.isEmpty() && std::filesystem::is_directory(AsPath(path), ignored);
}

// Shifts A to Z by 32, so 'A' (65) becomes 'a' (97). Other characters pass unchanged, so accented
// capitals stay different from their small letters.
QChar FoldAscii(QChar c) {
    return (c >= 'A' && c <= 'Z') ? QChar(c.unicode() + ('a' - 'A')) : c;
}

}  // namespace

// Compares text, not files: "/Tmp/A" equals "/tmp/a", but "/tmp//a" does not, as nothing is
// normalised. The size check keeps b[i] in range in the loop.
bool SamePathIgnoringAsciiCase(const QString& a, const QString& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

CSelectFilesDlg::CSelectFilesDlg(ConverterState& state, QWidget* parent)
    : QDialog(parent), state_(state) {
    setObjectName("333");
    setWindowTitle("Select File");
    auto* layout = new QVBoxLayout(this);

    auto* tempGroup = new QGroupBox("Select temporary path:", this);
    auto* tempRow = new QHBoxLayout(tempGroup);
    tempPath_ = new QLineEdit(AsQString(SystemTempFolder()), tempGroup);
    tempPath_->setObjectName("1004");
    tempPath_->setReadOnly(true);
    tempRow->addWidget(tempPath_);
    auto* browse = MakeButton("1006", "...", QString());
    tempRow->addWidget(browse);
    layout->addWidget(tempGroup);

    auto* filesGroup = new QGroupBox("Add Files:", this);
    auto* grid = new QVBoxLayout(filesGroup);
    auto* buttons = new QHBoxLayout();
    auto* add = MakeButton("1033", "Add Files", "Add");
    auto* search = MakeButton("1039", "Search File", "Search File(s)");
    auto* remove = MakeButton("1010", "Remove ", "Remove");
    auto* removeAll = MakeButton("1030", "Remove All", QString());
    add->setIcon(TreeIcon(1));
    search->setIcon(TreeIcon(0));
    for (QPushButton* b : {add, search, remove, removeAll}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    grid->addLayout(buttons);
    files_ = new QTreeWidget(filesGroup);
    files_->setObjectName("1003");
    files_->setHeaderLabels({"File Name"});
    files_->header()->resizeSection(0, 500);
    files_->setRootIsDecorated(false);
    files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files_->setAllColumnsShowFocus(true);
    files_->setMinimumHeight(220);
    grid->addWidget(files_);
    status_ = new QLineEdit(kAddHint, filesGroup);
    status_->setObjectName("1002");
    status_->setReadOnly(true);
    status_->setFrame(false);
    grid->addWidget(status_);
    auto* progressRow = new QHBoxLayout();
    progress_ = new QProgressBar(filesGroup);
    progress_->setObjectName("1037");
    progress_->setTextVisible(false);
    stop_ = MakeButton("1005", "Stop", "Stop the process");
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(stop_);
    grid->addLayout(progressRow);
    layout->addWidget(filesGroup);

    auto* okRow = new QHBoxLayout();
    auto* ok = MakeButton("3", "OK", "Ok");
    auto* cancel = MakeButton("4", "Cancel", "Cancel");
    okRow->addStretch();
    okRow->addWidget(ok);
    okRow->addWidget(cancel);
    okRow->addStretch();
    layout->addLayout(okRow);

    progress_->hide();
    stop_->hide();
    animation_.setInterval(100);
    connect(&animation_, &QTimer::timeout, this, &CSelectFilesDlg::OnAnimationTick);
    connect(add, &QPushButton::clicked, this, &CSelectFilesDlg::OnAdd);
    connect(search, &QPushButton::clicked, this, &CSelectFilesDlg::OnSearch);
    connect(remove, &QPushButton::clicked, this, &CSelectFilesDlg::OnRemove);
    connect(removeAll, &QPushButton::clicked, this, &CSelectFilesDlg::OnRemoveAll);
    connect(stop_, &QPushButton::clicked, this, &CSelectFilesDlg::OnStop);
    connect(browse, &QPushButton::clicked, this, &CSelectFilesDlg::OnBrowse);
    connect(ok, &QPushButton::clicked, this, &CSelectFilesDlg::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 560);
}

// Covers a dialog destroyed without done(). The join must come before the members go, because the
// worker uses them through this, and destroying a joinable std::thread terminates the process.
CSelectFilesDlg::~CSelectFilesDlg() {
    busy_ = false;
    WaitForWorker();
}

QPushButton* CSelectFilesDlg::MakeButton(const char* id, const QString& text,
                                         const QString& tooltip) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(id);
    button->setToolTip(tooltip);
    button->setAutoDefault(false);
    return button;
}

QStringList CSelectFilesDlg::Rows() const {
    QStringList rows;
    for (int i = 0; i < files_->topLevelItemCount(); ++i) {
        rows << files_->topLevelItem(i)->text(0);
    }
    return rows;
}

bool CSelectFilesDlg::HasRow(const QString& path) const {
    for (int i = 0; i < files_->topLevelItemCount(); ++i) {
        if (SamePathIgnoringAsciiCase(files_->topLevelItem(i)->text(0), path)) {
            return true;
        }
    }
    return false;
}

void CSelectFilesDlg::AppendRow(const QString& path, bool withIcon) {
    // Passing the tree to the constructor appends the item as the last row and makes the tree its
    // owner, so no separate insert follows.
    auto* item = new QTreeWidgetItem(files_, {path});
    item->setToolTip(0, PlainToolTip(path));
    if (withIcon) {
        item->setIcon(0, TreeIcon(1));
    }
}

void CSelectFilesDlg::ShowBusy(bool busy) {
    progress_->setVisible(busy);
    stop_->setVisible(busy);
}

void CSelectFilesDlg::ShowCountStatus(bool emptyWhenNone) {
    const int rows = files_->topLevelItemCount();
    if (rows == 0) {
        status_->setText(emptyWhenNone ? QString() : QString(kAddHint));
    } else {
        status_->setText(QString("Total number of files: [%1]").arg(rows));
    }
}

void CSelectFilesDlg::StartWorker(std::function<void()> work) {
    // Joins the former thread first: assigning to a std::thread that is still joinable would
    // terminate the process.
    WaitForWorker();
    // Must be false before the thread starts. Set afterwards, it could overwrite the true of a
    // worker that had already finished, and WaitForWorker would never return.
    workerDone_ = false;
    worker_ = std::thread([this, work = std::move(work)] {
        work();
        workerDone_ = true;
    });
}

void CSelectFilesDlg::WaitForWorker() {
    // The worker reaches the controls through blocking calls to this thread, so the wait
    // keeps serving them until the worker has finished.
    while (!workerDone_.load()) {
        // User input is served here as well, so button handlers can run while this loop waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (worker_.joinable()) {
        worker_.join();
    }
}

void CSelectFilesDlg::OnAdd() {
    if (busy_) {
        ShowBox(this, "Please stop the running process to add file(s) in the list.");
        return;
    }
    const QStringList chosen = CurrentPickers().openFiles(this, "Add Files");
    if (chosen.isEmpty()) {
        ShowCountStatus(false);
        return;
    }
    status_->setText(kWaitText);
    // Set before the worker starts, because AddWorker leaves its loop at the first path when busy_
    // is false.
    busy_ = true;
    ShowBusy(true);
    progress_->setRange(0, static_cast<int>(chosen.size()));
    progress_->setValue(0);
    StartWorker([this, chosen] { AddWorker(chosen); });
}

// The worker owns its copy of the list. Its lambdas can capture locals by reference because
// OnUiThread returns after they have run. A path already listed is skipped silently; a missing one
// holds the loop until the user closes the box, then the next path is tried.
void CSelectFilesDlg::AddWorker(QStringList paths) {
    for (const QString& path : paths) {
        if (!busy_) {
            break;
        }
        if (OnUiThread(this, [&] { return HasRow(path); })) {
            continue;
        }
        if (!Exists(path)) {
            OnUiThread(this, [&] { ShowBox(this, "Selected file is not valid."); });
            continue;
        }
        OnUiThread(this, [&] {
            const int before = files_->topLevelItemCount();
            AppendRow(path, true);
            progress_->setValue(before);
            status_->setText(path);
        });
    }
    // Reached after a full pass and after a stop alike, so both routes hide the bar and show the
    // row count.
    OnUiThread(this, [&] {
        progress_->setValue(static_cast<int>(paths.size()));
        ShowBusy(false);
        busy_ = false;
        ShowCountStatus(false);
    });
}

void CSelectFilesDlg::OnSearch() {
    if (busy_) {
        ShowBox(this, "Please stop the running process to search mbox files");
        return;
    }
    const QString folder = CurrentPickers().folder(this, "Select folder to search file(s)");
    if (folder.isEmpty()) {
        return;
    }
    busy_ = true;
    // The number of files is unknown until the walk ends, so the bar runs on the timer instead of
    // counting. The Stop button follows once SearchWorker has found that the text names a folder.
    progress_->show();
    progress_->setRange(0, kAnimationSpan);
    progress_->setValue(0);
    animation_.start();
    StartWorker([this, folder] { SearchWorker(folder.trimmed()); });
}

void CSelectFilesDlg::SearchWorker(QString folder) {
    if (IsFolder(folder)) {
        OnUiThread(this, [&] { ShowBusy(true); });
        Walk(AsPath(folder));
    }
    // Also runs when the text was no folder and nothing was walked; otherwise the timer and busy_
    // would stay on.
    OnUiThread(this, [&] {
        animation_.stop();
        busy_ = false;
        ShowBusy(false);
        ShowCountStatus(true);
    });
}

// Goes depth first and lists whatever is not a folder, whatever its extension. Each call has its
// own error, so a subfolder that cannot be opened ends its own loop and the parent goes on. After
// a stop, each level returns at its next entry, which unwinds the whole recursion.
void CSelectFilesDlg::Walk(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (!busy_) {
            return;
        }
        const std::filesystem::directory_entry& entry = *it;
        std::error_code ignored;
        // A linked folder is not walked: it may lead back up the tree and never end.
        if (entry.is_symlink(ignored) && entry.is_directory(ignored)) {
            continue;
        }
        if (entry.is_directory(ignored)) {
            Walk(entry.path());
            continue;
        }
        const QString path = AsQString(entry.path());
        OnUiThread(this, [&] {
            if (!HasRow(path)) {
                AppendRow(path, false);
            }
            // There is at least one row here, since the path was either found or just appended, so
            // count - 1 is a valid index.
            files_->scrollToItem(files_->topLevelItem(files_->topLevelItemCount() - 1));
        });
    }
}

void CSelectFilesDlg::OnAnimationTick() {
    if (progress_->value() >= kAnimationSpan) {
        progress_->setRange(0, kAnimationSpan);
        progress_->setValue(0);
    } else {
        progress_->setValue(progress_->value() + 1);
    }
}

void CSelectFilesDlg::OnStop() {
    if (ShowBox(this, "Do you want to stop the running process.", MessageBoxButtons::YesNo) ==
        MessageBoxAnswer::Yes) {
        // This is a request: the worker notices it before its next path or entry and hides the bar
        // and button itself.
        busy_ = false;
    }
}

void CSelectFilesDlg::OnRemove() {
    if (busy_) {
        ShowBox(this, "Please stop the running process to remove file(s) from the list.");
        return;
    }
    if (files_->topLevelItemCount() == 0) {
        ShowBox(this, "No file(s) is present in the list to remove.");
        return;
    }
    const QList<QTreeWidgetItem*> selected = files_->selectedItems();
    if (selected.isEmpty()) {
        ShowBox(this, "No file(s) selected to remove.");
        return;
    }
    // Deleting a QTreeWidgetItem also takes it out of its tree. The selection is a separate list
    // of pointers, so it does not change while the rows vanish.
    qDeleteAll(selected);
    ShowCountStatus(false);
}

void CSelectFilesDlg::OnRemoveAll() {
    if (files_->topLevelItemCount() == 0) {
        ShowBox(this, "No file is present in the list to remove");
        return;
    }
    files_->clear();
    state_.SelectedFiles.clear();
    ShowCountStatus(false);
}

void CSelectFilesDlg::OnBrowse() {
    const QString picked = CurrentPickers().folder(this, "Select temporary folder path.").trimmed();
    // An empty or invalid pick leaves the field as it was. The check below then tests the folder
    // shown, so the box appears if that one no longer exists.
    if (IsFolder(picked)) {
        tempPath_->setText(picked);
    }
    if (!Exists(tempPath_->text())) {
        ShowBox(this, "Please select valid folder path.");
    }
}

void CSelectFilesDlg::OnOk() {
    if (!Exists(tempPath_->text())) {
        ShowBox(this,
                "Please select valid temporary folder path to create temporary files "
                "during conversion process.");
        return;
    }
    // Stored before the rows are checked, so the folder is kept even when the list is empty and
    // the dialog stays open.
    state_.ChosenTempPath = AsPath(tempPath_->text());
    if (files_->topLevelItemCount() == 0) {
        ShowBox(this, "Please select files to continue the process.");
        return;
    }
    for (const QString& row : Rows()) {
        state_.SelectedFiles.push_back(AsPath(row));
    }
    accept();
}

// OK and Cancel both end here through accept and reject, so one place stops the worker. The wait
// precedes the base call because the worker may still update the controls or open a box over this
// dialog.
void CSelectFilesDlg::done(int result) {
    busy_ = false;
    WaitForWorker();
    QDialog::done(result);
}

}  // namespace tarnwick::ui
