/*
 * Writes checked mailboxes into PST stores, one store per mailbox or one for all, and keeps the
 * save's counts true when a store is lost. A job body walks the mailboxes, makes the target folder
 * and hands the mailbox to a MailboxImport. There, BytesOf prepares messages on several threads
 * while Save stores them one by one in message order; a status per message and two locked maps
 * link the two sides. PstParts may swap the open store between two messages, so its path, part
 * number and saved count are asked for at the moment they are needed. Messages are added to the
 * summary as saved first and taken back when the open part cannot be completed.
 */
#include "output/PstOutput.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/AtomicFile.h"
#include "content/ImmAttachments.h"
#include "content/ImmComposer.h"
#include "core/WorkFolder.h"
#include "output/EmlWriter.h"
#include "output/GmailLabels.h"
#include "output/LabelFolders.h"
#include "output/MailFolderTree.h"
#include "output/OutputNaming.h"
#include "output/PstParts.h"
#include "store/import/ParallelImport.h"
#include "store/mapi/PropTags.h"

namespace tarnwick {
namespace {

// The most memory the import of a message took, in sizes of the message: its bytes, the
// decoded bodies and attachments, and their UTF-16 properties (an HTML body took about five).
constexpr unsigned kImportCopies = 6;

namespace fs = std::filesystem;
using store::StoreError;
using store::service::Folder;
using store::service::ItemFlag;
using store::service::StoreFileError;
using store::service::StoreSession;

// A full disk makes every message fail the same way; after this many lines per mailbox the
// rest are counted in one line.
constexpr std::uint64_t kListedFailuresPerMailbox = 20;

// Progress positions are int, so a larger count is held at INT_MAX: 3,000,000,000 becomes
// 2,147,483,647 instead of a negative number.
int ProgressValue(std::uint64_t value) {
    return static_cast<int>(std::min<std::uint64_t>(value, INT_MAX));
}

// Thrown from the writing side when Stop was pressed, to end the import run.
struct StopSaving {};

// What happened to the messages of one mailbox.
struct MailboxOutcome {
    // Counts messages in parts already completed as well as in the open one; the job bodies take
    // the open part's share back if that part is lost.
    std::uint64_t saved = 0;
    std::uint64_t notSaved = 0;
    std::uint64_t leftOut = 0;  // not chosen by the filter
    bool stopped = false;
    std::string storeFailure;  // set when the store was lost while this mailbox was saved
};

// The bytes the store imports for message i: the .eml form of the message, and for an IMM
// message that names attachment files, the message rebuilt with them (through a temporary
// file in the working folder, removed before this returns).
Result<std::string> MessageForImport(MailboxFile& mailbox, bool isImm, bool composeImm,
                                     const Result<fs::path>& workFolder, std::uint64_t i,
                                     std::mutex& reading) {
    // The mailbox file keeps its last error, and the attachment references of an IMM message
    // are the mailbox's: only the rest is done beside other messages.
    std::unique_lock lock(reading);
    Result<std::string> raw = mailbox.ReadMessageBytes(i, kImportCopies);
    // With composeImm the lock is held until the function returns, because ImmAttachmentRefs is
    // filled, used and cleared below. Otherwise the conversion can run beside other reads.
    if (!composeImm)
        lock.unlock();
    if (!raw)
        return Error{raw.error()};
    std::string bytes = EmlBytesOf(std::move(*raw), isImm);
    if (!composeImm)
        return bytes;
    // References of the message handled before must not be added to this one.
    mailbox.ImmAttachmentRefs.clear();
    if (!CollectImmAttachmentRefs(mailbox, bytes))
        return bytes;
    // A missing working folder fails just the messages that name attachment files; the others have
    // already returned above.
    if (!workFolder)
        return Error{"its attachment files cannot be added: " + workFolder.error()};
    const fs::path file = TempMessageFileName(workFolder->string(), i + 1);
    std::optional<std::string> failure = WriteFileAtomically(file, bytes);
    if (!failure && ComposeImmMessage(mailbox, file) == 0)
        failure = "the rebuilt message cannot be opened";
    // The stream lives in this block so that the file is closed before it is removed below;
    // Windows does not remove a file that is open in the usual way.
    if (!failure) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that cannot be opened sets the fail bit without the end-of-file bit, so it is
        // caught here and not taken for an empty message.
        if (!in.good() && !in.eof())
            failure = "the rebuilt message cannot be read back";
    }
    mailbox.ImmAttachmentRefs.clear();
    std::error_code ignored;
    // Runs on success and on failure alike, and an error in removing the file does not fail the
    // message.
    fs::remove(file, ignored);
    if (failure)
        return Error{"its attachment files cannot be added: " + *failure};
    return bytes;
}

// The label folder a message went into, as one text: the store compares folder names without
// regard to ASCII case, so "Work" and "work" are the one folder.
std::string TallyKey(const std::vector<std::string>& folders) {
    // The backslash after each name keeps levels apart: {"ab", "c"} gives "ab\c\" and {"a", "bc"}
    // gives "a\bc\". A message without label folders gets an empty key.
    std::string key;
    for (const std::string& name : folders) {
        key += LabelFolderNameInStore(name) + "\\";
    }
    // The character goes through unsigned char because tolower is undefined for negative values,
    // which bytes above 127 would be where char is signed.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Imports one mailbox into one target folder. The counts and the failure log position are not
// reset by Run, so an object serves for a single run.
class MailboxImport {
  public:
    MailboxImport(PstSaveContext& context, Folder target, std::string label, fs::path source)
        : context_(context),
          target_(target),
          label_(std::move(label)),
          source_(std::move(source)),
          labelFolders_(context.session) {}

    MailboxOutcome Run();

  private:
    // Done means dealt with, not saved: a message whose storing failed is Done too. Skipped marks
    // a message reached after Stop, and FirstPending treats it like Pending, so it falls into the
    // range reported as not saved.
    enum Status : char { Pending, Done, ReadFailed, Skipped, LeftOut };

    std::optional<std::string> BytesOf(std::size_t i);
    void Save(std::size_t i, store::mapi::Message&& message);
    void LogFailure(std::size_t i, const std::string& reason);
    void LogReadFailuresBefore(std::size_t end);
    std::size_t FirstPending(std::size_t from) const;

    PstSaveContext& context_;
    // Not constant over the run: PstParts::BeforeMessage points it at the same mailbox's folder in
    // the next part when the open one is full.
    Folder target_;
    std::string label_;
    fs::path source_;
    StoreLabelFolders labelFolders_;  // with labelsAsFolders
    LabelTally labelTally_;
    std::uint64_t count_ = 0;
    MailboxOutcome outcome_;
    // Goes on counting past the listing limit; failuresUnlisted_ holds the part above it.
    std::uint64_t failuresLogged_ = 0;
    std::uint64_t failuresUnlisted_ = 0;
    // One element per message, written by import threads without a lock. That works because the
    // elements are separate chars and the vector is not resized while they run; vector<bool> would
    // pack several messages into one byte.
    std::vector<char> status_;
    // What BytesOf found out about a message that Save needs: kept only while the message is
    // on its way to the store, so it is held for a window of messages, not for the mailbox.
    struct ReadMessage {
        std::uint64_t size = 0;  // of its .eml form
        std::string key;         // DuplicateKeyOf it, when asked for
    };
    ReadMessage TakeRead(std::size_t i);
    std::mutex mailboxMutex_;  // the mailbox file is read one message at a time
    // Guards read_, which BytesOf fills on the import threads while Save empties it on the calling
    // thread.
    std::mutex readMutex_;
    std::unordered_map<std::size_t, ReadMessage> read_;
    std::mutex readFailuresMutex_;
    std::map<std::size_t, std::string> readFailures_;  // not yet logged
    // Messages below this index have had their read failures logged. Used on the calling thread
    // alone, so it needs no lock.
    std::size_t readFailuresLoggedUpTo_ = 0;
    bool isImm_ = false;
    bool composeImm_ = false;
    // Filled in by Run when composeImm_ is set; MessageForImport does not look at it otherwise.
    Result<fs::path> workFolder_ = Error{""};
};

// Drives the import and restarts it behind a message that the importer gives up on. The result
// separates a stop from a lost store: after a stop the remaining messages are logged here, after a
// lost store the caller counts them and logs the loss.
MailboxOutcome MailboxImport::Run() {
    ConverterState& state = context_.state;
    MailboxFile* mailbox = state.CurrentMailbox;
    count_ = mailbox == nullptr ? 0 : mailbox->MessageCount();
    // Must have its full size before the import threads start, since they write into it by index.
    status_.assign(count_, Pending);
    isImm_ = state.CurrentIsImm;
    composeImm_ = state.CurrentIsImm && state.CurrentHasAttachmentsFolder;
    if (composeImm_)
        workFolder_ = TempWorkFolder(state.ChosenTempPath);
    context_.host.SetProgressRange(0, ProgressValue(count_));

    // The importer numbers its messages from 0 in each round, so start is added to get the mailbox
    // index. If message 3 of 10 (counted from 0) fails, start becomes 4, the next round imports 6
    // messages, and its j = 0 is message 4.
    std::size_t start = 0;
    while (start < count_) {
        try {
            store::ImportInOrder(
                count_ - start, [&](std::size_t j) { return BytesOf(start + j); },
                [&](std::size_t j, store::mapi::Message&& message) {
                    Save(start + j, std::move(message));
                },
                store::DefaultImportThreads());
            break;
        } catch (const StopSaving&) {
            // The messages not reached keep Pending or Skipped, from which the stop is recognised
            // below.
            break;
        } catch (const StoreFileError& error) {
            // Caught ahead of the general case: with the store gone, trying the next message would
            // be pointless.
            outcome_.storeFailure = error.what();
            break;
        } catch (const std::exception& error) {
            // The importer gave up on one message: it is reported, the run goes on after it.
            const std::size_t failed = FirstPending(start);
            // The exception belongs to no message that is still open, so there is nothing to
            // report or to restart from.
            if (failed >= count_)
                break;
            // Unreadable messages ahead of the failed one are logged first, which keeps the log in
            // message order.
            LogReadFailuresBefore(failed);
            LogFailure(failed, error.what());
            // Save may not have got as far as taking this entry, and nothing else would remove it.
            TakeRead(failed);
            status_[failed] = Done;
            start = failed + 1;
        }
    }
    if (outcome_.storeFailure.empty()) {
        // Equals count_ when the run went through. The call below then also logs unreadable
        // messages at the end of the mailbox, which no later Save would bring out.
        const std::size_t stoppedAt = FirstPending(0);
        LogReadFailuresBefore(stoppedAt);
        if (stoppedAt < count_) {
            outcome_.stopped = true;
            SendLogLine(state, context_.host,
                        "Saving was stopped: messages " + std::to_string(stoppedAt + 1) + " to " +
                            std::to_string(count_) + " of " + label_ + " were not saved.");
        }
    }
    if (failuresUnlisted_ > 0) {
        SendLogLine(state, context_.host,
                    std::to_string(failuresUnlisted_) +
                        " more messages of this mailbox could not be saved; the lines above "
                        "show the first failures.");
    }
    // Counted from the final statuses because both BytesOf and Save leave messages out, on
    // different threads, and a message read again after a restart must count once.
    outcome_.leftOut =
        static_cast<std::uint64_t>(std::count(status_.begin(), status_.end(), LeftOut));
    if (context_.options.labelsAsFolders && outcome_.saved > 0)
        SendLogLine(state, context_.host, labelTally_.LogLine(label_));
    // Save reports the index of the message it starts on, so the last position it can set is one
    // short of the range.
    context_.host.SetProgressPosition(ProgressValue(count_));
    return outcome_;
}

// On the import threads, several at a time.
std::optional<std::string> MailboxImport::BytesOf(std::size_t i) {
    // Once Stop is pressed, messages not yet read are passed over quickly, without touching the
    // mailbox file.
    if (context_.state.JobRunning.load() == 0) {
        status_[i] = Skipped;
        return std::nullopt;
    }
    Result<std::string> bytes = MessageForImport(*context_.state.CurrentMailbox, isImm_,
                                                 composeImm_, workFolder_, i, mailboxMutex_);
    // The reason is kept, not logged, because threads finish out of order; LogReadFailuresBefore
    // brings it out when its turn comes.
    if (!bytes) {
        status_[i] = ReadFailed;
        std::lock_guard lock(readFailuresMutex_);
        readFailures_[i] = bytes.error();
        return std::nullopt;
    }
    ReadMessage read;
    if (context_.filter != nullptr) {
        // The date test does not depend on other messages, so it can run here, in whatever order
        // the threads arrive.
        if (!context_.filter->PassesDateRange(*bytes)) {
            status_[i] = LeftOut;
            return std::nullopt;
        }
        // Which copy of a message is the first is decided in Save, in message order.
        read.key = context_.filter->DuplicateKeyOf(*bytes);
    }
    // The size has to be taken before the bytes are moved out in the return below.
    read.size = bytes->size();
    {
        std::lock_guard lock(readMutex_);
        // Overwrites on purpose: after a restart a message that had been read ahead may be read a
        // second time.
        read_.insert_or_assign(i, std::move(read));
    }
    return std::move(*bytes);
}

// What BytesOf kept for message i, no longer kept.
MailboxImport::ReadMessage MailboxImport::TakeRead(std::size_t i) {
    std::lock_guard lock(readMutex_);
    // A missing entry is no error; it gives size 0 and an empty key. Extracting moves the entry
    // out while the lock is held, so the map does not grow with the mailbox.
    auto node = read_.extract(i);
    return node ? std::move(node.mapped()) : ReadMessage{};
}

// On the calling thread, in message order.
void MailboxImport::Save(std::size_t i, store::mapi::Message&& message) {
    if (context_.state.JobRunning.load() == 0)
        throw StopSaving{};
    LogReadFailuresBefore(i);
    context_.host.SetProgressPosition(ProgressValue(i));
    // Taken before the duplicate test, so that a left-out copy does not stay in the map.
    const ReadMessage read = TakeRead(i);
    if (context_.filter != nullptr && !context_.filter->FirstCopy(read.key)) {
        status_[i] = LeftOut;
        return;
    }
    StoreSession& session = context_.session;
    // Comes after the duplicate test, so a copy that is left out cannot start a new part, and
    // before target_ is read, because this call may close the store and change target_.
    context_.parts->BeforeMessage(read.size, source_, target_);
    LabelRoute route;
    Folder folder = target_;
    if (context_.options.labelsAsFolders) {
        // The headers must be read now: the message is moved into the item further down.
        route = RouteOfMessage(message.props.Bytes(store::mapi::PidTagTransportMessageHeaders));
        try {
            // The part number goes along because after a split target_ lies in another store file,
            // where the label folders have to be found or made anew.
            folder = labelFolders_.FolderFor(target_, context_.parts->PartNumber(), route.folders);
        } catch (const StoreFileError&) {
            throw;
        } catch (const StoreError& error) {
            status_[i] = Done;
            LogFailure(i, std::string("its label folder cannot be made: ") + error.what());
            // The key was taken as a first copy above; giving it back lets a later copy of the
            // message be saved in place of this one.
            if (context_.filter != nullptr)
                context_.filter->Forget(read.key);
            return;
        }
    }
    store::service::Item item = session.NewItem(session.FolderItems(folder));
    session.ImportMessage(item, std::move(message));
    // The message goes back to the import run, which frees it on a worker thread.
    struct HandBack {
        // The destructor does the work, so the message goes back on every way out from here on,
        // also when saving throws. It is declared after item and therefore destroyed before it,
        // while item.message still exists.
        store::service::Item& item;
        store::mapi::Message& message;
        ~HandBack() { message = std::move(item.message); }
    } handBack{item, message};
    // Flags are set on the item before SaveItem writes it.
    session.SetItemFlag(item, ItemFlag::Sent, true);
    session.SetItemFlag(item, ItemFlag::Unmodified, true);
    if (route.unread)
        session.SetItemFlag(item, ItemFlag::Read, false);
    if (route.starred)
        session.SetItemFlag(item, ItemFlag::FollowUp, true);
    try {
        session.SaveItem(item);
    } catch (const StoreFileError&) {
        throw;
    } catch (const StoreError& error) {
        status_[i] = Done;
        LogFailure(i, error.what());
        if (context_.filter != nullptr)
            context_.filter->Forget(read.key);
        return;
    }
    status_[i] = Done;
    // Counted after SaveItem has returned. The call to parts_->Saved below must stay in step with
    // this count: the job bodies subtract the open part's number from the saved total when that
    // part is lost.
    ++outcome_.saved;
    context_.parts->Saved();
    if (context_.options.labelsAsFolders)
        labelTally_.Saved(TallyKey(route.folders));
    SendLogLine(
        context_.state, context_.host,
        "Saving: " + label_ + "[" + std::to_string(i + 1) + "/" + std::to_string(count_) + "]");
}

// Counts every failure but writes a line for the first 20: with 25 failures there are 20 lines,
// and Run adds one saying that 5 more were not saved.
void MailboxImport::LogFailure(std::size_t i, const std::string& reason) {
    ++outcome_.notSaved;
    if (++failuresLogged_ > kListedFailuresPerMailbox) {
        ++failuresUnlisted_;
        return;
    }
    SendLogLine(
        context_.state, context_.host,
        "Could not save message " + std::to_string(i + 1) + " of " + label_ + ": " + reason);
}

// Logs the read failures with an index below end. With failures at 3 and 7, Save of message 5 logs
// the one at 3 and leaves 7 for a later call.
void MailboxImport::LogReadFailuresBefore(std::size_t end) {
    if (end <= readFailuresLoggedUpTo_)
        return;
    std::map<std::size_t, std::string> due;
    {
        // The due entries are moved out under the lock and logged after it is released, so import
        // threads do not wait for the log.
        std::lock_guard lock(readFailuresMutex_);
        const auto last = readFailures_.lower_bound(end);
        due.insert(readFailures_.begin(), last);
        readFailures_.erase(readFailures_.begin(), last);
    }
    for (const auto& [i, reason] : due)
        LogFailure(i, reason);
    readFailuresLoggedUpTo_ = end;
}

// The first message at or after `from` that was neither saved, nor found unreadable, nor left
// out by the filter.
std::size_t MailboxImport::FirstPending(std::size_t from) const {
    // With the statuses Done, ReadFailed, Pending and a start of 0 the result is 2; count_ means
    // that nothing is open.
    std::size_t i = from;
    while (i < count_ && (status_[i] == Done || status_[i] == ReadFailed || status_[i] == LeftOut))
        ++i;
    return i;
}

std::string MessagesText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " message" : " messages");
}

