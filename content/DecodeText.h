#pragma once
// Bytes taken from a message as text (UTF-8 inside the program), by the charset rule of
// base/TextDecoding.h, for texts that end at their first zero byte (header values, names).

#include <string>
#include <string_view>

namespace tarnwick {

// Bytes up to the first zero byte, by the bytes alone (DecodeUndeclared): UTF-8 when they
// hold at least one well-formed multi-byte UTF-8 sequence (an ill-formed byte then becomes
// U+FFFD), otherwise the code page setting (default Windows-1252).
std::string DecodeText(std::string_view bytes);

// The same bytes in a declared charset (DecodeDeclared): converted from it when iconv knows
// the name and the bytes are well-formed in it, else by the byte rule above.
std::string DecodeText(std::string_view bytes, std::string_view declaredCharset);

// A raw header value: RFC 2047 encoded words decoded, each run of adjacent words in its own
// charset (white space between two words dropped), other bytes by the byte rule.
std::string DecodeHeaderText(std::string_view rawValue);

}  // namespace tarnwick
