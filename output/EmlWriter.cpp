#include "output/EmlWriter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/AtomicFile.h"
#include "base/OrderedWork.h"
#include "content/MessageDate.h"
#include "content/MessageFixups.h"
#include "output/GmailLabels.h"
#include "output/LabelFolders.h"
#include "output/MailFolderTree.h"
#include "output/OutputNaming.h"

namespace tarnwick {
namespace {

// The bytes of a message and, where a fix-up or CR LF line ends change them, their new form.
constexpr unsigned kEmlCopies = 2;

// A full disk or a vanished folder makes every message of a mailbox fail the same way; after
// this many lines the rest are counted in one line instead of flooding the log.
constexpr std::uint64_t kListedFailuresPerMailbox = 20;

TreeItem NextCheckedItem(const TreePort& tree, TreeItem item) {
    for (item = tree.GetNextItem(item); item != kNoTreeItem && !tree.GetCheck(item);
         item = tree.GetNextItem(item)) {
    }
    return item;
}

int ProgressValue(std::uint64_t value) {
    return static_cast<int>(std::min<std::uint64_t>(value, INT_MAX));
}

// Drops the line break at `start` of `bytes`: LF, CR LF, or a lone CR.
std::size_t SkipLineBreak(std::string_view bytes, std::size_t start) {
    if (start < bytes.size() && bytes[start] == '\n') {
        return start + 1;
    }
    if (start < bytes.size() && bytes[start] == '\r') {
        return start + 1 < bytes.size() && bytes[start + 1] == '\n' ? start + 2 : start + 1;
    }
    return start;
}

}  // namespace

unsigned EmlExportThreads() {
    return MachineWorkerCount();
}

void CheckedMailboxWalk(ConverterState& state, HostPort& host,
                        const std::function<void(const std::filesystem::path& source)>& visit,
                        bool logSelection) {
    TreePort& tree = host.Tree();
    if (tree.GetCount() == 0) {
        return;
    }
    TreeItem item = tree.GetFirstCheckedItem();
    while (item != kNoTreeItem && state.JobRunning.load() != 0) {
        std::string source;
        if (const TreeItem parent = tree.GetParentItem(item); parent != kNoTreeItem) {
            source = tree.GetItemText(parent);
        } else {
            // A checked source-file item stands for its mailbox item; one without a mailbox
            // item (its file did not open) is passed over.
            source = tree.GetItemText(item);
            const TreeItem child = tree.GetChildItem(item);
            if (child == kNoTreeItem) {
                item = NextCheckedItem(tree, item);
                continue;
            }
            item = child;
        }
        const std::uint64_t data = tree.GetItemData(item);
        if (data == 0 || data > state.MailboxRecords.size()) {
            item = NextCheckedItem(tree, item);
            continue;
        }
        state.MakeCurrent(static_cast<std::size_t>(data - 1));
        if (logSelection) {
            SendLogLine(state, host, source + " file selected for saving email items.");
        }
        visit(source);
        item = NextCheckedItem(tree, item);
    }
}

std::string EmlBytesOf(std::string raw, bool isImm) {
    std::size_t start = SkipLineBreak(raw, 0);
    if (!isImm && raw.compare(start, 5, "From ") == 0) {
        const std::size_t lineEnd = raw.find_first_of("\r\n", start);
        start = lineEnd == std::string::npos ? raw.size() : SkipLineBreak(raw, lineEnd);
    }
    raw.erase(0, start);
    if (!isImm) {
        raw = EnsureTextContentType(std::move(raw));
    }
    if (!HasCrLfPair(raw)) {
        raw = NormalizeLineEndings(std::move(raw));
    }
    return raw;
}

namespace {

// The bytes of message i of the current mailbox as they stand there, or why there are none.
Result<std::string> RawMessage(ConverterState& state, std::uint64_t i) {
    if (state.CurrentMailbox == nullptr || !state.CurrentMailbox->IsOpen()) {
        return Error{"the mailbox file is not open"};
    }
    return state.CurrentMailbox->ReadMessageBytes(i, kEmlCopies);
}

// The .eml bytes of message i of the current mailbox, or why there are none.
Result<std::string> EmlMessage(ConverterState& state, std::uint64_t i) {
    Result<std::string> raw = RawMessage(state, i);
    if (!raw) {
        return raw;
    }
    return EmlBytesOf(std::move(*raw), state.CurrentIsImm);
}

bool NameTaken(const FolderHandle& folder, const std::string& name) {
    struct stat info {};
    return ::fstatat(folder.Descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Message i made ready on a worker: its bytes written to a temporary file in the output folder
// that only the caller's thread commits under the final name, in message order, or why that
// failed.
struct PreparedEml {
    std::unique_ptr<AtomicFile> file;
    std::string error;
    const FolderHandle* folder = nullptr;  // where the file goes: a label folder, say
};

PreparedEml PrepareEml(ConverterState& state, std::uint64_t i, const FolderHandle& outputFolder,
                       const std::string& name, std::mutex& reading, DiskLabelFolders* labels) {
    PreparedEml out;
    Result<std::string> bytes = [&]() -> Result<std::string> {
        std::lock_guard lock(reading);  // the mailbox file keeps its last error
        return RawMessage(state, i);
    }();
    if (!bytes) {
        out.error = bytes.error();
        return out;
    }
    *bytes = EmlBytesOf(std::move(*bytes), state.CurrentIsImm);  // needs no lock: no file use
    const FolderHandle* folder = &outputFolder;
    if (labels != nullptr) {
        Result<const FolderHandle*> labelFolder = labels->FolderFor(RouteOfMessage(*bytes).folders);
        if (!labelFolder) {
            out.error = labelFolder.error();
            return out;
        }
        folder = *labelFolder;
    }
    out.folder = folder;
    auto file = std::make_unique<AtomicFile>();
    if (!file->Create(*folder, name) || !file->Write(*bytes)) {
        out.error = file->Error();
        return out;
    }
    if (const std::optional<std::time_t> date = MessageDate(*bytes)) {
        file->SetModificationTime(*date);
    }
    out.file = std::move(file);
    return out;
}

// "1.eml, 2.eml, 3.eml and 4 more"
std::string FewNames(const std::vector<std::string>& names, std::uint64_t total) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    if (total > names.size()) {
        text += " and " + std::to_string(total - names.size()) + " more";
    }
    return text;
}

// The numbered .eml files in `folder` above `count`: left from an earlier, longer run.
std::vector<std::uint64_t> StaleNumberedFiles(const FolderHandle& folder, std::uint64_t count) {
    std::vector<std::uint64_t> numbers;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder.Path(), error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() < 5 || !name.ends_with(".eml") ||
            name.find_first_not_of("0123456789") != name.size() - 4 || name[0] == '0' ||
            name.size() > 24) {
            continue;
        }
        const std::uint64_t number = std::stoull(name.substr(0, name.size() - 4));
        if (number > count) {
            numbers.push_back(number);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Says what a folder shared with an earlier run held: the files replaced, and those left.
void ReportSharedFolder(ConverterState& state, HostPort& host, const OutputFolder& folder,
                        const std::vector<std::string>& replaced, std::uint64_t replacedCount,
                        std::uint64_t count) {
    if (replacedCount > 0) {
        SendLogLine(state, host,
                    "The folder " + folder.path.string() + " already held files; " +
                        std::to_string(replacedCount) +
                        " were replaced: " + FewNames(replaced, replacedCount) + ".");
    }
    const std::vector<std::uint64_t> stale = StaleNumberedFiles(folder.handle, count);
    if (!stale.empty()) {
        std::vector<std::string> names;
        for (std::size_t k = 0; k < stale.size() && k < 5; ++k) {
            names.push_back(std::to_string(stale[k]) + ".eml");
        }
        SendLogLine(state, host,
                    "The folder " + folder.path.string() + " still holds " +
                        std::to_string(stale.size()) +
                        " files of an earlier run that this mailbox did not replace: " +
                        FewNames(names, stale.size()) + ".");
    }
}

}  // namespace

Result<std::string> WriteMessageToEml(ConverterState& state, std::uint64_t i,
                                      const std::filesystem::path& target) {
    Result<std::string> bytes = EmlMessage(state, i);
    if (!bytes) {
        return bytes;
    }
    if (std::optional<std::string> failure =
            WriteFileAtomically(target, *bytes, MessageDate(*bytes))) {
        return Error{*failure};
    }
    return bytes;
}

Result<std::string> WriteMessageToEml(ConverterState& state, std::uint64_t i,
                                      const FolderHandle& folder, const std::string& name) {
    Result<std::string> bytes = EmlMessage(state, i);
    if (!bytes) {
        return bytes;
    }
    if (std::optional<std::string> failure =
            WriteFileAtomically(folder, name, *bytes, MessageDate(*bytes))) {
        return Error{*failure};
    }
    return bytes;
}

void ExportEmlMailbox(ConverterState& state, HostPort& host, const std::filesystem::path& folder,
                      EmlSaveSummary& summary, MessageFilter* filter, unsigned threads,
                      bool labelsAsFolders) {
    Result<FolderHandle> handle = FolderHandle::Open(folder);
    if (!handle) {
        ++summary.mailboxesNotSaved;
        SendLogLine(state, host, "Could not save into " + folder.string() + ": " + handle.error());
        return;
    }
    ExportEmlMailbox(state, host, OutputFolder{folder, std::move(*handle), false}, summary, filter,
                     threads, labelsAsFolders);
}

void ExportEmlMailbox(ConverterState& state, HostPort& host, const OutputFolder& folder,
                      EmlSaveSummary& summary, MessageFilter* filter, unsigned threads,
                      bool labelsAsFolders) {
    std::optional<DiskLabelFolders> labels;
    LabelTally tally;
    if (labelsAsFolders) {
        labels.emplace(folder.handle);
    }
    const std::uint64_t count =
        state.CurrentMailbox == nullptr ? 0 : state.CurrentMailbox->MessageCount();
    host.SetProgressRange(0, ProgressValue(count));
    const std::string folderText = folder.path.string();
    if (folder.existed) {
        RemoveStaleTemporaryFiles(folder.handle);  // a killed run's unfinished files
    }
    const std::uint64_t savedBefore = summary.messagesSaved;
    std::uint64_t failures = 0;
    std::vector<std::string> replaced;
    std::uint64_t replacedCount = 0;
    std::uint64_t i = 0;  // messages taken in turn; below `count` when Stop ended the loop
    std::mutex reading;
    // Workers read, convert and write each message to a temporary file in the open folder;
    // this thread commits them in message order, so a file appears under its name only when
    // whole, the log and the progress keep message order, and after Stop no later message is
    // left behind.
    const unsigned workers = threads == 0 ? EmlExportThreads() : threads;
    OrderedWork<PreparedEml>::Run(
        static_cast<std::size_t>(count), workers,
        [&](std::size_t k) {
            return PrepareEml(state, k, folder.handle, EmlFileName("", k + 1), reading,
                              labels ? &*labels : nullptr);
        },
        [&](std::size_t k, PreparedEml&& prepared) {
            if (state.JobRunning.load() == 0) {
                return false;
            }
            i = k + 1;
            host.SetProgressPosition(ProgressValue(k));
            const FolderHandle& into =
                prepared.folder != nullptr ? *prepared.folder : folder.handle;
            const std::string target = &into == &folder.handle
                                           ? EmlFileName(folderText, k + 1)
                                           : EmlFileName((into.Path() / "").string(), k + 1);
            const std::string name = EmlFileName("", k + 1);
            std::string copyKey;
            const bool choosing = filter != nullptr && filter->Active();
            if (prepared.file && (workers > 1 || choosing)) {
                // The worker may have read the message before the one ahead of it was
                // committed: the mailbox is checked again here, in message order, so a file
                // rewritten meanwhile loses no message to another. When no messages are being
                // chosen the check needs only the message's first bytes, not a second copy, and
                // none at all on one thread, which has just read the message here.
                std::lock_guard lock(reading);
                const bool open = state.CurrentMailbox != nullptr && state.CurrentMailbox->IsOpen();
                Result<std::string> again = Error{"the mailbox file is not open"};
                if (open && !choosing) {
                    const Result<std::uint64_t> checked = state.CurrentMailbox->CheckMessage(k);
                    again = checked ? Result<std::string>(std::string())
                                    : Result<std::string>(Error{checked.error()});
                } else if (open) {
                    again = state.CurrentMailbox->ReadMessageBytes(k, kEmlCopies);
                }
                if (!again) {
                    prepared.error = again.error();
                    prepared.file.reset();
                } else if (choosing) {
                    // The choice of messages is made here, in message order, so the first copy
                    // of a message is the one kept.
                    const std::string eml = EmlBytesOf(std::move(*again), state.CurrentIsImm);
                    copyKey = filter->DuplicateKeyOf(eml);
                    if (!filter->PassesDateRange(eml) || !filter->FirstCopy(copyKey)) {
                        prepared.file.reset();  // its temporary file goes with it
                        ++summary.messagesLeftOut;
                        return true;
                    }
                }
            }
            if (prepared.file && folder.existed && NameTaken(into, name) && ++replacedCount <= 5) {
                replaced.push_back(name);
            }
            if (prepared.file && !prepared.file->Commit()) {
                prepared.error = prepared.file->Error();
                prepared.file.reset();
                if (filter != nullptr) {
                    filter->Forget(copyKey);
                }
            }
            if (prepared.file) {
                ++summary.messagesSaved;
                if (labels) {
                    tally.Saved(&into == &folder.handle ? std::string() : into.Path().string());
                }
                SendLogLine(state, host, "Saving: " + target);
                return true;
            }
            ++summary.messagesNotSaved;
            if (++failures <= kListedFailuresPerMailbox) {
                SendLogLine(state, host, "Could not save " + target + ": " + prepared.error);
            }
            return true;
        });
    if (failures > kListedFailuresPerMailbox) {
        SendLogLine(state, host,
                    std::to_string(failures - kListedFailuresPerMailbox) +
                        " more messages of this mailbox could not be saved; the lines above "
                        "show the first failures.");
    }
    if (i < count) {
        summary.stopped = true;
        SendLogLine(state, host,
                    "Saving was stopped: messages " + std::to_string(i + 1) + " to " +
                        std::to_string(count) + " of this mailbox were not saved.");
    }
    if (folder.existed) {
        ReportSharedFolder(state, host, folder, replaced, replacedCount, count);
    }
    if (labels && summary.messagesSaved > savedBefore) {
        SendLogLine(state, host, tally.LogLine(folder.path.parent_path().filename().string()));
    }
    SendLogLine(state, host, "Saving process completed, destination folder path is: " + folderText);
    host.SetProgressPosition(ProgressValue(count));
}

EmlSaveSummary SaveAsEml(ConverterState& state, HostPort& host, const SaveOptions& options) {
    EmlSaveSummary summary;
    if (host.Tree().GetCount() == 0) {
        return summary;
    }
    SendLogLine(state, host, "Saving process started.");
    MessageFilter filter(options.selection);
    const std::filesystem::path treeRoot = SavedTreeRoot(state, options);
    SavedMailboxWalk(
        state, host, options,
        [&](const std::filesystem::path& source) {
            Result<OutputFolder> folder = OpenSavedOutputFolder(options, treeRoot, source);
            if (!folder) {
                ++summary.mailboxesNotSaved;
                SendLogLine(state, host,
                            "Could not save " + source.string() + ": " + folder.error() +
                                "; its messages are not saved.");
                return;
            }
            ExportEmlMailbox(state, host, *folder, summary, &filter, 0, options.labelsAsFolders);
        },
        /*logSelection=*/true);
    LogLeftOutMessages(state, host, filter);
    if (state.JobRunning.load() == 0) {
        summary.stopped = true;
    }
    return summary;
}

}  // namespace tarnwick
