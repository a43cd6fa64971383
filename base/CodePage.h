#pragma once
// The code page setting: the single-byte (or multi-byte) character set that stands for the
// "ANSI" code page of a Windows desktop. Bytes that carry no charset of their own are read
// with it. The default is Windows-1252; any other name is converted with iconv.

#include <string>
#include <string_view>

namespace tarnwick {

// The iconv name of the code page setting ("WINDOWS-1252" unless changed).
std::string AnsiCodePage();

// Changes the setting for the whole process; false (and no change) when iconv does not know
// the name. Meant to be called at start-up, before any job runs.
bool SetAnsiCodePage(const std::string& iconvName);

// Decodes bytes with the code page setting into UTF-8. A zero byte stops nothing here: it
// becomes U+0000 like any other byte. Undecodable bytes become U+FFFD.
std::string AnsiToUtf8(std::string_view bytes);

// One byte converted on its own: its UTF-8 character, or empty when the byte makes no
// character by itself (a zero byte, a lone lead byte of a multi-byte code page).
std::string AnsiByteToUtf8(unsigned char byte);

// Encodes UTF-8 text with the code page setting. A character the code page lacks is handed to
// `unmappable` (its code point) and whatever that returns is written instead.
std::string Utf8ToAnsi(std::string_view utf8, std::string (*unmappable)(char32_t) = nullptr);

// Converts `bytes` from the named charset to UTF-8 with iconv. Fails (false) when iconv does
// not know the charset; ill-formed input bytes then become U+FFFD and conversion goes on, and
// `illFormed` (when given) tells whether that happened.
bool CharsetToUtf8(std::string_view charset, std::string_view bytes, std::string& utf8,
                   bool* illFormed = nullptr);

}  // namespace tarnwick
