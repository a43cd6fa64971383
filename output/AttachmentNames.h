#pragma once
// The file names attachments get in an attachment folder. An attachment name is outside
// input: it may hold folders ("../../x", "C:\x", "/etc/x"), control characters, characters
// that Windows refuses, device names, or nothing at all; and several messages of a mailbox may
// carry attachments of the same name, which all go into one folder.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace tarnwick {

// The last component of `name` ('/' and '\' both separate), with control characters and
// <>:"|?* replaced by '_', trailing dots and spaces dropped, Windows device names (CON, NUL,
// COM1, ...) prefixed with '_', and at most 200 bytes (the extension kept). A name left empty
// or made of dots only becomes "attachment".
std::string SafeAttachmentFileName(std::string_view name);

// Picks the name a file gets in `folder`: `name` itself when neither it nor an earlier pick of
// this run holds it, else "stem (2).ext", "stem (3).ext", ... The pick is added to `taken`.
// Names are compared without regard to case, as on the file systems mail programs use.
std::string UniqueAttachmentFileName(const std::filesystem::path& folder, const std::string& name,
                                     std::set<std::string>& taken);

}  // namespace tarnwick
