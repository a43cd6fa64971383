#pragma once
// UTF-8 (the text form inside the program) to and from UTF-16 (the form of the log file, the
// snapshot file and the strings of a PST).
//
// One rule for ill-formed UTF-8 everywhere: each byte that does not start a well-formed
// sequence (a stray continuation byte, an overlong form, an encoded surrogate, a value past
// U+10FFFF, a sequence cut short) becomes one U+FFFD, and reading goes on at the next byte.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at text[index] and moves index past it; U+FFFD (one byte consumed)
// when no well-formed sequence starts there.
char32_t NextCodePoint(std::string_view text, std::size_t& index);

// The UTF-8 form of `value` (a Unicode scalar value), appended to `out`.
void AppendUtf8(std::string& out, char32_t value);

// `bytes` with every ill-formed sequence replaced by U+FFFD (unchanged when already valid).
std::string ValidUtf8(std::string_view bytes);

std::u16string Utf8ToUtf16(std::string_view utf8);

// None when the code units are not valid UTF-16 (an unpaired surrogate).
std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16);

// UTF-16LE bytes of `utf8`, appended to `out`.
void AppendUtf16Le(std::string& out, std::string_view utf8);

// UTF-16LE bytes of `utf8`.
std::string Utf8ToUtf16Le(std::string_view utf8);
// The same into `out` (replacing what it held), so a caller can reuse one buffer.
void Utf8ToUtf16LeInto(std::string_view utf8, std::string& out);

// UTF-16LE bytes as UTF-8; unpaired surrogates become U+FFFD, an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view utf16le);

}  // namespace tarnwick
