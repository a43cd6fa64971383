#pragma once
// The rule by which bytes taken from a message become text (UTF-8 inside the program).

#include <string>
#include <string_view>

namespace tarnwick {

// Bytes up to the first zero byte, by the bytes alone: UTF-8 when they hold at least one
// well-formed multi-byte UTF-8 sequence (an ill-formed byte then becomes U+FFFD), otherwise
// the code page setting (default Windows-1252). Pure ASCII comes back unchanged.
std::string DecodeText(std::string_view bytes);

// The same bytes in a declared charset: converted from it when iconv knows the name and the
// bytes are well-formed in it, else by the byte rule above. "us-ascii" and an empty name
// declare nothing; "iso-8859-1" is read as its superset Windows-1252, as mail readers do.
std::string DecodeText(std::string_view bytes, std::string_view declaredCharset);

// A raw header value: RFC 2047 encoded words decoded, each run of adjacent words in its own
// charset (white space between two words dropped), other bytes by the byte rule.
std::string DecodeHeaderText(std::string_view rawValue);

}  // namespace tarnwick
