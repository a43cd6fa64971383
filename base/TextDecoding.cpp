/*
 * Turns mail bytes into UTF-8 by trying one reading after another until one fits. DecodeDeclared
 * asks FromDeclared first, which gives a result only when the whole input reads without an error;
 * an empty optional sends the same bytes on to DecodeUndeclared, so a wrong charset label costs a
 * second attempt and not the text. RepairUtf8 serves both paths: its two flags let the first
 * accept UTF-8 strictly and the second settle for a repaired copy.
 */
#include "base/TextDecoding.h"

#include <strings.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/CodePage.h"
#include "base/Unicode.h"

namespace tarnwick {
namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool NameIs(std::string_view name, std::string_view wanted) {
    // The sizes are compared first because a string_view need not end in a NUL: strncasecmp may
    // read only as many bytes as both views hold.
    return name.size() == wanted.size() &&
           strncasecmp(name.data(), wanted.data(), name.size()) == 0;
}

bool NameStartsWith(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() &&
           strncasecmp(name.data(), prefix.data(), prefix.size()) == 0;
}

// Charsets in which ASCII bytes do not stand for themselves (shift sequences, wide units).
bool AsciiIsNotItself(std::string_view charset) {
    for (std::string_view prefix :
         {"utf-7", "utf-16", "utf-32", "ucs-2", "ucs-4", "iso-2022-", "hz-"}) {
        if (NameStartsWith(charset, prefix)) {
            return true;
        }
    }
    return false;
}

bool IsLatin1(std::string_view charset) {
    for (std::string_view name :
         {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1"}) {
        if (NameIs(charset, name)) {
            return true;
        }
    }
    return false;
}

// The bytes as UTF-8, each ill-formed byte replaced by U+FFFD; `multiByte` tells whether a
// well-formed multi-byte sequence was seen, `wellFormed` whether nothing needed replacing.
std::string RepairUtf8(std::string_view bytes, bool& multiByte, bool& wellFormed) {
    std::string out;
    out.reserve(bytes.size());
    multiByte = false;
    wellFormed = true;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        const char32_t c = NextCodePoint(bytes, i);
        // A step of more than one byte means a well-formed sequence, so a U+FFFD already encoded
        // in the input (EF BF BD) is copied here and not taken for a failure below.
        if (i - start > 1) {
            multiByte = true;
            out.append(bytes.substr(start, i - start));
        } else if (c == kReplacementCharacter) {
            wellFormed = false;
            AppendUtf8(out, c);
        } else {
            out.push_back(bytes[start]);
        }
    }
    return out;
}

// Labels that mail programs write but iconv does not know, with the iconv name of the same
// charset (the Korean label is how Outlook declares its Windows code page 949).
std::string IconvName(std::string_view charset) {
    static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
        {"ks_c_5601-1987", "CP949"},    {"ks_c_5601-1989", "CP949"},
        {"x-windows-949", "CP949"},     {"x-sjis", "SHIFT_JIS"},
        {"x-euc-jp", "EUC-JP"},         {"x-gbk", "GBK"},
        {"unicode-1-1-utf-7", "UTF-7"}, {"x-unicode-2-0-utf-7", "UTF-7"},
        {"x-mac-roman", "MACINTOSH"},   {"x-mac-cyrillic", "MAC-CYRILLIC"},
        {"x-cp1250", "CP1250"},         {"iso-8859-8-i", "ISO-8859-8"},
    };
    // The two differ in 0x80 to 0x9F: 0x93 is a control character in ISO-8859-1 but a curly quote
    // in Windows-1252.
    if (IsLatin1(charset)) {
        return "WINDOWS-1252";
    }
    for (const auto& [label, name] : kAliases) {
        if (NameIs(charset, label)) {
            return std::string(name);
        }
    }
    return std::string(charset);
}

std::string_view CleanCharsetName(std::string_view charset) {
    // In a quoted "utf-8*en" the closing quote goes with the suffix and the first loop takes off
    // the opening one. Without a star, find gives npos and the whole name stays.
    charset = charset.substr(0, charset.find('*'));
    while (!charset.empty() && (charset.front() == ' ' || charset.front() == '"')) {
        charset.remove_prefix(1);
    }
    while (!charset.empty() && (charset.back() == ' ' || charset.back() == '"')) {
        charset.remove_suffix(1);
    }
    return charset;
}

// The bytes converted from `charset`; none when the name declares nothing usable or the bytes
// are not well-formed in it.
std::optional<std::string> FromDeclared(std::string_view bytes, std::string_view charset) {
    constexpr std::size_t kLongestName = 64;
    charset = CleanCharsetName(charset);
    if (charset.empty() || charset.size() > kLongestName || NameIs(charset, "us-ascii") ||
        NameIs(charset, "ascii")) {
        return std::nullopt;
    }
    // Plain ASCII skips iconv, even under a label iconv does not know. UTF-7 shows why the second
    // test is needed: +AGE- is all ASCII, yet it spells "a".
    if (IsAscii(bytes) && !AsciiIsNotItself(charset)) {
        return std::string(bytes);
    }
    if (NameIs(charset, "utf-8") || NameIs(charset, "utf8")) {
        bool multiByte = false;
        bool wellFormed = false;
        std::string utf8 = RepairUtf8(bytes, multiByte, wellFormed);
        // One bad byte rejects the declaration. The caller then decides afresh: a lone E9 goes to
        // the code page, while text with some good sequences stays UTF-8.
        return wellFormed ? std::optional<std::string>(std::move(utf8)) : std::nullopt;
    }
    std::string converted;
    bool illFormed = false;
    if (!CharsetToUtf8(IconvName(charset), bytes, converted, &illFormed) || illFormed) {
        return std::nullopt;
    }
    return converted;
}

}  // namespace

std::string DecodeUndeclared(std::string_view bytes) {
    if (IsAscii(bytes)) {
        return std::string(bytes);
    }
    bool multiByte = false;
    bool wellFormed = false;
    std::string utf8 = RepairUtf8(bytes, multiByte, wellFormed);
    // C3 A9 E9 holds one good sequence, so it stays UTF-8 and its last byte becomes U+FFFD; E9
    // alone holds none and is read in the code page.
    return multiByte ? utf8 : AnsiToUtf8(bytes);
}

std::string DecodeDeclared(std::string_view bytes, std::string_view declaredCharset) {
    if (std::optional<std::string> converted = FromDeclared(bytes, declaredCharset)) {
        return *std::move(converted);
    }
    return DecodeUndeclared(bytes);
}

std::string WithoutNul(std::string text) {
    // Erasing single bytes cannot damage a character: in UTF-8 a zero byte never occurs inside a
    // multi-byte sequence.
    std::erase(text, '\0');
    return text;
}

}  // namespace tarnwick
