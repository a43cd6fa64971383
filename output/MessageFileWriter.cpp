/*
 * Converts mailboxes message by message into .msg, .rtf or .html files. SaveAsMessageFiles walks
 * the mailboxes and finds each one's output folder; a MailboxExport then handles one mailbox.
 * Inside it, import threads fetch and filter the raw bytes, while a second callback takes the
 * imported messages in order, drops later copies, converts and writes. Read failures and filter
 * results pass from the first stage to the second through members indexed by message. All
 * mailboxes of a save add to one summary, so its counters are never reset here.
 */
#include "output/MessageFileWriter.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "base/AtomicFile.h"
#include "content/ImmAttachments.h"
#include "content/ImmComposer.h"
#include "core/WorkFolder.h"
#include "output/AttachmentNames.h"
#include "output/EmlWriter.h"
#include "output/GmailLabels.h"
#include "output/LabelFolders.h"
#include "output/MailFolderTree.h"
#include "output/OutputNaming.h"
#include "output/SaveJob.h"
#include "store/StoreError.h"
#include "store/html/HtmlWriter.h"
#include "store/import/EmlImport.h"
#include "store/import/ParallelImport.h"
#include "store/mapi/DisplayFields.h"
#include "store/mapi/MessageFlags.h"
#include "store/msg/MsgWriter.h"
#include "store/rtf/RtfWriter.h"

namespace tarnwick {
namespace {

// The most memory a message file took, in sizes of its message: the import, and the RTF or
// HTML document made of an HTML body beside it (an HTML body in HTML took about eleven).
constexpr unsigned kDocumentCopies = 12;

using store::mapi::Message;

// Limits only the log lines, not the counts: with 25 failures, 20 get a line of their own and a
// closing line reports 5 more.
constexpr std::uint64_t kListedFailuresPerMailbox = 20;

// Binary mode keeps the line ends of the message as they are on disk.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Thrown to leave the import when the user stops the job. It does not derive from std::exception,
// so the handler in Run that counts the rest as failed does not see it.
struct Stopped {};

// The progress bar takes an int; larger counts are held at INT_MAX instead of wrapping to a
// negative position.
int ProgressValue(std::uint64_t value) {
    return static_cast<int>(std::min<std::uint64_t>(value, INT_MAX));
}

// The submit time, else the delivery time, else none. The properties count 100-nanosecond steps
// from 1601, so 116444736000000000 gives 11644473600 seconds, and less the offset to 1970 that is
// 0, the start of Unix time.
std::optional<std::time_t> SentTime(const Message& message) {
    const std::int64_t filetime =
        message.props.Integer(store::mapi::PidTagClientSubmitTime,
                              message.props.Integer(store::mapi::PidTagMessageDeliveryTime, 0));
    if (filetime == 0)
        return std::nullopt;
    return static_cast<std::time_t>(filetime / 10000000LL - 11644473600LL);
}

// The bytes handed to the importer for message i, or the reason there are none. Runs on the
// import threads, several at a time: `reading` is held while the mailbox file is read and while
// the mailbox's own IMM fields are in use.
Result<std::string> ImportBytes(ConverterState& state, std::uint64_t i,
                                const std::optional<std::filesystem::path>& workFolder,
                                std::mutex& reading) {
    // Only IMM mailboxes with an attachments folder need composing, and that path keeps the lock
    // to the end, because the references are collected in the mailbox object that all threads
    // share.
    MailboxFile& mailbox = *state.CurrentMailbox;
    const bool compose = state.CurrentIsImm && state.CurrentHasAttachmentsFolder;
    std::unique_lock lock(reading);
    Result<std::string> raw = mailbox.ReadMessageBytes(i, kDocumentCopies);
    // Without composing, nothing below touches the mailbox, so other threads may read while this
    // one makes the .eml form.
    if (!compose)
        lock.unlock();
    if (!raw)
        return Error{raw.error()};
    std::string bytes = EmlBytesOf(std::move(*raw), state.CurrentIsImm);
    if (!compose)
        return bytes;
    // The list belongs to the mailbox, not to the message, so it must be empty before this
    // message's references are collected.
    mailbox.ImmAttachmentRefs.clear();
    if (!CollectImmAttachmentRefs(mailbox, bytes)) {
        mailbox.ImmAttachmentRefs.clear();
        return bytes;
    }
    // The IMM message is rebuilt with the files it refers to, through a file of the work folder.
    struct ClearRefs {
        // Empties the list on each return below. It is declared after `lock` and so destroyed
        // before it, which means the list is cleared while the mutex is still held.
        MailboxFile& m;
        ~ClearRefs() { m.ImmAttachmentRefs.clear(); }
    } clearRefs{mailbox};
    // A missing work folder matters only here: messages without references have already returned.
    if (!workFolder)
        return Error{"the work folder cannot be used"};
    const std::filesystem::path temp = *workFolder / (std::to_string(i + 1) + ".eml");
    if (auto failure = WriteFileAtomically(temp, bytes))
        return Error{*failure};
    ComposeImmMessage(mailbox, temp);
    std::optional<std::string> composed = ReadWholeFile(temp);
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    // An empty result counts as a failure, so that no blank message is saved in place of the real
    // one.
    if (!composed || composed->empty())
        return Error{"its attachments could not be added"};
    return std::move(*composed);
}

// Exports one mailbox, the state's current one, and is used for a single Run. The import threads
// write `keys_`, `leftOutByDate_` and `readFailures_`; the other counters and the label folders
// are used by the in-order stage and by Run itself.
class MailboxExport {
  public:
    MailboxExport(ConverterState& state, HostPort& host, const std::filesystem::path& folder,
                  const std::filesystem::path& source, SaveKind kind,
                  MessageFileSaveSummary& summary, bool labelsAsFolders, MessageFilter* filter)
        : state_(state),
          host_(host),
          folder_(folder),
          kind_(kind),
          summary_(summary),
          filter_(filter) {
        // A source file named "Inbox" gives the attachment folder "Inbox_Attachment".
        mailboxName_ = FileNamePart(source.string(), kNativePathStyle);
        attachmentFolderName_ = mailboxName_ + "_Attachment";
        if (labelsAsFolders)
            OpenLabelFolders();
    }