// Counts the way Run does, with 0 for no mailbox, so that subtracting a run's outcome from it
// cannot go below zero.
std::uint64_t CurrentMessageCount(const ConverterState& state) {
    return state.CurrentMailbox == nullptr ? 0 : state.CurrentMailbox->MessageCount();
}

}  // namespace

// The PST must be completed before this is called. A refused attachment is logged and changes no
// count, since the file itself is written.
void AttachPstToProfile(PstSaveContext& context, const fs::path& pst) {
    const store::service::AttachOutcome outcome = context.profiles.Attach(pst, context.profileName);
    if (outcome.attached) {
        SendLogLine(context.state, context.host,
                    pst.string() + " was added to the mail profile " + context.profileName + ".");
        return;
    }
    SendLogLine(context.state, context.host,
                "The PST file could not be added to a mail profile here (" + outcome.reason +
                    "); the file is at: " + pst.string());
}

namespace {

// Completes the open store; false (and logged, with what it means for the messages) when that
// fails.
bool CloseStore(PstSaveContext& context, const fs::path& pst, StoreSaveSummary& summary,
                const std::string& consequence = "the messages saved into it are lost.") {
    // The path enters filesWritten only once closing has succeeded. On false the caller still has
    // to move the open part's messages from saved to not saved.
    try {
        context.session.CloseSession();
    } catch (const StoreError& error) {
        SendLogLine(context.state, context.host,
                    "Could not write " + pst.string() + ": " + error.what() + "; " + consequence);
        return false;
    }
    summary.filesWritten.push_back(pst);
    return true;
}

// Reached after a stop, after failures and for an empty tree as well, so the progress bar is
// hidden in those cases too.
void LogCompletion(PstSaveContext& context) {
    context.host.ShowProgressBar(false);
    SendLogLine(context.state, context.host,
                "Saving process completed, destination folder path is: " +
                    context.options.destinationFolder.string());
}

}  // namespace

