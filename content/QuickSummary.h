#pragma once
// The list row of a message read from its bytes without the MIME parser, when the message is
// plain enough to be sure of every field of the row (HeaderBlock.h, AttachmentMark.h). The
// row is then the one the parse gives; otherwise there is none and the caller parses.

#include <optional>
#include <string_view>

#include "content/MessageSummary.h"

namespace tarnwick {

// `text`: the message as the parser would be given it (CR LF line ends, the line break in
// front of an mbox "From " line already dropped). For an IMM mailbox the attachment mark is
// whether `immMailbox->ImmAttachmentRefs` holds anything now, as in SummarizeMessage.
std::optional<MessageRow> QuickSummary(std::string_view text, bool isImm,
                                       const MailboxFile* immMailbox);

}  // namespace tarnwick