    void Run() {
        // The summary already holds earlier mailboxes; the difference tells at the end whether
        // this one saved anything.
        const std::uint64_t savedBefore = summary_.messagesSaved;
        const std::uint64_t count =
            state_.CurrentMailbox == nullptr ? 0 : state_.CurrentMailbox->MessageCount();
        host_.SetProgressRange(0, ProgressValue(count));
        std::optional<std::filesystem::path> work;
        if (Result<std::filesystem::path> w = TempWorkFolder(state_.ChosenTempPath))
            work = *w;
        std::uint64_t done = 0;
        // Sized before the import starts, so that the import threads only fill the element of
        // their own message and never make the vectors move. Without a filter both stay empty and
        // are not indexed.
        keys_.assign(filter_ == nullptr ? 0 : count, std::string());
        leftOutByDate_.assign(filter_ == nullptr ? 0 : count, 0);
        try {
            store::ImportInOrder(
                count,
                [&](std::size_t i) -> std::optional<std::string> {
                    Result<std::string> bytes = ImportBytes(state_, i, work, mailboxMutex_);
                    if (bytes)
                        return Chosen(i, std::move(*bytes));
                    // Only noted here; the in-order stage logs it later, so that failures appear
                    // in the order of the mailbox.
                    std::lock_guard<std::mutex> lock(failuresMutex_);
                    readFailures_[i] = bytes.error();
                    return std::nullopt;
                },
                [&](std::size_t i, Message&& message) {
                    // Checked before anything is done for message i, so `done` still tells how
                    // many messages were dealt with when the save stopped.
                    if (state_.JobRunning.load() == 0)
                        throw Stopped{};
                    ReportReadFailuresBefore(i);
                    host_.SetProgressPosition(ProgressValue(i));
                    // Which copy of a message is the first is decided here, in message order.
                    if (filter_ != nullptr && !filter_->FirstCopy(keys_[i])) {
                        // A left-out copy is dealt with too: without moving `done` and `next_` on,
                        // it could be reported as not saved after a stop or an error.
                        ++summary_.messagesLeftOut;
                        done = i + 1;
                        next_ = i + 1;
                        return;
                    }
                    Convert(i, message);
                    done = i + 1;
                    next_ = i + 1;
                });
            // Failures behind the last converted message have no later message to bring them out.
            // Setting `done` to the count also covers messages at the end that never got as far as
            // Convert.
            ReportReadFailuresBefore(count);
            done = count;
        } catch (const Stopped&) {
        } catch (const std::exception& e) {
            // The import threads gave up (memory exhausted, say): the rest of the mailbox is
            // not converted, and is counted as such.
            Fail(next_, std::string("the conversion stopped: ") + e.what());
            // Fail has counted message `next_` itself, so only those behind it are added. With 10
            // messages and `next_` at 7, message 8 fails, 2 more are counted and the line names
            // messages 9 to 10.
            if (next_ + 1 < count) {
                summary_.messagesNotSaved += count - next_ - 1;
                SendLogLine(state_, host_,
                            "Messages " + std::to_string(next_ + 2) + " to " +
                                std::to_string(count) + " of this mailbox were not saved.");
            }
        }
        // Messages past the point where the save ended count as not saved, not as left out.
        const std::uint64_t ended = std::min<std::uint64_t>(done, leftOutByDate_.size());
        summary_.messagesLeftOut += static_cast<std::uint64_t>(
            std::count(leftOutByDate_.begin(),
                       leftOutByDate_.begin() + static_cast<std::ptrdiff_t>(ended), char{1}));
        if (failures_ > kListedFailuresPerMailbox) {
            SendLogLine(state_, host_,
                        std::to_string(failures_ - kListedFailuresPerMailbox) +
                            " more messages of this mailbox could not be saved; the lines above "
                            "show the first failures.");
        }
        // Both conditions are needed: a job flag cleared after the last message leaves nothing
        // unsaved in this mailbox. The messages named here are not added to `messagesNotSaved`;
        // `stopped` is what keeps Complete from being true.
        if (done < count && state_.JobRunning.load() == 0) {
            summary_.stopped = true;
            SendLogLine(state_, host_,
                        "Saving was stopped: messages " + std::to_string(done + 1) + " to " +
                            std::to_string(count) + " of this mailbox were not saved.");
        }
        if (labels_ && summary_.messagesSaved > savedBefore)
            SendLogLine(state_, host_, tally_.LogLine(mailboxName_));
        SendLogLine(state_, host_,
                    "Saving process completed, destination folder path is: " + folder_.string());
        host_.SetProgressPosition(ProgressValue(count));
    }

