/*
 * Converts text between UTF-8 and UTF-16LE byte strings, both held in std::string, and puts U+FFFD
 * in place of ill-formed input instead of reporting an error. NextCodePoint is the one UTF-8
 * decoder, used on the way to UTF-16 and by ValidUtf8; AppendUtf8 is the encoder for the way back
 * and for the text ValidUtf8 rebuilds. No state is kept between calls.
 */
#include "store/Text.h"

#include <cstdint>
#include <cstring>

namespace tarnwick::store {
namespace {

// Decodes one code point at `i`, advancing `i`; U+FFFD for an ill-formed sequence.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A continuation byte (80 to BF) or F8 to FF cannot start a sequence, so it is consumed
        // alone.
        ++i;
        return 0xFFFD;
    }
    if (i + length > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Advancing by one byte only leaves the byte that broke the sequence to be decoded by
            // itself: C3 41 gives U+FFFD and then 'A'.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // From here the sequence has its full length, so an overlong form, a surrogate or a value past
    // 10FFFF is consumed whole and gives one U+FFFD. C1 81 would decode to 41, which is below the
    // two-byte minimum of 80.
    i += length;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0xFFFD;
    }
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

// `utf8` must not view into `out`, which is resized before the input is read. Two output bytes per
// input byte are enough: four-byte sequences give two units, everything else gives one unit for at
// least one byte.
void Utf8ToUtf16LeInto(std::string_view utf8, std::string& out) {
    out.resize(utf8.size() * 2);
    std::size_t at = 0;
    auto put = [&](std::uint16_t unit) {
        if (at + 2 > out.size())
            out.resize(out.size() + 64);
        out[at++] = static_cast<char>(unit & 0xFF);
        out[at++] = static_cast<char>(unit >> 8);
    };
    std::size_t i = 0;
    while (i < utf8.size()) {
        // The common case, ASCII: one unit per byte, found eight bytes at a time and widened
        // in a loop the compiler vectorises.
        std::size_t run = i;
        while (run + 8 <= utf8.size()) {
            std::uint64_t word;
            std::memcpy(&word, utf8.data() + run, 8);
            // A high bit set in one of the eight bytes means the word is not all ASCII; the run
            // ends before it and the code below goes on byte by byte.
            if ((word & 0x8080808080808080ULL) != 0)
                break;
            run += 8;
        }
        if (run > i) {
            const auto* from = reinterpret_cast<const unsigned char*>(utf8.data() + i);
            auto* to = reinterpret_cast<unsigned char*>(out.data() + at);
            const std::size_t n = run - i;
            for (std::size_t k = 0; k < n; ++k) {
                to[2 * k] = from[k];
                to[2 * k + 1] = 0;
            }
            at += 2 * n;
            i = run;
            continue;
        }
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out[at++] = static_cast<char>(b);
            out[at++] = '\0';
            ++i;
            continue;
        }
        const char32_t cp = NextCodePoint(utf8, i);
        // Above FFFF a surrogate pair is needed: U+1F600 less 10000 is F600, whose upper ten bits
        // (3D) give D83D and lower ten (200) give DE00.
        if (cp >= 0x10000) {
            put(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            put(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            put(static_cast<std::uint16_t>(cp));
        }
    }
    out.resize(at);
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
    std::string out;
    Utf8ToUtf16LeInto(utf8, out);
    return out;
}

std::string Utf16LeToUtf8(std::string_view utf16le) {
    std::string out;
    // An odd last byte is half a unit and is ignored.
    const std::size_t units = utf16le.size() / 2;
    auto unitAt = [&](std::size_t k) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(utf16le[2 * k]) |
                                          (static_cast<unsigned char>(utf16le[2 * k + 1]) << 8));
    };
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint16_t u = unitAt(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unitAt(k + 1) >= 0xDC00 &&
            unitAt(k + 1) <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                (unitAt(k + 1) - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Only this unit is consumed; the one after an unpaired high surrogate is read on its
            // own next.
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::string ValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {  // most text is valid already: check before copying
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t before = i;
        // A U+FFFD that is properly encoded in the text decodes to the same value as a broken
        // sequence, so the three bytes themselves are compared to tell them apart.
        if (NextCodePoint(bytes, i) == 0xFFFD &&
            !(i - before == 3 && bytes.substr(before, 3) == "\xEF\xBF\xBD"))
            break;
    }
    if (i >= bytes.size())
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    // The check above copied nothing, so the rebuild starts at the first byte again.
    i = 0;
    while (i < bytes.size()) {
        AppendUtf8(out, NextCodePoint(bytes, i));
    }
    return out;
}

}  // namespace tarnwick::store
