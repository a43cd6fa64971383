#include "content/AttachmentMark.h"

#include <strings.h>

#include <string>
#include <vector>

#include "base/BoundaryScan.h"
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

class Walk {
  public:
    // A walk of `text` from `contentStart`, where the top entity's content begins.
    Walk(std::string_view text, std::size_t contentStart) : scan_(text, contentStart) {}

    // Walks the entity whose header block is `headers` and whose content starts at the
    // scan's position. Returns true as soon as a leaf part with a name is seen.
    bool Entity(const HeaderBlock& headers, BoundaryStop& stop) {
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
        stop = scan_.ScanContent();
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

    bool Multipart(std::optional<std::string_view> boundary, BoundaryStop& stop) {
        if (!boundary) {
            stop = scan_.ScanContent();  // all of it is the preface: no parts
            return false;
        }
        if (scan_.Depth() >= kDeepestNesting) {
            throw NotSure{};
        }
        const std::size_t level = scan_.Depth();
        scan_.Open(*boundary);
        stop = scan_.ScanContent();  // the preface
        while (!stop.atEnd && stop.level == level && !stop.closing) {
            if (!scan_.SkipLine()) {
                stop = BoundaryStop{};
                break;
            }
            std::vector<HeaderField> fields;
            const std::optional<HeaderBlock> headers =
                ReadHeaderBlock(scan_.Text(), scan_.Position(), false, &fields);
            if (!headers || scan_.AnyStartsLikeBoundary(fields)) {
                throw NotSure{};
            }
            scan_.MoveTo(headers->contentStart);
            if (Entity(*headers, stop)) {
                return true;
            }
        }
        scan_.Close();
        if (!stop.atEnd && stop.level == level) {  // the closing line; the postface follows
            scan_.SkipLine();
            stop = scan_.ScanContent();
        }
        return false;
    }

    BoundaryScan scan_;
};

}  // namespace

std::optional<bool> LeafPartHasName(std::string_view message, const HeaderBlock& top) {
    Walk walk(message, top.contentStart);
    try {
        BoundaryStop stop;
        return walk.Entity(top, stop);
    } catch (const NotSure&) {
        return std::nullopt;
    } catch (const UnsureBoundary&) {
        return std::nullopt;
    }
}

}  // namespace tarnwick
