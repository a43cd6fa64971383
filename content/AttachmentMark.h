#pragma once
// The list's attachment mark without building the MIME tree: whether some leaf part of the
// message has a name or a filename (MimePart::IsAttachment), found by walking the message's
// multipart structure the way the MIME parser (GMime) splits it. The walk reads only what it
// is sure of: plain header blocks (HeaderBlock.h), plain Content-Type and Content-Disposition
// values (StrictMediaValue.h), boundary lines that are exactly "--boundary" or
// "--boundary--", boundaries of nested multiparts of which none begins another. An attached
// message, a digest, a line that starts like a boundary but is not exactly one (in a part's
// header block too, where a boundary holding a ':' reads as a field), a deep nesting: not
// sure, and the caller parses the message in full.

#include <optional>
#include <string_view>

#include "base/HeaderBlock.h"

namespace tarnwick {

// `message` is the text the parser would be given, `top` its own header block. None when the
// walk is not sure of the answer.
std::optional<bool> LeafPartHasName(std::string_view message, const HeaderBlock& top);

}  // namespace tarnwick