  private:
    // On an import thread, one call at a time: the bytes of message i when the filter keeps
    // it so far (its date), none when it is left out.
    std::optional<std::string> Chosen(std::size_t i, std::string bytes) {
        // The date is judged before the duplicate key is made, so a message out of range keeps an
        // empty key. The key is only stored here; whether it is the first copy depends on the
        // order of messages, which import threads do not follow.
        if (filter_ == nullptr)
            return bytes;
        if (!filter_->PassesDateRange(bytes)) {
            leftOutByDate_[i] = 1;
            return std::nullopt;
        }
        keys_[i] = filter_->DuplicateKeyOf(bytes);
        return bytes;
    }

    // Takes out the failures with an index below i and reports them in ascending order: with 2, 5
    // and 9 waiting and i = 5, only 2 is reported. They are moved to a local map first, so that
    // the lock is not held while log lines are sent.
    void ReportReadFailuresBefore(std::size_t i) {
        std::map<std::size_t, std::string> failures;
        {
            std::lock_guard<std::mutex> lock(failuresMutex_);
            const auto end = readFailures_.lower_bound(i);
            failures.insert(readFailures_.begin(), end);
            readFailures_.erase(readFailures_.begin(), end);
        }
        for (const auto& [index, reason] : failures)
            Fail(index, reason);
    }

    // `messagesNotSaved` runs over the whole save, `failures_` over this mailbox, so each mailbox
    // gets its own allowance of log lines.
    void Fail(std::size_t i, const std::string& reason) {
        ++summary_.messagesNotSaved;
        if (++failures_ <= kListedFailuresPerMailbox) {
            SendLogLine(state_, host_,
                        "Could not save message " + std::to_string(i + 1) + " (" + OutputName(i) +
                            "): " + reason);
        }
    }

    std::string OutputName(std::size_t i) const {
        return StoreOutputFileName(folder_.string(), i + 1, MessageFileExtension(kind_));
    }

    // With labelsAsFolders: the label folders inside the output folder, through its handle.
    void OpenLabelFolders() {
        // A failure here does not end the export: the reason is kept, and each message that
        // reaches Convert is reported with it, instead of landing outside its label folder.
        Result<FolderHandle> root = FolderHandle::Open(folder_);
        if (!root) {
            labelsError_ = root.error();
            return;
        }
        // The handle moves into the member before `labels_` is built on it, because Convert later
        // recognises the top folder by the address of `*root_`.
        root_ = std::move(*root);
        labels_.emplace(*root_);
    }

