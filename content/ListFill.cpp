#include "content/ListFill.h"

#include <cinttypes>
#include <cstdio>

#include "content/ImmAttachments.h"
#include "content/MessageSummary.h"
#include "content/PreviewJob.h"
#include "core/ScanJob.h"
#include "core/WorkFolder.h"

namespace tarnwick {
namespace {

constexpr const char* kPreviewHint = "Click on emails items to see preview.";

struct EndJob {
    ConverterState& state;
    ~EndJob() { state.JobRunning = 0; }
};

std::string CountingCaption(const std::string& name, long long row, long long total) {
    char counts[64];
    std::snprintf(counts, sizeof counts, " [%lld / %lld]", row, total);
    return name + counts;
}

}  // namespace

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

void ListFill(ConverterState& state, HostPort& host) {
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
    for (std::int64_t k = 0; k < n; ++k) {
        host.Send(WindowMessage::UM_PROGRESS_POS, static_cast<std::uint64_t>(k));
        if (state.JobRunning == 0) {
            break;
        }
        const auto index = static_cast<std::size_t>(k);
        if (mailbox.offsets[index + 1] < mailbox.offsets[index]) {
            continue;
        }
        auto bytes = mailbox.ReadMessageBytes(static_cast<std::uint64_t>(k));
        if (!bytes) {
            SendLogLine(state, host,
                        "Message " + std::to_string(k + 1) + " of " + name +
                            " cannot be read: " + bytes.error());
            continue;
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
        const std::size_t r = list.RowCount();
        list.AppendRow(MessageListRow{name, summary.hasAttachments, std::move(summary.to),
                                      std::move(summary.from), std::move(summary.subject),
                                      std::move(summary.date), k});
        SendCaption(state, host, CountingCaption(name, static_cast<long long>(r), n));
    }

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