// Existing folders are reused, which is how mailboxes with the same path come to share one. For
// {"Mail", "Inbox"} it finds or adds Mail below the top folder, then Inbox below Mail; an empty
// chain gives the top folder itself.
Folder MakeTargetFolder(StoreSession& session, const std::vector<std::string>& chain) {
    const std::optional<Folder> top = session.RootFolder();
    // Thrown as a plain StoreError; what it costs is up to the caller: one mailbox in the job
    // bodies, the whole store in PstParts::BeforeMessage.
    if (!top)
        throw StoreError("the store has no top folder");
    Folder folder = *top;
    store::service::Folders folders = session.SubFolders(folder);
    for (const std::string& name : chain) {
        const std::optional<Folder> child = session.ChildFolder(folders, name);
        folder = child ? *child : session.AddFolder(folders, name);
        // The next name is looked up below the folder just reached, so the list has to follow it.
        folders = session.SubFolders(folder);
    }
    return folder;
}

// Opens, fills and completes a store for each mailbox within the walk's callback, so a failure
// ends that callback and the walk goes on with the next mailbox.
StoreSaveSummary SaveAsSeparatePsts(PstSaveContext& context) {
    StoreSaveSummary summary;
    ConverterState& state = context.state;
    HostPort& host = context.host;
    // Shared by all mailboxes; Opened starts it afresh for each store. MailboxImport reaches it
    // through the context, so it must be set before the walk.
    PstParts parts(context, summary);
    context.parts = &parts;
    context.mailTreeRoot = SavedTreeRoot(state, context.options);
    if (host.Tree().GetCount() != 0) {
        SendLogLine(state, host, "Saving process started.");
        SavedMailboxWalk(
            state, host, context.options,
            [&](const fs::path& source) {
                const fs::path pst = PstFilePath(context.options, source);
                const std::string label = FileNamePart(source.string(), kNativePathStyle);
                const std::uint64_t count = CurrentMessageCount(state);
                // What a store lost before it was complete means for the mailbox's messages.
                auto lost = [&](std::uint64_t saved) {
                    return parts.PartNumber() == 1
                               ? MessagesText(count) + " of " + label + " are not saved."
                               : "the " + MessagesText(saved) + " of " + label +
                                     " saved into it are lost; the parts before it are complete.";
                };
                // Moves `saved` messages from one total to the other, so they must already have
                // been added to messagesSaved; the totals are unsigned.
                auto lose = [&](const std::string& reason, std::uint64_t saved) {
                    context.session.AbandonStore();
                    summary.messagesSaved -= saved;
                    summary.messagesNotSaved += saved;
                    ++summary.mailboxesNotSaved;
                    SendLogLine(state, host,
                                "Could not write " + parts.OpenPath().string() + ": " + reason +
                                    "; " + lost(saved));
                };
                try {
                    context.session.OpenPstStore(pst, store::service::kUnicodePstFormat,
                                                 store::service::kPersonalFoldersName);
                } catch (const StoreError& error) {
                    // Names pst rather than parts.OpenPath(), which still holds the path of the
                    // mailbox before.
                    ++summary.mailboxesNotSaved;
                    summary.messagesNotSaved += count;
                    SendLogLine(state, host,
                                "Could not create " + pst.string() + ": " + error.what() + "; " +
                                    MessagesText(count) + " of " + label + " are not saved.");
                    return;
                }
                parts.Opened(pst);
                Folder target;
                try {
                    target = MakeTargetFolder(
                        context.session,
                        SavedFolderChain(context.options, context.mailTreeRoot, source));
                } catch (const StoreError& error) {
                    // Nothing has been imported yet, so the whole count is added here and lose has
                    // 0 messages to move.
                    summary.messagesNotSaved += count;
                    lose(error.what(), 0);
                    return;
                }
                const MailboxOutcome outcome = MailboxImport(context, target, label, source).Run();
                summary.messagesSaved += outcome.saved;
                summary.messagesNotSaved += outcome.notSaved;
                summary.messagesLeftOut += outcome.leftOut;
                summary.stopped = summary.stopped || outcome.stopped;
                if (!outcome.storeFailure.empty()) {
                    // Adds the messages the run never settled; lose then moves those of the open
                    // part. With 100 messages, 60 saved (25 in the open part), 2 not saved and 8
                    // left out, 30 are added and 25 moved: 35 saved, 57 not saved, 8 left out,
                    // again 100.
                    summary.messagesNotSaved +=
                        count - outcome.saved - outcome.notSaved - outcome.leftOut;
                    lose(outcome.storeFailure, parts.SavedInOpenPart());
                    return;
                }
                // The file is written behind the messages, so a full disk may show only here.
                if (!CloseStore(context, parts.OpenPath(), summary,
                                lost(parts.SavedInOpenPart()))) {
                    summary.messagesSaved -= parts.SavedInOpenPart();
                    summary.messagesNotSaved += parts.SavedInOpenPart();
                    ++summary.mailboxesNotSaved;
                    return;
                }
                // Concerns the last part; the earlier ones were attached when BeforeMessage
                // completed them.
                if (context.options.attachToProfile)
                    AttachPstToProfile(context, parts.OpenPath());
            },
            /*logSelection=*/false);
    }
    // Catches a Stop pressed between two mailboxes, which no mailbox outcome shows.
    if (state.JobRunning.load() == 0)
        summary.stopped = true;
    LogCompletion(context);
    return summary;
}

