/*
 * Loads the chosen mailbox files into the tree and into the state's list of records. OpenCommand
 * claims the job by setting JobRunning to 1, then empties the working folder and the panes.
 * ScanJob takes SelectedFiles one path at a time and sets JobRunning back to 0 at the end.
 * ScanFiles runs both in that order on one thread. MailboxCounter links the two sides: it restarts
 * at 0 with each Open command, and its value for a file is stored as item data in the tree.
 */
#include "core/ScanJob.h"

#include <filesystem>
#include <memory>

#include "core/DateStamp.h"
#include "core/MailboxFile.h"
#include "core/WorkFolder.h"

namespace tarnwick {
namespace {

constexpr const char* kScanCompleted =
    "Scanning process completed for selected file, click on folder to see recovered email items.";
constexpr int kSourceFileImage = 1;
constexpr int kMailboxImage = 0;

// Opens the reader; a path that is not a regular file (a folder, a FIFO, a device) is refused
// like one that does not open, since reading it would fail or never end.
bool OpenMailbox(MailboxFile& mailbox, const std::filesystem::path& path, std::string& reason) {
    if (!mailbox.Open(path)) {
        reason = mailbox.OpenError();
        return false;
    }
    if (!mailbox.IsRegularFile()) {
        // With the error_code overload a failed query does not throw; it gives false and so the
        // second wording.
        std::error_code error;
        reason = std::filesystem::is_directory(path, error)
                     ? "a folder, not a mailbox file (name the mailbox files in it)"
                     : "not a regular file";
        // Closed here because Open succeeded; a refused file would otherwise stay open in its
        // record.
        mailbox.Close();
        return false;
    }
    return true;
}

// Adds the source item and the record before the file is opened, so a file that cannot be opened
// still uses up a number and stays in the tree, but without a mailbox item below it.
void ScanOneFile(ConverterState& state, HostPort& host, const std::filesystem::path& path) {
    state.CurrentMailboxPath = path;
    // Raised before it is used, so the first file after an Open command gets number 1. The source
    // item and the mailbox item below it both carry this number.
    ++state.MailboxCounter;
    const std::uint32_t number = state.MailboxCounter;
    TreePort& tree = host.Tree();
    const TreeItem sourceItem = tree.InsertItem(kNoTreeItem, InsertPosition::Last, path.string(),
                                                kSourceFileImage, kSourceFileImage);
    tree.SetItemData(sourceItem, number);
    tree.SetCheck(sourceItem, true);

    auto mailbox = std::make_unique<MailboxFile>(&host);
    state.CurrentMailbox = mailbox.get();
    state.CurrentIsImm = IsImmPath(path);
    state.CurrentHasAttachmentsFolder = false;
    if (state.CurrentIsImm) {
        mailbox->ImmAttachmentFolder = ImmAttachmentFolderFor(path);
        // A folder that cannot be queried counts as absent, and the scan goes on.
        std::error_code ignored;
        state.CurrentHasAttachmentsFolder =
            std::filesystem::is_directory(mailbox->ImmAttachmentFolder, ignored);
    }
    // Taken before the unique_ptr is moved into the record. The move hands over ownership but
    // leaves the object where it is, so this reference and CurrentMailbox stay good even when the
    // vector grows.
    MailboxFile& reader = *mailbox;
    state.MailboxRecords.push_back(MailboxRecord{std::move(mailbox), path, state.CurrentIsImm,
                                                 state.CurrentHasAttachmentsFolder});

    std::string reason;
    if (!OpenMailbox(reader, path, reason)) {
        SendLogLine(state, host, "Cannot open " + path.string() + ": " + reason);
        return;
    }
    SendLogLine(state, host, "Processing File: " + path.string());
    if (state.CurrentIsImm) {
        reader.ScanImm();
    } else {
        reader.ScanMbox();
    }
    // A read problem does not end the function: the messages found up to there are still counted
    // and get their mailbox item. With no offsets recorded the line names byte 0.
    if (!reader.ScanProblem().empty()) {
        SendLogLine(state, host,
                    "Could not read all of " + path.string() + " (" + reader.ScanProblem() +
                        "); the messages found before byte " +
                        std::to_string(reader.offsets.empty() ? 0 : reader.offsets.back()) +
                        " are kept.");
    }
    const std::uint64_t count = reader.MessageCount();
    SendLogLine(state, host, "Total number of emails found: (" + std::to_string(count) + ")");
    const TreeItem mailboxItem = tree.InsertItem(
        sourceItem, InsertPosition::First, MailboxLabel(path, count), kMailboxImage, kMailboxImage);
    tree.SetItemData(mailboxItem, number);
    tree.SetCheck(mailboxItem, true);
    tree.Expand(sourceItem);
}

}  // namespace

// Cuts after the last slash: "/mail/Inbox" gives "Inbox", while "Inbox" and "/mail/" both give an
// empty string.
std::string FileNameOf(const std::filesystem::path& path) {
    const std::string text = path.string();
    const std::size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? std::string() : text.substr(slash + 1);
}

std::string MailboxLabel(const std::filesystem::path& path, std::uint64_t messageCount) {
    return FileNameOf(path) + "(" + std::to_string(messageCount) + ")";
}

bool OpenCommand(ConverterState& state, HostPort& host, const std::function<bool()>& chooseFiles) {
    if (RefuseWhileRunning(state, host)) {
        return false;
    }
    // Claimed before the dialog opens, so every later exit that returns false has to set it back
    // to 0. The successful exit leaves it at 1 for ScanJob to clear.
    state.JobRunning.store(1);
    if (!chooseFiles()) {
        state.JobRunning.store(0);
        return false;
    }
    // Asked for only after chooseFiles has returned, since the dialog is what sets ChosenTempPath.
    Result<std::filesystem::path> workFolder = TempWorkFolder(state.ChosenTempPath);
    if (!workFolder) {
        state.JobRunning.store(0);
        // The dialog appends to this list, so paths left here would be scanned along with the next
        // choice.
        state.SelectedFiles.clear();
        host.ShowMessageBox(workFolder.error());
        return false;
    }
    // Must follow the checks in TempWorkFolder, because this deletes everything in the folder it
    // is given.
    ClearFolder(*workFolder);

    const std::filesystem::path previousPath = state.CurrentMailboxPath;
    host.HeaderViewer().Clear();
    host.ClearLogPane();
    host.Tree().DeleteAllItems();
    host.MessageList().DeleteAllRows();
    state.MailboxCounter = 0;

    host.Send(WindowMessage::UM_SHOW_OUTPUT_TAB, 0);
    SendCaption(state, host, previousPath.string());
    SendLogLine(state, host,
                "VeltraneTools MBOX to PST Conversion process starts.  " + LogDateStampNow());
    SendLogLine(state, host, previousPath.string() + " File is selected for conversion....");
    host.ShowProgressBar(true);
    host.SetProgressPosition(0);
    // The scan reports permille (see ScanProgress), hence an upper end of 1000.
    host.SetProgressRange(0, 1000);
    ResetMailboxes(state);
    return true;
}

void ScanJob(ConverterState& state, HostPort& host) {
    for (std::size_t index = 0; index < state.SelectedFiles.size(); ++index) {
        ScanOneFile(state, host, state.SelectedFiles[index]);
        // Looked at after each file, so if JobRunning drops to 0 during file 2 of 5, files 1 and 2
        // keep their records and files 3 to 5 get none.
        if (state.JobRunning.load() == 0) {
            break;  // Stop was confirmed: the remaining files are skipped
        }
    }
    state.SelectedFiles.clear();
    host.ShowProgressBar(false);
    host.SetProgressPosition(0);
    // Set back before the closing message, so the job no longer counts as running while the box is
    // shown.
    state.JobRunning.store(0);
    SendLogLine(state, host, kScanCompleted);
    host.ShowMessageBox(kScanCompleted);
}

bool ScanFiles(ConverterState& state, HostPort& host, std::vector<std::filesystem::path> files) {
    const bool started = OpenCommand(state, host, [&] {
        // Runs only when OpenCommand has not refused, so a refused call leaves SelectedFiles as it
        // was. It replaces the list instead of appending, and ChosenTempPath keeps the value the
        // caller gave it.
        state.SelectedFiles = std::move(files);
        return true;
    });
    if (started) {
        ScanJob(state, host);
    }
    return started;
}

}  // namespace tarnwick
