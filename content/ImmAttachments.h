#pragma once
// IMM mailboxes keep attachments as files in the "Attachments" folder beside the mailbox; the
// message text holds one "[%ImFilePath%]<relative path>" line per file instead.
//
// A reference is outside input: it names a path below the Attachments folder with backslashes
// (a Windows mail program wrote it). Any reference that would leave that folder is refused.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/MailboxFile.h"

namespace tarnwick {

inline constexpr std::string_view kImmFilePathToken = "[%ImFilePath%]";

// Appends every reference found in `bytes` to mailbox.ImmAttachmentRefs: the text after each
// token up to the next CR or LF, the next token or the end, each byte converted on its own with the
// code page setting (a byte that makes no character alone, such as a zero byte, adds nothing).
// Empty references and duplicates are kept. A token that ends the bytes is not recognised. True
// when at least one reference was found.
bool CollectImmAttachmentRefs(MailboxFile& mailbox, std::string_view bytes);

// The attachment file a reference names: the mailbox's ImmAttachmentFolder followed by the
// reference with its leading '-' characters removed, '\' and '/' both taken as separators.
// None when the reference is empty or would climb out of the folder (a ".." component, an
// absolute path, a drive such as "C:").
std::optional<std::filesystem::path> ImmAttachmentPath(const MailboxFile& mailbox,
                                                       const std::string& reference);

// Opens the attachment file a reference names for reading, walking from the Attachments
// folder one component at a time without following links: a link inside the folder (to a
// file or a folder, anywhere on the way) is refused, so no reference reaches outside it.
// -1 when the reference is refused (as above) or the file cannot be opened; the caller closes
// the descriptor. Only a regular file is opened, never a FIFO or a device.
int OpenImmAttachment(const MailboxFile& mailbox, const std::string& reference);

// The name shown for a reference: its text without leading '-' after the last '\' or '/'
// (the whole text when it has none).
std::string ImmAttachmentDisplayName(const std::string& reference);

}  // namespace tarnwick
