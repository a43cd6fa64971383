#include "base/HeaderBlock.h"

#include "base/IgnoringCase.h"

namespace tarnwick {
namespace {

constexpr std::string_view kNames[kHeaderNames] = {"To",   "From",         "Subject",
                                                   "Date", "Content-Type", "Content-Disposition"};

std::optional<HeaderName> KnownName(std::string_view name) {
    for (std::size_t i = 0; i < kHeaderNames; ++i) {
        if (EqualsIgnoringCase(name, kNames[i])) {
            return static_cast<HeaderName>(i);
        }
    }
    return std::nullopt;
}

// The parser takes a field name up to the colon and refuses one with a blank or a control
// byte; bytes past ASCII are left out here rather than guessed at.
bool IsPlainFieldName(std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            return false;
        }
    }
    return !name.empty();
}

// The raw value (from after the colon to the end of the field's last line break) the way
// MimeMessage hands it out: leading blanks and the final line break dropped.
std::string_view ShownValue(std::string_view raw) {
    while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) {
        raw.remove_prefix(1);
    }
    if (raw.ends_with("\r\n")) {
        raw.remove_suffix(2);
    } else if (raw.ends_with('\n')) {
        raw.remove_suffix(1);
    }
    return raw;
}

}  // namespace

std::optional<HeaderBlock> ReadHeaderBlock(std::string_view text, std::size_t begin,
                                           bool messageTop, std::vector<HeaderField>* fields) {
    HeaderBlock block;
    std::optional<HeaderName> field;  // the field being read, when it is one of ours
    bool inField = false;             // a field is open: a continuation line belongs to it
    std::size_t nameStart = 0;
    std::size_t valueStart = 0;
    auto closeField = [&](std::size_t end) {
        if (inField && field) {
            const auto i = static_cast<std::size_t>(*field);
            if (block.count[i]++ == 0) {
                block.first[i] = ShownValue(text.substr(valueStart, end - valueStart));
            }
        }
        if (inField && fields != nullptr) {
            fields->push_back({text.substr(nameStart, valueStart - 1 - nameStart),
                               ShownValue(text.substr(valueStart, end - valueStart)),
                               text.substr(nameStart, end - nameStart)});
        }
        inField = false;
        field.reset();
    };
    bool firstLine = true;
    bool afterFromLine = false;
    for (std::size_t pos = begin;;) {
        const std::size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) {
            return std::nullopt;  // no empty line: the block runs to the end of the text
        }
        std::string_view line = text.substr(pos, lf - pos);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.find('\r') != std::string_view::npos ||
            line.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        if (line.empty()) {
            closeField(pos);
            block.contentStart = lf + 1;
            return block;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            if (!inField || afterFromLine) {
                return std::nullopt;
            }
        } else {
            closeField(pos);
            afterFromLine = false;
            if (firstLine && messageTop && line.starts_with("From ")) {
                afterFromLine = true;  // the parser passes over it
            } else {
                const std::size_t colon = line.find(':');
                if (colon == std::string_view::npos || !IsPlainFieldName(line.substr(0, colon))) {
                    return std::nullopt;
                }
                field = KnownName(line.substr(0, colon));
                inField = true;
                nameStart = pos;
                valueStart = pos + colon + 1;
            }
        }
        firstLine = false;
        pos = lf + 1;
    }
}

}  // namespace tarnwick
