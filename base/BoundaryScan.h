#pragma once
// The lines of a message read the way the MIME parser (GMime) splits multiparts, for the
// readers that take a message's structure from its bytes without building the MIME tree
// (the list's attachment mark, the quick import). It keeps the boundaries of the multiparts
// open around the reading position and finds the next boundary line of any of them. It is
// sure only of boundary lines that are exactly "--boundary" or "--boundary--" and of
// boundaries of which none begins another; for anything else it throws UnsureBoundary and
// the caller parses the message in full.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/HeaderBlock.h"

namespace tarnwick {

struct UnsureBoundary {};

// Where a scan stopped: at the end of the text, or at the boundary line of the multipart at
// `level` of the stack (its closing line when `closing`), which begins at `lineStart`.
struct BoundaryStop {
    bool atEnd = true;
    std::size_t level = 0;
    bool closing = false;
    std::size_t lineStart = 0;
    bool crLf = false;      // the boundary line ends with CR LF
    bool lineEnds = false;  // the boundary line ends with a line break (it is not the last)
};

class BoundaryScan {
  public:
    BoundaryScan(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

    std::string_view Text() const { return text_; }
    std::size_t Position() const { return pos_; }
    void MoveTo(std::size_t pos) { pos_ = pos; }

    // Opens a multipart of that boundary inside the open ones; throws UnsureBoundary when it
    // begins one of theirs or one of theirs begins it.
    void Open(std::string_view boundary);
    // Closes the innermost multipart.
    void Close() { markers_.pop_back(); }
    std::size_t Depth() const { return markers_.size(); }

    // Moves past the line at the reading position; false when it is the last line.
    bool SkipLine();

    // Reads lines from the reading position to the first boundary line of an open multipart,
    // leaving the position at its start, or to the end of the text.
    BoundaryStop ScanContent();

    // Whether one of the fields begins like a boundary line of an open multipart: a boundary
    // may hold a ':', so such a line also reads as a header field, and the parser ends the
    // part there instead.
    bool AnyStartsLikeBoundary(const std::vector<HeaderField>& fields) const;

  private:
    std::string_view text_;
    std::size_t pos_;
    std::vector<std::string> markers_;  // "--boundary" of each open multipart, outermost first
};

}  // namespace tarnwick
