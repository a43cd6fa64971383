#include "content/DecodeText.h"

#include <strings.h>

#include <optional>
#include <vector>

#include "content/CodePage.h"

namespace tarnwick {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string_view UpToZero(std::string_view bytes) {
    const std::size_t zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is ill-formed.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// UTF-8 with each ill-formed byte replaced; `multiByte` tells whether a well-formed
// multi-byte sequence was seen, `clean` whether no byte needed replacing.
std::string RepairUtf8(std::string_view text, bool& multiByte, bool& clean) {
    std::string out;
    out.reserve(text.size());
    multiByte = false;
    clean = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            out += kReplacement;
            clean = false;
            ++i;
            continue;
        }
        multiByte = multiByte || length > 1;
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool NameIs(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() &&
           strncasecmp(name.data(), wanted.data(), name.size()) == 0;
}

std::string ByteRule(std::string_view bytes) {
    if (IsAscii(bytes)) {
        return std::string(bytes);
    }
    bool multiByte = false;
    bool clean = false;
    std::string utf8 = RepairUtf8(bytes, multiByte, clean);
    return multiByte ? utf8 : AnsiToUtf8(bytes);
}

// Converts with a declared charset; none when the name declares nothing useful or the bytes
// are not well-formed in it.
std::optional<std::string> Declared(std::string_view bytes, std::string_view charset) {
    // RFC 2231 allows a language after the charset: "utf-8*en".
    charset = charset.substr(0, charset.find('*'));
    while (!charset.empty() && (charset.front() == ' ' || charset.front() == '"')) {
        charset.remove_prefix(1);
    }
    while (!charset.empty() && (charset.back() == ' ' || charset.back() == '"')) {
        charset.remove_suffix(1);
    }
    if (charset.empty() || NameIs(charset, "us-ascii") || NameIs(charset, "ascii") ||
        charset.size() > 64) {
        return std::nullopt;
    }
    if (IsAscii(bytes) && !NameIs(charset, "utf-7") && !NameIs(charset, "iso-2022-jp") &&
        !NameIs(charset, "hz-gb-2312") && !NameIs(charset, "utf-16") &&
        !NameIs(charset, "utf-16le") && !NameIs(charset, "utf-16be")) {
        return std::string(bytes);  // ASCII reads the same in every ASCII-based charset
    }
    if (NameIs(charset, "utf-8") || NameIs(charset, "utf8")) {
        bool multiByte = false;
        bool clean = false;
        std::string utf8 = RepairUtf8(bytes, multiByte, clean);
        return clean ? std::optional<std::string>(std::move(utf8)) : std::nullopt;
    }
    const bool latin1 = NameIs(charset, "iso-8859-1") || NameIs(charset, "latin1") ||
                        NameIs(charset, "iso_8859-1") || NameIs(charset, "l1");
    std::string converted;
    const std::string name = latin1 ? "WINDOWS-1252" : std::string(charset);
    if (!CharsetToUtf8(name, bytes, converted)) {
        return std::nullopt;
    }
    if (converted.find(kReplacement) != std::string::npos &&
        std::string_view(bytes).find(kReplacement) == std::string_view::npos) {
        return std::nullopt;  // the bytes are not in that charset after all
    }
    return converted;
}

// An encoded word at `text[i]`: "=?charset?B|Q?encoded?=".
struct EncodedWord {
    std::size_t end = 0;  // one past "?="
    std::string charset;
    std::string bytes;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::string DecodeBase64Lenient(std::string_view text) {
    std::string out;
    unsigned int accumulator = 0;
    int bits = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == '=') {
            break;
        }
        if (value < 0) {
            continue;
        }
        accumulator = (accumulator << 6) | static_cast<unsigned int>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    return out;
}

std::string DecodeQ(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out += ' ';
        } else if (text[i] == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every scan stops at the next '?' (which encoded words use only as delimiters) or blank, so
// looking at every "=?" of a value costs time linear in its length.
std::optional<EncodedWord> EncodedWordAt(std::string_view text, std::size_t i) {
    constexpr std::size_t kLongestCharset = 64;
    std::size_t charsetEnd = i + 2;
    while (charsetEnd < text.size() && text[charsetEnd] != '?' &&
           charsetEnd - i - 2 <= kLongestCharset && text[charsetEnd] != ' ') {
        ++charsetEnd;
    }
    if (charsetEnd == i + 2 || charsetEnd + 2 >= text.size() || text[charsetEnd] != '?' ||
        text[charsetEnd + 2] != '?') {
        return std::nullopt;
    }
    const char encoding = text[charsetEnd + 1];
    if (encoding != 'B' && encoding != 'b' && encoding != 'Q' && encoding != 'q') {
        return std::nullopt;
    }
    const std::size_t payloadStart = charsetEnd + 3;
    std::size_t payloadEnd = payloadStart;
    while (payloadEnd < text.size() && text[payloadEnd] != '?' &&
           std::string_view(" \t\r\n").find(text[payloadEnd]) == std::string_view::npos) {
        ++payloadEnd;
    }
    if (payloadEnd + 1 >= text.size() || text[payloadEnd] != '?' || text[payloadEnd + 1] != '=') {
        return std::nullopt;
    }
    const std::string_view payload = text.substr(payloadStart, payloadEnd - payloadStart);
    EncodedWord word;
    word.end = payloadEnd + 2;
    word.charset = std::string(text.substr(i + 2, charsetEnd - i - 2));
    word.bytes =
        encoding == 'B' || encoding == 'b' ? DecodeBase64Lenient(payload) : DecodeQ(payload);
    return word;
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

std::string DecodeText(std::string_view bytes) {
    return ByteRule(UpToZero(bytes));
}

std::string DecodeText(std::string_view bytes, std::string_view declaredCharset) {
    bytes = UpToZero(bytes);
    if (auto converted = Declared(bytes, declaredCharset)) {
        return *std::move(converted);
    }
    return ByteRule(bytes);
}

std::string DecodeHeaderText(std::string_view rawValue) {
    const std::string_view text = UpToZero(rawValue);
    std::string out;
    std::size_t plainStart = 0;
    std::size_t i = 0;
    // A pending run of adjacent encoded words in one charset; converted together so that a
    // character split across two words survives.
    std::string runCharset;
    std::string runBytes;
    bool inRun = false;
    auto flushRun = [&] {
        if (inRun) {
            out += DecodeText(runBytes, runCharset);
            runBytes.clear();
            inRun = false;
        }
    };
    while (i < text.size()) {
        const std::size_t at = text.find("=?", i);
        if (at == std::string_view::npos) {
            break;
        }
        auto word = EncodedWordAt(text, at);
        if (!word) {
            i = at + 1;
            continue;
        }
        const std::string_view between = text.substr(plainStart, at - plainStart);
        if (!(inRun && IsBlank(between))) {
            flushRun();
            out += ByteRule(between);
        }
        if (inRun && !NameIs(runCharset, word->charset)) {
            flushRun();
        }
        if (!inRun) {
            runCharset = word->charset;
            inRun = true;
        }
        runBytes += word->bytes;
        i = plainStart = word->end;
    }
    flushRun();
    out += ByteRule(text.substr(plainStart));
    return out;
}

}  // namespace tarnwick
