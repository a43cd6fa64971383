/*
 * Turns an attachment's own name into one file name, then makes that name distinct within a
 * folder. SafeAttachmentFileName has to run first, because UniqueAttachmentFileName joins its name
 * to the folder unchanged. The caller's taken set links successive picks and holds them in lower
 * case.
 */
#include "output/AttachmentNames.h"

#include <algorithm>
#include <array>

#include "output/OutputNaming.h"

namespace tarnwick {
namespace {

constexpr std::size_t kMaxNameBytes = 200;

// Only A to Z change, so names that differ in the case of other letters count as different.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

bool IsDeviceName(const std::string& name) {
    static const std::array<const char*, 22> kDevices = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    // Only the part before the first dot counts: "Con.tar.gz" gives "con", a match.
    const std::string stem = Lower(name.substr(0, name.find('.')));
    return std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end();
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    // text[end] is the first byte dropped; while it is a continuation byte, the cut moves back to
    // the start of its character. "abcé" with limit 4 gives "abc".
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}  // namespace

std::string SafeAttachmentFileName(std::string_view name) {
    const std::size_t separator = name.find_last_of("/\\");
    std::string last(separator == std::string_view::npos ? name : name.substr(separator + 1));
    for (char& c : last) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::string_view("<>:\"|?*").find(c) != std::string::npos) {
            c = '_';
        }
    }
    while (!last.empty() && (last.back() == '.' || last.back() == ' '))
        last.pop_back();
    while (!last.empty() && last.front() == ' ')
        last.erase(0, 1);
    if (last.empty() || last.find_first_not_of('.') == std::string::npos) {
        return "attachment";
    }
    if (IsDeviceName(last))
        last = "_" + last;
    if (last.size() > kMaxNameBytes) {
        const std::size_t dot = last.rfind('.');
        // A tail of over 16 bytes, dot included, is not kept as an extension. A 250-byte name
        // ending in ".pdf" keeps up to 196 bytes of stem plus those 4.
        const std::string ext =
            dot != std::string::npos && last.size() - dot <= 16 ? last.substr(dot) : "";
        last = CutUtf8(last.substr(0, last.size() - ext.size()), kMaxNameBytes - ext.size()) + ext;
    }
    return last;
}

std::string UniqueAttachmentFileName(const std::filesystem::path& folder, const std::string& name,
                                     std::set<std::string>& taken) {
    const std::size_t dot = name.rfind('.');
    // A leading dot starts no extension: a second ".profile" becomes ".profile (2)".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string ext = hasExtension ? name.substr(dot) : "";
    std::string pick = name;
    // The set catches earlier picks that differ only in case, PathExists what is already on disk:
    // after "a.pdf", "A.PDF" becomes "A (2).PDF".
    for (int n = 2; taken.count(Lower(pick)) != 0 || PathExists((folder / pick).string()); ++n) {
        pick = stem + " (" + std::to_string(n) + ")" + ext;
    }
    taken.insert(Lower(pick));
    return pick;
}

}  // namespace tarnwick
