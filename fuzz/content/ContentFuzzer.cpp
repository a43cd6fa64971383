// Raw message bytes through every path that reads them: the header summary (as the list fill
// and the preview run it, with and without IMM references), the decoded content, the preview
// page, and the raw-byte fix-ups.

#include <cstddef>
#include <cstdint>
#include <string>

#include "content/DecodeText.h"
#include "content/ImmAttachments.h"
#include "content/MessageDecoding.h"
#include "content/MessageFixups.h"
#include "content/MessageSummary.h"
#include "content/PreviewDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::string bytes = input;
    MessageRow row = SummarizeMessage(bytes, false);

    MailboxFile mailbox;
    mailbox.ImmAttachmentFolder = "/nonexistent/Attachments/";
    std::string immBytes = input;
    CollectImmAttachmentRefs(mailbox, immBytes);
    for (const std::string& reference : mailbox.ImmAttachmentRefs) {
        ImmAttachmentPath(mailbox, reference);
        ImmAttachmentDisplayName(reference);
    }
    row = SummarizeMessage(immBytes, true, &mailbox);
    ImmHeaderFallback(immBytes, ImmHeader::Subject);

    const DecodedMessage decoded = DecodeMessageBytes(EnsureTextContentType(input));
    BuildPreviewDocument(NormalizeLineEndings(input));
    DecodeHeaderText(input);
    DecodeText(input, row.subject);
    return decoded.attachmentNames.size() > size * 8 + 64 ? 1 : 0;
}
