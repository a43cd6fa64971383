#pragma once
// UTF-8 (the text form inside the program) to and from UTF-16LE (the form of the log file,
// the snapshot file and a few pages on disk).

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// Each ill-formed UTF-8 sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16LE bytes of `utf8`, appended to `out`.
void AppendUtf16Le(std::string& out, std::string_view utf8);

// None when the code units are not valid UTF-16 (an unpaired surrogate).
std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16);

}  // namespace tarnwick
