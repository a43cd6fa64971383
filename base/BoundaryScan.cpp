#include "base/BoundaryScan.h"

#include <optional>

namespace tarnwick {
namespace {

// The line at `at` as a boundary line of `markers`, none when it is no such line; throws for a
// line that starts with a boundary but goes on with anything else than "--" (the parser
// accepts trailing blanks; what else, this reader does not guess).
std::optional<BoundaryStop> BoundaryAt(std::string_view text, std::size_t at,
                                       const std::vector<std::string>& markers) {
    const std::size_t lf = text.find('\n', at);
    std::string_view line =
        text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    const bool crLf = line.ends_with('\r');
    if (crLf) {
        line.remove_suffix(1);
    }
    for (std::size_t level = 0; level < markers.size(); ++level) {
        const std::string& marker = markers[level];
        if (!line.starts_with(marker)) {
            continue;
        }
        const std::string_view rest = line.substr(marker.size());
        if (rest.empty() || rest == "--") {
            return BoundaryStop{false, level, !rest.empty(),
                                at,    crLf,  lf != std::string_view::npos};
        }
        throw UnsureBoundary{};
    }
    return std::nullopt;
}

}  // namespace

void BoundaryScan::Open(std::string_view boundary) {
    const std::string marker = "--" + std::string(boundary);
    for (const std::string& outer : markers_) {
        if (outer.starts_with(marker) || marker.starts_with(outer)) {
            throw UnsureBoundary{};
        }
    }
    markers_.push_back(marker);
}

bool BoundaryScan::SkipLine() {
    const std::size_t lf = text_.find('\n', pos_);
    pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
    return lf != std::string_view::npos;
}

BoundaryStop BoundaryScan::ScanContent() {
    if (markers_.empty()) {
        pos_ = text_.size();
        return BoundaryStop{};
    }
    while (pos_ < text_.size()) {
        if (text_.compare(pos_, 2, "--") == 0) {
            if (const std::optional<BoundaryStop> stop = BoundaryAt(text_, pos_, markers_)) {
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
    return BoundaryStop{};
}

bool BoundaryScan::AnyStartsLikeBoundary(const std::vector<HeaderField>& fields) const {
    for (const HeaderField& field : fields) {
        for (const std::string& marker : markers_) {
            if (field.whole.starts_with(marker)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace tarnwick
