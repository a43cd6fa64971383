#pragma once
// Rebuilds a message of an IMM mailbox as a self-contained multipart/mixed message that
// carries the files its "[%ImFilePath%]" references name.

#include <cstddef>
#include <filesystem>

#include "core/MailboxFile.h"

namespace tarnwick {

// Attachment files of this size or more (and empty ones) get a named part without content.
inline constexpr std::size_t ImmAttachmentSizeLimit = 30u * 1024u * 1024u;  // 31,457,280 bytes

// Rewrites `messageFile` in place: To, From, CC, BCC and Subject copied from it, then
// Content-Type multipart/mixed with one body part (its HTML text, else its plain text as
// UTF-8, else empty) and one base64 part per entry of mailbox.ImmAttachmentRefs, in order.
// References that leave the Attachments folder are treated as missing files. Returns 0 when
// the file cannot be opened, else 1 (also when the work fails part way).
int ComposeImmMessage(const MailboxFile& mailbox, const std::filesystem::path& messageFile);

}  // namespace tarnwick
