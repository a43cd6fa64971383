#pragma once
// Text conversions of the store: UTF-8 inside the program, UTF-16LE on disk.

#include <string>
#include <string_view>

namespace tarnwick::store {

// Ill-formed UTF-8 becomes U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8);
// The same into `out` (replacing what it held), so a caller can reuse one buffer.
void Utf8ToUtf16LeInto(std::string_view utf8, std::string& out);
// Unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(std::string_view utf16le);
// Replaces ill-formed sequences by U+FFFD.
std::string ValidUtf8(std::string_view bytes);

}  // namespace tarnwick::store
