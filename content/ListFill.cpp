#include "content/ListFill.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <optional>

#include "base/OrderedWork.h"

#include "content/ImmAttachments.h"
#include "content/MessageSummary.h"
#include "content/PreviewJob.h"
#include "core/ScanJob.h"
#include "core/WorkFolder.h"

namespace tarnwick {
namespace {

constexpr const char* kPreviewHint = "Click on emails items to see preview.";

// The bytes of a message and, for LF line ends, the CR LF form made from them.
constexpr unsigned kListCopies = 2;
// An mbox message this big is parsed from the file instead of from a copy in memory; the first
// kHeadBytes of it are read to check it and to see its line ends.
constexpr std::uint64_t kFromFileBytes = 8 << 20;
constexpr std::size_t kHeadBytes = 64 << 10;

struct EndJob {
    ConverterState& state;
    ~EndJob() { state.JobRunning = 0; }
};

// What the workers make of one message: its row, or why it could not be read, or nothing when
// its offsets are out of order.
struct ListedMessage {
    std::optional<MessageRow> row;
    std::optional<std::string> readError;
};

// Takes the mailbox's read lock, trying a while before sleeping for it: a read holds the lock
// for a microsecond or two, much less than putting a thread to sleep and waking it costs, and
// the workers take it for every message.
std::unique_lock<std::mutex> LockForReading(std::mutex& reading) {
    constexpr int kTries = 2000;
    for (int i = 0; i < kTries; ++i) {
        if (reading.try_lock()) {
            return std::unique_lock(reading, std::adopt_lock);
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return std::unique_lock(reading);
}

// Reads and summarises message k. Reads are one at a time (the mailbox file keeps its last
// error); parsing runs concurrently on the workers.
ListedMessage ListOne(MailboxFile& mailbox, bool isImm, std::size_t k, std::mutex& reading) {
    ListedMessage out;
    if (mailbox.offsets[k + 1] < mailbox.offsets[k]) {
        return out;
    }
    if (!isImm && mailbox.offsets[k + 1] - mailbox.offsets[k] >= kFromFileBytes) {
        Result<MessageInFile> opened = [&] {
            const std::unique_lock lock = LockForReading(reading);
            return mailbox.OpenMessage(static_cast<std::uint64_t>(k), kHeadBytes);
        }();
        if (!opened) {
            out.readError = opened.error();
            return out;
        }
        if ((out.row = SummarizeMessageInFile(std::move(*opened)))) {
            return out;
        }
    }
    Result<std::string> bytes = [&] {
        const std::unique_lock lock = LockForReading(reading);
        return mailbox.ReadMessageBytes(static_cast<std::uint64_t>(k), kListCopies);
    }();
    if (!bytes) {
        out.readError = bytes.error();
        return out;
    }
    if (isImm) {
        mailbox.ImmAttachmentRefs.clear();  // whatever an earlier user may have left
        CollectImmAttachmentRefs(mailbox, *bytes);
    }
    MessageRow summary = SummarizeMessage(*bytes, isImm, &mailbox);
    if (isImm) {
        if (summary.from.empty()) {
            summary.from = ImmHeaderFallback(*bytes, ImmHeader::From);
        }
        if (summary.subject.empty()) {
            summary.subject = ImmHeaderFallback(*bytes, ImmHeader::Subject);
        }
        if (summary.to.empty()) {
            summary.to = ImmHeaderFallback(*bytes, ImmHeader::To);
        }
        mailbox.ImmAttachmentRefs.clear();
    }
    out.row = std::move(summary);
    return out;
}

std::string CountingCaption(const std::string& name, long long row, long long total) {
    char counts[64];
    std::snprintf(counts, sizeof counts, " [%lld / %lld]", row, total);
    return name + counts;
}

}  // namespace

unsigned ListFillThreads() {
    return MachineWorkerCount();
}

bool TreeItemChosen(ConverterState& state, HostPort& host, TreeItem item) {
    state.ChosenTreeItem = item;
    if (RefuseWhileRunning(state, host)) {
        return false;
    }
    state.JobRunning = 1;
    if (const auto work = TempWorkFolder(state.ChosenTempPath)) {
        ClearFolder(*work);
    }
    host.HeaderViewer().Clear();
    state.PreviewPagePath = MakeBlankPreviewPage(state);
    host.Send(WindowMessage::UM_PREVIEW_PAGE);
    host.Send(WindowMessage::UM_SHOW_OUTPUT_TAB, 0);
    return true;
}

void ListFill(ConverterState& state, HostPort& host, unsigned threads) {
    EndJob end{state};
    TreePort& tree = host.Tree();
    const TreeItem item = state.ChosenTreeItem;
    const TreeItem parent = tree.GetParentItem(item);
    if (parent == kNoTreeItem) {
        return;  // a source-file item
    }
    const std::uint64_t data = tree.GetItemData(item);
    if (data == 0 || data > state.MailboxRecords.size()) {
        return;
    }
    state.MakeCurrent(static_cast<std::size_t>(data - 1));
    MailboxFile& mailbox = *state.CurrentMailbox;
    const bool isImm = state.CurrentIsImm;

    MessageListPort& list = host.MessageList();
    list.DeleteAllRows();
    const std::string name = FileNameOf(tree.GetItemText(parent));
    SendCaption(state, host, name);
    SendLogLine(state, host, "Please wait while " + name + " folder is scanning....");
    SendLogLine(state, host, "Displaying email items.");

    host.ShowProgressBar(true);
    const auto n = static_cast<std::int64_t>(mailbox.offsets.size()) - 1;
    host.Send(WindowMessage::UM_PROGRESS_RANGE, 0, n);
    // IMM messages share the mailbox's attachment references while they are summarised, so
    // they are listed on this thread alone.
    if (isImm) {
        threads = 1;
    } else if (threads == 0) {
        threads = ListFillThreads();
    }
    std::mutex reading;
    OrderedWork<ListedMessage>::Run(
        static_cast<std::size_t>(std::max<std::int64_t>(n, 0)), threads,
        [&](std::size_t k) { return ListOne(mailbox, isImm, k, reading); },
        [&](std::size_t index, ListedMessage&& listed) {
            const auto k = static_cast<std::int64_t>(index);
            host.Send(WindowMessage::UM_PROGRESS_POS, static_cast<std::uint64_t>(k));
            if (state.JobRunning == 0) {
                return false;
            }
            if (listed.readError) {
                SendLogLine(state, host,
                            "Message " + std::to_string(k + 1) + " of " + name +
                                " cannot be read: " + *listed.readError);
            } else if (listed.row) {
                MessageRow& summary = *listed.row;
                const std::size_t r = list.RowCount();
                list.AppendRow(MessageListRow{name, summary.hasAttachments, std::move(summary.to),
                                              std::move(summary.from), std::move(summary.subject),
                                              std::move(summary.date), k});
                SendCaption(state, host, CountingCaption(name, static_cast<long long>(r), n));
            }
            return true;
        });

    const std::size_t rows = list.RowCount();
    if (rows > 0) {
        SendLogLine(state, host, kPreviewHint);
        SendCaption(state, host, name + " [" + std::to_string(rows) + "]");
        list.EnsureRowVisible(rows - 1);
        host.ShowMessageBox(kPreviewHint);
    }
    host.Send(WindowMessage::UM_PROGRESS_POS, static_cast<std::uint64_t>(n));
    host.ShowProgressBar(false);
}

}  // namespace tarnwick