    // The label folder of the message, which also takes its read state and follow-up flag
    // from the labels; none (and logged) when the folder cannot be made.
    std::optional<const FolderHandle*> LabelFolderOf(std::size_t i, Message& message) {
        if (!labels_) {
            Fail(i, labelsError_);
            return std::nullopt;
        }
        const LabelRoute route =
            RouteOfMessage(message.props.Bytes(store::mapi::PidTagTransportMessageHeaders));
        Result<const FolderHandle*> folder = labels_->FolderFor(route.folders);
        if (!folder) {
            Fail(i, folder.error());
            return std::nullopt;
        }
        // The labels change the message in memory, so this has to happen before Convert turns it
        // into bytes.
        if (route.unread)
            store::mapi::SetMessageRead(message, false);
        if (route.starred)
            store::mapi::FlagForFollowUp(message);
        return *folder;
    }

    // Writes one message: chooses its folder, renders it, stores the file and counts it as saved
    // only once the write has succeeded. A StoreError costs just this message; other exceptions
    // pass through to Run.
    void Convert(std::size_t i, Message& message) {
        const FolderHandle* labelFolder = nullptr;
        // Either half means label folders were asked for: `labels_` when they are usable,
        // `labelsError_` when the output folder could not be opened. Otherwise `labelFolder` stays
        // null and the file goes straight into `folder_`.
        if (labels_ || !labelsError_.empty()) {
            const std::optional<const FolderHandle*> chosen = LabelFolderOf(i, message);
            if (!chosen)
                return;
            labelFolder = *chosen;
        }
        // Appending an empty path adds a trailing separator, the form `folder_` is passed in.
        const std::filesystem::path messageFolder =
            labelFolder == nullptr ? folder_ : labelFolder->Path() / "";
        const std::string name = std::to_string(i + 1) + MessageFileExtension(kind_);
        const std::string target =
            labelFolder == nullptr ? OutputName(i) : (messageFolder / name).string();
        try {
            std::string bytes;
            if (kind_ == SaveKind::Msg) {
                bytes = store::msg::MsgFileBytes(message);
            } else {
                // Attachments go first because the HTML links need the names they were really
                // saved under. The RTF document does not use the returned paths.
                const std::vector<std::string> saved = SaveAttachments(i, message, messageFolder);
                bytes = kind_ == SaveKind::Rtf ? store::rtf::RenderRtf(message)
                                               : store::html::RenderHtml(message, saved);
            }
            // In a label folder the file is written through the folder's handle and its bare name;
            // `target` then serves only the log line.
            const std::optional<std::string> failure =
                labelFolder == nullptr
                    ? WriteFileAtomically(target, bytes, SentTime(message))
                    : WriteFileAtomically(*labelFolder, name, bytes, SentTime(message));
            if (failure) {
                Fail(i, *failure);
                ForgetCopy(i);
                return;
            }
        } catch (const store::StoreError& e) {
            Fail(i, e.what());
            ForgetCopy(i);
            return;
        }
        ++summary_.messagesSaved;
        // The address comparison finds messages that stay in the output folder itself; the tally
        // gets an empty name for them.
        if (labels_)
            tally_.Saved(labelFolder == &*root_ ? std::string() : labelFolder->Path().string());
        SendLogLine(state_, host_, "Saving: " + target);
    }

    // Saves every attachment of message i into the attachment folder beside it; the paths
    // relative to the message's folder.
    std::vector<std::string> SaveAttachments(std::size_t i, const Message& message,
                                             const std::filesystem::path& messageFolder) {
        // An attachment that fails is logged and skipped, and the message is still written.
        const std::filesystem::path attachmentFolder = messageFolder / attachmentFolderName_;
        // The set outlives this call because messages in one folder share one attachment folder:
        // names used by earlier messages must stay taken.
        std::set<std::string>& taken = takenByFolder_[attachmentFolder];
        // One entry per attachment, at the same index; the entry of a failed attachment stays
        // empty, so the later ones do not shift.
        std::vector<std::string> saved(message.attachments.size());
        for (std::size_t j = 0; j < message.attachments.size(); ++j) {
            const auto& attachment = message.attachments[j];
            std::string bytes =
                attachment.embedded
                    ? store::msg::MsgFileBytes(*attachment.embedded)
                    : std::string(attachment.props.Bytes(store::mapi::PidTagAttachDataBinary));
            // Made inside the loop so that a message without attachments creates no folder; for an
            // existing folder the call does nothing.
            std::error_code error;
            std::filesystem::create_directories(attachmentFolder, error);
            if (error) {
                AttachmentFailed(i, "the folder " + attachmentFolder.string() +
                                        " cannot be made: " + error.message());
                continue;
            }
            const std::string name = UniqueAttachmentFileName(
                attachmentFolder, SafeAttachmentFileName(store::mapi::AttachmentName(attachment)),
                taken);
            if (auto failure =
                    WriteFileAtomically(attachmentFolder / name, bytes, SentTime(message))) {
                AttachmentFailed(i, name + ": " + *failure);
                continue;
            }
            ++summary_.attachmentsSaved;
            // Relative and with a forward slash on every platform, as a link in HTML needs it:
            // "Inbox_Attachment/photo.jpg".
            saved[j] = attachmentFolderName_ + "/" + name;
        }
        return saved;
    }

