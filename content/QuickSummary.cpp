#include "content/QuickSummary.h"

#include "base/HeaderBlock.h"
#include "content/AttachmentMark.h"
#include "content/DecodeText.h"
#include "core/MailboxFile.h"

namespace tarnwick {
namespace {

std::string Decoded(const HeaderBlock& block, HeaderName name) {
    const std::optional<std::string_view>& value = block.Value(name);
    return value ? DecodeHeaderText(*value) : std::string();
}

}  // namespace

std::optional<MessageRow> QuickSummary(std::string_view text, bool isImm,
                                       const MailboxFile* immMailbox) {
    const std::optional<HeaderBlock> top = ReadHeaderBlock(text, 0, true);
    if (!top) {
        return std::nullopt;
    }
    MessageRow row;
    if (isImm) {
        row.hasAttachments = immMailbox != nullptr && !immMailbox->ImmAttachmentRefs.empty();
    } else {
        const std::optional<bool> named = LeafPartHasName(text, *top);
        if (!named) {
            return std::nullopt;
        }
        row.hasAttachments = *named;
    }
    row.to = Decoded(*top, HeaderName::To);
    row.from = Decoded(*top, HeaderName::From);
    row.subject = Decoded(*top, HeaderName::Subject);
    row.date = Decoded(*top, HeaderName::Date);
    return row;
}

}  // namespace tarnwick
