#include "content/AttachmentMark.h"

#include <strings.h>

#include <string>
#include <vector>

#include "base/IgnoringCase.h"
#include "base/StrictMediaValue.h"

namespace tarnwick {
namespace {

constexpr std::size_t kDeepestNesting = 16;

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (strncasecmp(text.data() + i, word.data(), word.size()) == 0) {
            return true;
        }
    }
    return false;
}

// Raised by the walk when it is not sure; caught at the top.
struct NotSure {};

// Where the scan of a part's content stopped: at the end of the message, or at the boundary
// line of the multipart at `level` of the stack (its closing line when `closing`).
struct Stop {
    bool atEnd = true;
    std::size_t level = 0;
    bool closing = false;
};

class Walk {
  public:
    // A walk of `text` from `contentStart`, where the top entity's content begins.
    Walk(std::string_view text, std::size_t contentStart) : text_(text), pos_(contentStart) {}

    // Walks the entity whose header block is `headers` and whose content starts at `pos_`.
    // Returns true as soon as a leaf part with a name is seen.
    bool Entity(const HeaderBlock& headers, Stop& stop) {
        if (headers.Count(HeaderName::ContentType) > 1 ||
            headers.Count(HeaderName::ContentDisposition) > 1) {
            throw NotSure{};
        }
        const auto& contentType = headers.Value(HeaderName::ContentType);
        std::string_view type = "text";
        std::string_view subtype = "plain";
        if (contentType) {
            const std::optional<StrictMediaValue> mediaType = ReadStrictMediaType(*contentType);
            if (!mediaType) {
                throw NotSure{};
            }
            type = mediaType->type;
            subtype = mediaType->subtype;
        }
        if (EqualsIgnoringCase(type, "multipart")) {
            if (EqualsIgnoringCase(subtype, "digest")) {
                throw NotSure{};  // its parts are messages unless they say otherwise
            }
            const std::optional<StrictMediaValue> full = ReadStrictMediaValue(*contentType, true);
            if (!full) {
                throw NotSure{};
            }
            return Multipart(full->Parameter("boundary"), stop);
        }
        if (EqualsIgnoringCase(type, "message")) {
            throw NotSure{};  // an attached message is parsed with its own structure
        }
        if (HasParameter(contentType, "name", true) ||
            HasParameter(headers.Value(HeaderName::ContentDisposition), "filename", false)) {
            return true;
        }
        stop = ScanContent();
        return false;
    }

  private:
    // Whether the field's value has that parameter; a value that does not even contain the
    // letters "name" has neither "name" nor "filename". Values are never empty.
    static bool HasParameter(const std::optional<std::string_view>& field, std::string_view name,
                             bool withSubtype) {
        if (!field || !ContainsIgnoringCase(*field, "name")) {
            return false;
        }
        const std::optional<StrictMediaValue> value = ReadStrictMediaValue(*field, withSubtype);
        if (!value) {
            throw NotSure{};
        }
        return value->Parameter(name).has_value();
    }

    bool Multipart(std::optional<std::string_view> boundary, Stop& stop) {
        if (!boundary) {
            stop = ScanContent();  // all of it is the preface: no parts
            return false;
        }
        const std::string marker = "--" + std::string(*boundary);
        for (const std::string& outer : stack_) {
            if (outer.starts_with(marker) || marker.starts_with(outer)) {
                throw NotSure{};
            }
        }
        if (stack_.size() >= kDeepestNesting) {
            throw NotSure{};
        }
        const std::size_t level = stack_.size();
        stack_.push_back(marker);
        stop = ScanContent();  // the preface
        while (!stop.atEnd && stop.level == level && !stop.closing) {
            if (!SkipLine()) {
                stop = Stop{};
                break;
            }
            const std::optional<HeaderBlock> headers = ReadHeaderBlock(text_, pos_, false);
            if (!headers) {
                throw NotSure{};
            }
            pos_ = headers->contentStart;
            if (Entity(*headers, stop)) {
                return true;
            }
        }
        stack_.pop_back();
        if (!stop.atEnd && stop.level == level) {  // the closing line; the postface follows
            SkipLine();
            stop = ScanContent();
        }
        return false;
    }

    // Moves past the line at `pos_`; false when it is the last line.
    bool SkipLine() {
        const std::size_t lf = text_.find('\n', pos_);
        pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
        return lf != std::string_view::npos;
    }

    // Reads lines from `pos_` to the first boundary line of a multipart on the stack, leaving
    // `pos_` at its start, or to the end of the text.
    Stop ScanContent() {
        if (stack_.empty()) {
            pos_ = text_.size();
            return Stop{};
        }
        while (pos_ < text_.size()) {
            if (text_.compare(pos_, 2, "--") == 0) {
                if (const std::optional<Stop> stop = BoundaryAt(pos_)) {
                    return *stop;
                }
            }
            const std::size_t lf = text_.find('\n', pos_);
            if (lf == std::string_view::npos) {
                break;
            }
            pos_ = lf + 1;
        }
        pos_ = text_.size();
        return Stop{};
    }

    // The line at `at` as a boundary line of the stack, none when it is no such line. A line
    // that starts with a boundary but goes on with anything else than "--" is left to the
    // parser (it accepts trailing blanks; what else, this walk does not guess).
    std::optional<Stop> BoundaryAt(std::size_t at) const {
        const std::size_t lf = text_.find('\n', at);
        std::string_view line =
            text_.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        for (std::size_t level = 0; level < stack_.size(); ++level) {
            const std::string& marker = stack_[level];
            if (!line.starts_with(marker)) {
                continue;
            }
            const std::string_view rest = line.substr(marker.size());
            if (rest.empty() || rest == "--") {
                return Stop{false, level, !rest.empty()};
            }
            throw NotSure{};
        }
        return std::nullopt;
    }

    std::string_view text_;
    std::size_t pos_;
    std::vector<std::string> stack_;  // "--boundary" of each open multipart, outermost first
};

}  // namespace

std::optional<bool> LeafPartHasName(std::string_view message, const HeaderBlock& top) {
    Walk walk(message, top.contentStart);
    try {
        Stop stop;
        return walk.Entity(top, stop);
    } catch (const NotSure&) {
        return std::nullopt;
    }
}

}  // namespace tarnwick
