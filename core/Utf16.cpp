/*
 * Converts text between UTF-8 and UTF-16, with different answers to bad input. Utf8ToUtf16 goes on
 * past ill-formed bytes, for which NextCodePoint supplies U+FFFD, whereas Utf16ToUtf8 gives up the
 * whole text at the first unpaired surrogate. AppendUtf16Le builds on Utf8ToUtf16 and writes no
 * byte order mark.
 */
#include "core/Utf16.h"

#include <cstdint>

namespace tarnwick {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[index] and moves index past it; ill-formed input yields
// U+FFFD and consumes one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& index) {
    const auto lead = static_cast<unsigned char>(text[index++]);
    if (lead < 0x80) {
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // Here length counts the bytes after the lead. C0 and C1 are left out because they could only
    // encode values below 0x80, and F5 upwards because they would exceed 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 1, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 2, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        return kReplacement;
    }
    if (index + static_cast<std::size_t>(length) > text.size()) {
        return kReplacement;
    }
    for (int k = 0; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[index + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            return kReplacement;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // The minimum rejects overlong forms: E0 80 AF decodes to 0x2F, which is below 0x800.
    // Surrogates such as ED A0 80 (U+D800) are rejected as well.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return kReplacement;
    }
    index += static_cast<std::size_t>(length);
    return value;
}

// Expects a code point up to 0x10FFFF that is not a surrogate, which Utf16ToUtf8 sees to. U+20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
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

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: a byte yields at most one unit, and four bytes yield at most a pair.
    out.reserve(utf8.size());
    for (std::size_t index = 0; index < utf8.size();) {
        const char32_t value = NextCodePoint(utf8, index);
        if (value >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper ten bits (0x3D) give D83D and its lower
            // ten (0x200) give DE00.
            out += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(value);
        }
    }
    return out;
}

void AppendUtf16Le(std::string& out, std::string_view utf8) {
    for (const char16_t unit : Utf8ToUtf16(utf8)) {
        // Low byte first by arithmetic, whatever the machine's own byte order: U+20AC is written
        // AC 20.
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // Only a starting size, since one unit can take up to three bytes.
    out.reserve(utf16.size());
    for (std::size_t index = 0; index < utf16.size(); ++index) {
        const char16_t unit = utf16[index];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The length test has to come first, as a high surrogate may be the last unit.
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

}  // namespace tarnwick
