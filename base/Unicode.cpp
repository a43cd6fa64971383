/*
 * Converts between UTF-8 and UTF-16, with the check of UTF-8 input kept in one function.
 * WellFormedSequenceAt judges a sequence, NextCodePoint turns its verdict into a code point or a
 * one-byte step with U+FFFD, and the UTF-8 readers loop over these two until the input ends. In
 * the other direction the UTF-16 readers join surrogate pairs and write through AppendUtf8.
 * Utf8ToUtf16LeInto adds a fast path for ASCII, which depends on the output buffer being sized
 * before the loop starts.
 */
#include "base/Unicode.h"

#include <cstdint>
#include <cstring>

namespace tarnwick {
namespace {

// The length of the well-formed UTF-8 sequence at text[index] (its value in `value`), or 0.
std::size_t WellFormedSequenceAt(std::string_view text, std::size_t index, char32_t& value) {
    // The caller must keep index below text.size(), as this read is not checked. On a return of 0,
    // value may hold a half-built number and must be ignored.
    const auto lead = static_cast<unsigned char>(text[index]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        value = lead;
        // C0 and C1 could only begin overlong two-byte forms and F5 upwards only values past
        // U+10FFFF, so the lead byte ranges here leave them out.
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (index + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[index + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // These cases pass the lead and continuation tests: E0 80 AF yields 0x2F, below the three-byte
    // minimum 0x800; ED A0 80 yields the surrogate 0xD800; F4 90 80 80 yields 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    return length;
}

void PutUnitLe(std::string& out, std::size_t& at, char16_t unit) {
    // Utf8ToUtf16LeInto reserves two bytes per input byte, which covers every case, so this growth
    // is a guard for a smaller buffer.
    if (at + 2 > out.size()) {
        out.resize(out.size() + 64);
    }
    out[at++] = static_cast<char>(unit & 0xFF);
    out[at++] = static_cast<char>(unit >> 8);
}

void PutCodePointLe(std::string& out, std::size_t& at, char32_t value) {
    if (value >= 0x10000) {
        // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
        // 0x200, give DE00. The high surrogate has to come first.
        PutUnitLe(out, at, static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
        PutUnitLe(out, at, static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
    } else {
        PutUnitLe(out, at, static_cast<char16_t>(value));
    }
}

// The end of the run of ASCII bytes from `from`, found eight bytes at a time.
std::size_t AsciiRunEnd(std::string_view text, std::size_t from) {
    std::size_t run = from;
    while (run + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + run, 8);
        // A set top bit in any of the eight bytes ends the run, whatever the machine's byte order.
        // The result can therefore lie up to seven ASCII bytes short of the true end, or equal
        // from; the caller must handle those bytes itself.
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
        run += 8;
    }
    return run;
}

}  // namespace

char32_t NextCodePoint(std::string_view text, std::size_t& index) {
    char32_t value = 0;
    const std::size_t length = WellFormedSequenceAt(text, index, value);
    if (length == 0) {
        // Moving on by one byte even on failure is what lets the callers' loops end, and it gives
        // a good sequence right after a bad byte its chance.
        ++index;
        return kReplacementCharacter;
    }
    index += length;
    return value;
}

void AppendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        // Each continuation byte carries six bits: U+20AC becomes E2 82 AC. Nothing here rejects a
        // surrogate, so callers must pass scalar values only.
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

std::string ValidUtf8(std::string_view bytes) {
    // Most text is valid already: look before copying.
    std::size_t index = 0;
    char32_t ignored = 0;
    while (index < bytes.size()) {
        const std::size_t length = WellFormedSequenceAt(bytes, index, ignored);
        if (length == 0) {
            break;
        }
        index += length;
    }
    if (index >= bytes.size()) {
        return std::string(bytes);
    }
    // The prefix found valid is copied whole and decoding resumes at the first bad byte. A
    // replacement turns one byte into three, so the spare 8 bytes cover four of them before the
    // string has to grow.
    std::string out(bytes.substr(0, index));
    out.reserve(bytes.size() + 8);
    while (index < bytes.size()) {
        AppendUtf8(out, NextCodePoint(bytes, index));
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: a sequence of one to three bytes gives one unit, and four bytes give
    // two.
    out.reserve(utf8.size());
    for (std::size_t index = 0; index < utf8.size();) {
        const char32_t value = NextCodePoint(utf8, index);
        if (value >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(value);
        }
    }
    return out;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t index = 0; index < utf16.size(); ++index) {
        const char16_t unit = utf16[index];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The length test comes first, so the look at the next unit stays in range. One
            // unpaired surrogate fails the whole conversion, unlike in Utf16LeToUtf8.
            if (index + 1 >= utf16.size() || utf16[index + 1] < 0xDC00 ||
                utf16[index + 1] > 0xDFFF) {
                return std::nullopt;
            }
            const char16_t low = utf16[++index];
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(low) - 0xDC00));
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

void AppendUtf16Le(std::string& out, std::string_view utf8) {
    for (const char16_t unit : Utf8ToUtf16(utf8)) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
}

void Utf8ToUtf16LeInto(std::string_view utf8, std::string& out) {
    // The ASCII loop below writes without a bounds check and relies on this size: no input byte,
    // good or bad, yields more than two output bytes.
    out.resize(utf8.size() * 2);
    std::size_t at = 0;
    std::size_t index = 0;
    while (index < utf8.size()) {
        // The common case, ASCII: one unit per byte, widened in a loop the compiler
        // vectorises.
        const std::size_t run = AsciiRunEnd(utf8, index);
        if (run > index) {
            const auto* from = reinterpret_cast<const unsigned char*>(utf8.data() + index);
            auto* to = reinterpret_cast<unsigned char*>(out.data() + at);
            const std::size_t count = run - index;
            for (std::size_t k = 0; k < count; ++k) {
                to[2 * k] = from[k];
                to[2 * k + 1] = 0;
            }
            at += 2 * count;
            index = run;
            continue;
        }
        // Takes one code point, which may be an ASCII byte the eight-byte test passed over, and
        // then the fast path is tried again.
        PutCodePointLe(out, at, NextCodePoint(utf8, index));
    }
    // Non-ASCII text leaves part of the buffer unused: E2 82 AC reserved six bytes and filled two.
    out.resize(at);
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
    std::string out;
    Utf8ToUtf16LeInto(utf8, out);
    return out;
}

std::string Utf16LeToUtf8(std::string_view utf16le) {
    std::string out;
    const std::size_t units = utf16le.size() / 2;
    auto unitAt = [&](std::size_t k) {
        // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended where
        // char is signed, which would set the upper bits of the unit.
        return static_cast<char16_t>(static_cast<unsigned char>(utf16le[2 * k]) |
                                     (static_cast<unsigned char>(utf16le[2 * k + 1]) << 8));
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char16_t unit = unitAt(k);
        if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units && unitAt(k + 1) >= 0xDC00 &&
            unitAt(k + 1) <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(unitAt(k + 1)) - 0xDC00));
            // Skips the low half just used. After an unpaired high surrogate only one unit is
            // consumed, so the next one is still read on its own.
            ++k;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacementCharacter);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace tarnwick