    // Message i was not written: a later copy of it is written instead of being left out.
    void ForgetCopy(std::size_t i) {
        if (filter_ != nullptr)
            filter_->Forget(keys_[i]);
    }

    // These lines are not limited by kListedFailuresPerMailbox, and the message itself does not
    // count as failed.
    void AttachmentFailed(std::size_t i, const std::string& reason) {
        ++summary_.attachmentsNotSaved;
        SendLogLine(
            state_, host_,
            "Could not save an attachment of message " + std::to_string(i + 1) + ": " + reason);
    }

    ConverterState& state_;
    HostPort& host_;
    std::filesystem::path folder_;
    SaveKind kind_;
    MessageFileSaveSummary& summary_;
    MessageFilter* filter_;
    std::vector<std::string> keys_;    // DuplicateKeyOf each message read, with a filter
    std::vector<char> leftOutByDate_;  // set on the import threads, read once they are done
    std::string mailboxName_;
    std::string attachmentFolderName_;
    // The attachment names used in each attachment folder (one per label folder).
    std::map<std::filesystem::path, std::set<std::string>> takenByFolder_;
    // Declared before `labels_`, so it is destroyed after the label folders built on it.
    std::optional<FolderHandle> root_;
    std::optional<DiskLabelFolders> labels_;
    LabelTally tally_;
    std::string labelsError_;  // why the output folder could not be opened for label folders
    std::mutex mailboxMutex_;  // the mailbox file is read one message at a time
    std::mutex failuresMutex_;
    // Filled on the import threads and emptied by ReportReadFailuresBefore, both under
    // `failuresMutex_`.
    std::map<std::size_t, std::string> readFailures_;
    std::uint64_t failures_ = 0;
    // The index behind the last message the in-order stage finished, and so the one blamed when
    // the import throws.
    std::size_t next_ = 0;
};

}  // namespace

std::string MessageFileExtension(SaveKind kind) {
    switch (kind) {
        case SaveKind::Msg:
            return ".msg";
        case SaveKind::Rtf:
            return ".rtf";
        case SaveKind::Html:
            return ".html";
        default:
            return {};
    }
}

// Works on `state.CurrentMailbox`, which has to be the mailbox of `source` by now; a null one is
// treated as having no messages.
void ExportStoreMailbox(ConverterState& state, HostPort& host, const std::filesystem::path& folder,
                        const std::filesystem::path& source, SaveKind kind,
                        MessageFileSaveSummary& summary, bool labelsAsFolders,
                        MessageFilter* filter) {
    MailboxExport(state, host, folder, source, kind, summary, labelsAsFolders, filter).Run();
}

MessageFileSaveSummary SaveAsMessageFiles(ConverterState& state, HostPort& host,
                                          const SaveOptions& options, MessageFilter* filter) {
    MessageFileSaveSummary summary;
    // With an empty tree there is nothing to save, and not even the start line is logged.
    if (host.Tree().GetCount() == 0)
        return summary;
    SendLogLine(state, host, "Saving process started.");
    const std::filesystem::path treeRoot = SavedTreeRoot(state, options);
    SavedMailboxWalk(
        state, host, options,
        [&](const std::filesystem::path& source) {
            Result<OutputFolder> folder = OpenSavedOutputFolder(options, treeRoot, source);
            if (!folder) {
                // Counted as one mailbox; its messages are not added to `messagesNotSaved`, and
                // the walk goes on with the next mailbox.
                ++summary.mailboxesNotSaved;
                SendLogLine(state, host,
                            "Could not save " + source.string() + ": " + folder.error() +
                                "; its messages are not saved.");
                return;
            }
            ExportStoreMailbox(state, host, folder->path, source, options.kind, summary,
                               options.labelsAsFolders, filter);
        },
        /*logSelection=*/true);
    // Catches a stop that no MailboxExport recorded, such as one between two mailboxes.
    if (state.JobRunning.load() == 0)
        summary.stopped = true;
    return summary;
}

}  // namespace tarnwick
