#pragma once
// RFC 822 / MIME message → MAPI message, following [MS-OXCMAIL] 2.2: message class, subject,
// sender and sent-representing groups, recipient rows with SMTP one-off entry ids, display
// lists, submit and delivery times, Internet ids, importance and sensitivity, the header block
// as transport headers, plain and HTML bodies, attachments and embedded messages, read state.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "store/mapi/Message.h"

namespace tarnwick::store {

// Any bytes make a message (a file without headers becomes a message with that body). A file
// that begins with an mbox "From " line is accepted.
mapi::Message ImportMessage(std::string_view bytes);
// The same Message, always from GMime's full parse: ImportMessage reads a plain message
// straight from its bytes (QuickMime.h) and gives what this gives.
mapi::Message ImportMessageByParse(std::string_view bytes);
// Whether ImportMessage reads these bytes without the parse.
bool ImportsWithoutParse(std::string_view bytes);

// Reads and imports one .eml file; throws StoreError when the file cannot be read, or when its
// header block does not end within kMaxHeaderBlock bytes (no mail program writes one that
// long; a file that never ends its header would otherwise be held whole for the header text).
mapi::Message ImportFile(const std::filesystem::path& path);
inline constexpr std::size_t kMaxHeaderBlock = std::size_t{16} << 20;

// A one-off entry id for an SMTP address ([MS-OXCDATA] 2.2.5.1).
std::string OneOffEntryId(std::string_view displayName, std::string_view address);

// A file name safe to store and to save later: no folder part, no control characters, not
// longer than 255 characters.
std::string SafeAttachmentName(std::string_view name);

}  // namespace tarnwick::store
