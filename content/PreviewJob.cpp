/*
 * Runs the preview of one chosen message in two steps. MessageChosen must come first: it claims
 * the job through JobRunning and notes the row, which PreviewJob turns into a mailbox index.
 * PreviewJob shows a blank page, then reads the message, fills the header viewer, writes the
 * archive and switches the window to it. When a step fails it returns early and PreviewPagePath
 * keeps the blank page.
 */
#include "content/PreviewJob.h"

#include <fstream>

#include "base/Unicode.h"
#include "content/ImmAttachments.h"
#include "content/MessageDecoding.h"
#include "content/MessageFixups.h"
#include "content/MessageSummary.h"
#include "content/PreviewDocument.h"
#include "content/UniqueFile.h"
#include "core/WorkFolder.h"

namespace tarnwick {
namespace {

// The most memory a preview took, in sizes of its message: the bytes, their decoded text, the
// page made of it and that page base64-encoded in the .mht file.
constexpr unsigned kPreviewCopies = 6;

// Releases the claim made in MessageChosen on each way out of PreviewJob, early returns included.
struct EndJob {
    ConverterState& state;
    ~EndJob() { state.JobRunning = 0; }
};

// Closing before the test makes a failed final flush count as failure. A file that did not open
// gives false as well.
bool WriteWhole(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

// Returns an empty path when there is no work folder or no file can be created in it.
std::filesystem::path MakeBlankPreviewPage(const ConverterState& state) {
    const auto work = TempWorkFolder(state.ChosenTempPath);
    if (!work) {
        return {};
    }
    const auto page = CreateUniqueFile(*work, ".html");
    if (!page) {
        return {};
    }
    // The byte order mark for UTF-16 LE, matching the text appended next.
    std::string bytes = "\xFF\xFE";
    AppendUtf16Le(bytes, "<html><head><title></title></head><body></body></html>");
    WriteWhole(*page, bytes);
    return *page;
}

bool MessageChosen(ConverterState& state, HostPort& host, std::uint64_t row) {
    if (RefuseWhileRunning(state, host)) {
        return false;
    }
    // Set here rather than in PreviewJob, so a second choice is refused even before the job
    // starts.
    state.JobRunning = 1;
    state.ChosenMessageIndex = static_cast<std::int32_t>(row);
    host.HeaderViewer().Clear();
    return true;
}

void PreviewJob(ConverterState& state, HostPort& host) {
    EndJob end{state};
    MailboxFile* mailbox = state.CurrentMailbox;
    if (mailbox == nullptr || state.ChosenMessageIndex < 0) {
        return;
    }
    // The row's item data, not its position in the list, identifies the message in the mailbox.
    const std::int64_t index =
        host.MessageList().RowItemData(static_cast<std::size_t>(state.ChosenMessageIndex));
    mailbox->ImmAttachmentRefs.clear();

    state.PreviewPagePath = MakeBlankPreviewPage(state);
    host.Send(WindowMessage::UM_PREVIEW_PAGE);
    host.Send(WindowMessage::UM_SHOW_OUTPUT_TAB, 1);

    const auto work = TempWorkFolder(state.ChosenTempPath);
    if (!work) {
        return;
    }
    // Clearing comes before the new page file is created, so it cannot remove that file.
    ClearFolder(*work);
    const auto page = CreateUniqueFile(*work, ".mht");
    if (!page || index < 0) {
        return;
    }

    auto read = mailbox->ReadMessageBytes(static_cast<std::uint64_t>(index), kPreviewCopies);
    if (!read) {
        // The page stays blank; the log says why (too big for the memory left, changed).
        SendLogLine(state, host,
                    "Message " + std::to_string(index + 1) + " cannot be read: " + read.error());
        return;
    }
    std::string bytes = std::move(read.value());
    // The line break in front of an mbox "From " line belongs to the previous message.
    const std::string_view head(bytes.data(), std::min<std::size_t>(bytes.size(), 2));
    // "\n" drops one byte and "\r\n" two. The view is capped at the message's size, so an empty
    // message is left alone.
    bytes.erase(0, head.starts_with('\n') ? 1 : head.starts_with('\r') ? head.size() : 0);
    const bool isImm = state.CurrentIsImm;
    if (!isImm) {
        bytes = EnsureTextContentType(std::move(bytes));
    } else {
        // Must precede the summary, which looks at the collected references for an IMM mailbox.
        CollectImmAttachmentRefs(*mailbox, bytes);
    }
    const MessageRow summary = SummarizeMessage(bytes, isImm, mailbox);
    host.HeaderViewer().SetHeaderTexts(summary.subject, summary.from, summary.to, summary.date);

    // SummarizeMessage converts only bytes without a single CR LF pair, so mixed line ends can
    // still arrive here, and the page builder expects CR LF throughout.
    bytes = NormalizeLineEndings(std::move(bytes));
    if (!WriteWhole(*page, BuildPreviewDocument(bytes))) {
        return;
    }
    // The bytes are given away here, so the page has to be built first. Only the attachment names
    // of the result are used.
    const DecodedMessage decoded = DecodeMessageBytes(std::move(bytes));

    // The path changes only once the archive is completely written, so the window is not sent to a
    // partial page.
    state.PreviewPagePath = *page;
    host.Send(WindowMessage::UM_PREVIEW_PAGE);

    if (isImm) {
        for (const std::string& reference : mailbox->ImmAttachmentRefs) {
            host.HeaderViewer().AddAttachmentItem(ImmAttachmentDisplayName(reference));
        }
    } else {
        for (const std::string& name : decoded.attachments) {
            host.HeaderViewer().AddAttachmentItem(name);
        }
    }
    mailbox->ImmAttachmentRefs.clear();
}

}  // namespace tarnwick