// Keeps one store open across the walk, so losing it also takes back messages of earlier mailboxes
// that lie in the open part.
StoreSaveSummary SaveAsSinglePst(PstSaveContext& context) {
    StoreSaveSummary summary;
    ConverterState& state = context.state;
    HostPort& host = context.host;
    if (host.Tree().GetCount() == 0) {
        LogCompletion(context);
        return summary;
    }
    SendLogLine(state, host, "Saving process started.");
    PstParts parts(context, summary);
    context.parts = &parts;
    context.mailTreeRoot = SavedTreeRoot(state, context.options);
    const fs::path pst = PstFilePath(context.options, "");
    // Not empty once the store could not be created or was lost. From then on each mailbox is
    // counted and logged as not saved, and the store is not closed at the end.
    std::string lostBecause;  // why nothing more goes into the store
    try {
        // Set before opening, because the lines for later mailboxes name OpenPath() even when
        // creating the file fails.
        parts.Opened(pst);
        context.session.OpenPstStore(pst, store::service::kUnicodePstFormat,
                                     store::service::kPersonalFoldersName);
    } catch (const StoreError& error) {
        lostBecause = error.what();
        SendLogLine(
            state, host,
            "Could not create " + pst.string() + ": " + lostBecause + "; no message is saved.");
    }
    std::uint64_t mailboxesInStore = 0;
    SavedMailboxWalk(
        state, host, context.options,
        [&](const fs::path& source) {
            const std::string label = FileNamePart(source.string(), kNativePathStyle);
            const std::uint64_t count = CurrentMessageCount(state);
            if (!lostBecause.empty()) {
                summary.messagesNotSaved += count;
                ++summary.mailboxesNotSaved;
                SendLogLine(state, host,
                            MessagesText(count) + " of " + label + " are not saved: " +
                                parts.OpenPath().string() + " cannot be written.");
                return;
            }
            Folder target;
            try {
                target = MakeTargetFolder(
                    context.session,
                    SavedFolderChain(context.options, context.mailTreeRoot, source));
            } catch (const StoreError& error) {
                // Only this mailbox's folder could not be made; the store goes on.
                summary.messagesNotSaved += count;
                ++summary.mailboxesNotSaved;
                SendLogLine(state, host,
                            "Could not make the folder of " + label + " in " +
                                parts.OpenPath().string() + ": " + error.what() + "; " +
                                MessagesText(count) + " of it are not saved.");
                return;
            }
            // Raised after the folder was made: a mailbox that failed above is already in
            // mailboxesNotSaved and would be counted twice if the store were lost later.
            ++mailboxesInStore;
            const MailboxOutcome outcome = MailboxImport(context, target, label, source).Run();
            summary.messagesSaved += outcome.saved;
            summary.messagesNotSaved += outcome.notSaved;
            summary.messagesLeftOut += outcome.leftOut;
            summary.stopped = summary.stopped || outcome.stopped;
            if (outcome.storeFailure.empty())
                return;
            // Everything saved into the open part so far is lost with it.
            lostBecause = outcome.storeFailure;
            context.session.AbandonStore();
            // Say an earlier mailbox saved 50 messages and this one of 30 fails after 10 saved and
            // 1 not saved, all in one part: 19 are added as unsettled and 60 moved from saved,
            // which leaves 0 saved and 80 not saved.
            summary.messagesNotSaved += count - outcome.notSaved - outcome.saved - outcome.leftOut;
            summary.messagesNotSaved += parts.SavedInOpenPart();
            summary.messagesSaved -= parts.SavedInOpenPart();
            summary.mailboxesNotSaved += mailboxesInStore;
            SendLogLine(state, host,
                        "Could not write " + parts.OpenPath().string() + ": " + lostBecause +
                            "; the messages saved into it are lost.");
        },
        /*logSelection=*/false);
    // A store that was abandoned or never opened is not closed here; its messages were counted
    // when it failed.
    if (lostBecause.empty()) {
        if (!CloseStore(context, parts.OpenPath(), summary)) {
            summary.messagesNotSaved += parts.SavedInOpenPart();
            summary.messagesSaved -= parts.SavedInOpenPart();
            summary.mailboxesNotSaved += mailboxesInStore;
        } else if (context.options.attachToProfile) {
            AttachPstToProfile(context, parts.OpenPath());
        }
    }
    if (state.JobRunning.load() == 0)
        summary.stopped = true;
    LogCompletion(context);
    return summary;
}

}  // namespace tarnwick
