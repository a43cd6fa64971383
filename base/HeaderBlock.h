#pragma once
// A careful reader of one header block of a message or of a MIME part, for the callers that
// need a few fields without building the MIME tree. It reads only blocks whose every line is
// unambiguous, and reads them the way the MIME parser (GMime) does; for anything else it says
// it is not sure, and the caller parses the message in full.
//
// A block it reads: lines ending in LF or CR LF, no zero byte and no CR outside a CR LF pair;
// each line is a field "Name:value" (a name of printable ASCII without ':'), or a continuation
// (starting with a space or a tab) of the field before it; it ends at the first empty line.
// A message's block may start with an mbox "From " line (not followed by a continuation).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnwick {

// The fields the list and the attachment mark look at.
enum class HeaderName { To, From, Subject, Date, ContentType, ContentDisposition };
inline constexpr std::size_t kHeaderNames = 6;

struct HeaderBlock {
    // The value of the first field of each name, as MimeMessage gives it: from after the colon
    // and its leading blanks to the end of the field, a folded value keeping its inner line
    // breaks, without the final line break.
    std::array<std::optional<std::string_view>, kHeaderNames> first;
    // How many fields of each name the block has.
    std::array<unsigned, kHeaderNames> count{};
    // Where the content begins: just after the empty line.
    std::size_t contentStart = 0;

    const std::optional<std::string_view>& Value(HeaderName name) const {
        return first[static_cast<std::size_t>(name)];
    }
    unsigned Count(HeaderName name) const { return count[static_cast<std::size_t>(name)]; }
};

// One field of a block: its name as written, its value in the form of HeaderBlock::first, and
// the whole field as it stands (name, colon, value, every line break of it).
struct HeaderField {
    std::string_view name;
    std::string_view value;
    std::string_view whole;
};

// Reads the block that starts at `text[begin]`; `messageTop` allows the mbox "From " line
// first. None when the block is not one this reader is sure of. With `fields`, every field of
// the block is added to it in order (the mbox line is no field).
std::optional<HeaderBlock> ReadHeaderBlock(std::string_view text, std::size_t begin,
                                           bool messageTop,
                                           std::vector<HeaderField>* fields = nullptr);

}  // namespace tarnwick
