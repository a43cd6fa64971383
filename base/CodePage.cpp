/*
 * Converts text between UTF-8 and either one process-wide ANSI code page or a charset the caller
 * names. The setting starts as Windows-1252, which a built-in table converts without iconv;
 * another setting goes through iconv. The ANSI conversions copy the setting under a shared lock
 * and convert after releasing it, so a change made meanwhile affects only later calls. Decoding
 * falls back to the table when no converter can be had, while encoding hands a character the
 * target cannot hold to a callback.
 */
#include "base/CodePage.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <shared_mutex>

#include "base/KeptConverters.h"
#include "base/Unicode.h"

namespace tarnwick {
namespace {

constexpr const char* kDefaultCodePage = "WINDOWS-1252";

// Windows-1252 from 0x80 to 0x9F. The five bytes the code page leaves undefined map to the C1
// control of the same value, as Windows itself converts them, so every byte makes a character.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::shared_mutex settingMutex;
std::string codePage = kDefaultCodePage;
// Guarded by settingMutex and written together with codePage, so that a reader never sees a name
// and a flag that disagree.
bool codePageIsDefault = true;

// Only 0x80 to 0x9F need the table: 0x80 gives entry 0, U+20AC, while 0xE9 is returned unchanged
// as U+00E9.
char32_t Windows1252Char(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
}

// Runs iconv over all of `bytes`; an ill-formed or incomplete sequence becomes U+FFFD and is
// skipped byte by byte. `sawInvalid` tells whether that happened.
bool IconvToUtf8(std::string_view from, std::string_view bytes, std::string& out,
                 bool& sawInvalid) {
    iconv_t cd = KeptConverterToUtf8(from);
    // On this return `out` still holds what the caller put there.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    sawInvalid = false;
    out.clear();
    std::array<char, 16384> buffer;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), static_cast<std::size_t>(outPtr - buffer.data()));
        if (rc == static_cast<std::size_t>(-1)) {
            // The buffer is full, not the input bad: iconv has already moved `in` and `inLeft`
            // past what it converted, so the next round goes on from there.
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ or EINVAL: skip one byte and go on from a clean shift state.
            sawInvalid = true;
            out += "\xEF\xBF\xBD";
            // For UTF-8 input E2 82 41 this gives two U+FFFD, then "A": the good byte after a
            // broken sequence survives.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    // Writes out anything the converter still holds back and returns it to its initial state for
    // the next text.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer.data(), static_cast<std::size_t>(outPtr - buffer.data()));
    return true;
}

}  // namespace

std::string AnsiCodePage() {
    std::shared_lock lock(settingMutex);
    return codePage;
}

bool SetAnsiCodePage(const std::string& iconvName) {
    // Opened only to test the name, before the lock is taken; an unknown name leaves the setting
    // as it was.
    iconv_t cd = iconv_open("UTF-8", iconvName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    iconv_close(cd);
    std::unique_lock lock(settingMutex);
    codePage = iconvName;
    codePageIsDefault = iconvName == kDefaultCodePage;
    return true;
}

std::string AnsiToUtf8(std::string_view bytes) {
    std::string current;
    {
        std::shared_lock lock(settingMutex);
        if (!codePageIsDefault) {
            current = codePage;
        }
    }
    std::string out;
    // An empty `current` stands for the default code page and leads straight to the table.
    if (!current.empty()) {
        bool sawInvalid = false;
        if (IconvToUtf8(current, bytes, out, sawInvalid)) {
            return out;
        }
    }
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char byte : bytes) {
        AppendUtf8(out, Windows1252Char(static_cast<unsigned char>(byte)));
    }
    return out;
}

std::string AnsiByteToUtf8(unsigned char byte) {
    if (byte == 0) {
        return {};
    }
    std::string out = AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(&byte), 1));
    // A lone lead byte of a multi-byte code page makes no character of its own.
    return out == "\xEF\xBF\xBD" ? std::string() : out;
}

std::string Utf8ToAnsi(std::string_view utf8, std::string (*unmappable)(char32_t)) {
    std::string target;
    bool isDefault = true;
    {
        std::shared_lock lock(settingMutex);
        target = codePage;
        isDefault = codePageIsDefault;
    }
    std::string out;
    out.reserve(utf8.size());
    // Without a converter for another code page, each character from 0x80 up goes to `unmappable`.
    iconv_t cd = isDefault ? reinterpret_cast<iconv_t>(-1) : iconv_open(target.c_str(), "UTF-8");
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, i);
        std::string piece;
        if (c < 0x80 || (isDefault && c >= 0xA0 && c <= 0xFF)) {
            piece = static_cast<char>(c);
        } else if (isDefault) {
            for (std::size_t k = 0; k < kWindows1252High.size(); ++k) {
                if (kWindows1252High[k] == c) {
                    // The index gives the byte back: U+2019 is entry 18, so it becomes 0x92.
                    piece = static_cast<char>(0x80 + k);
                }
            }
        } else if (cd != reinterpret_cast<iconv_t>(-1)) {
            std::string one;
            AppendUtf8(one, c);
            char* in = one.data();
            std::size_t inLeft = one.size();
            char buffer[16];
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            // Characters go in one at a time, so a failure costs only that character and leaves
            // `piece` empty.
            if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
                piece.assign(buffer, static_cast<std::size_t>(outPtr - buffer));
            }
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        // Empty means no mapping was found; U+0000 does not land here, as its piece is one zero
        // byte long.
        if (piece.empty()) {
            piece = unmappable != nullptr ? unmappable(c) : std::string("?");
        }
        out += piece;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(cd);
    }
    return out;
}

// The result tells only whether a converter was found: ill-formed input still returns true and is
// reported through `illFormed`, which may be null.
bool CharsetToUtf8(std::string_view charset, std::string_view bytes, std::string& utf8,
                   bool* illFormed) {
    bool sawInvalid = false;
    const bool known = IconvToUtf8(charset, bytes, utf8, sawInvalid);
    if (illFormed != nullptr) {
        *illFormed = sawInvalid;
    }
    return known;
}

}  // namespace tarnwick
