/*
 * Turns raw message bytes into UTF-8, cutting the input at its first zero byte before any
 * conversion. Plain byte strings then go straight to the declared or undeclared charset rule.
 * Header values are scanned for encoded words: each is unpacked to bytes, and neighbours in one
 * charset are gathered into a run that is converted as a whole. Text between words is converted
 * separately, and a run is flushed before anything that follows it, which keeps the output in
 * input order.
 */
#include "content/DecodeText.h"

#include <strings.h>

#include <optional>

#include "base/TextDecoding.h"

namespace tarnwick {
namespace {

std::string_view UpToZero(std::string_view bytes) {
    const std::size_t zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

// Sizes are compared first because the views need not be zero-terminated; the length passed to
// strncasecmp then fits both.
bool NameIs(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() &&
           strncasecmp(name.data(), wanted.data(), name.size()) == 0;
}

// An encoded word at `text[i]`: "=?charset?B|Q?encoded?=".
struct EncodedWord {
    std::size_t end = 0;  // one past "?="
    std::string charset;
    std::string bytes;
};

// Accepts both letter cases and returns -1 for anything else, which DecodeQ uses to recognise a
// broken escape.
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

// Characters outside the alphabet are skipped and the first '=' ends the data. Each character adds
// 6 bits and a byte is emitted once 8 are held: "QUI" gives 16, 20, 8, that is 18 bits, so "AB"
// comes out and the 2 left over are dropped.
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
        // Older bits may be shifted out at the top: they have been emitted already, and unsigned
        // overflow is well defined.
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
            // "=E9" becomes 14 * 16 + 9 = 233, one byte still in the word's charset.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            // A '=' without two hex digits after it lands here too and is kept as it stands.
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
    // Refuses an empty charset and demands one encoding letter between two '?'. In
    // "=?utf-8?B?QUI=?=" at 0, charsetEnd is 7, the letter is at 8 and the payload starts at 10.
    // The length test must precede the indexing.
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
    // The payload has to be closed by "?="; a blank or the end of the text before that means this
    // is not an encoded word.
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

// Empty text counts as blank, so words that touch directly also join a run.
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

std::string DecodeText(std::string_view bytes) {
    return DecodeUndeclared(UpToZero(bytes));
}

std::string DecodeText(std::string_view bytes, std::string_view declaredCharset) {
    return DecodeDeclared(UpToZero(bytes), declaredCharset);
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
            // The joined bytes pass through the zero cut again, so a zero byte decoded from a word
            // ends the text of its run but not the rest of the header.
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
            // plainStart stays put, so the rejected "=?" remains part of the plain text converted
            // later.
            i = at + 1;
            continue;
        }
        const std::string_view between = text.substr(plainStart, at - plainStart);
        // Blanks are dropped only between two words; those before the first word or beside other
        // text are kept.
        if (!(inRun && IsBlank(between))) {
            flushRun();
            out += DecodeUndeclared(between);
        }
        // A change of charset ends the run even when only blanks lie between, as one conversion
        // can use just one charset.
        if (inRun && !NameIs(runCharset, word->charset)) {
            flushRun();
        }
        if (!inRun) {
            runCharset = word->charset;
            inRun = true;
        }
        // "=?utf-8?Q?=C3?= =?utf-8?Q?=A9?=" collects C3 A9 here, which converts to one character.
        runBytes += word->bytes;
        i = plainStart = word->end;
    }
    // The last run has to come out before the tail, which stands after it in the header.
    flushRun();
    out += DecodeUndeclared(text.substr(plainStart));
    return out;
}

}  // namespace tarnwick
