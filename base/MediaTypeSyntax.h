#pragma once
// The syntax of a Content-Type value's media type (RFC 2045 section 5.1).

#include <string_view>

namespace tarnwick {

// True when `value` begins with a well-formed "type/subtype": two tokens around a slash, with
// blanks, folds and comments allowed around each. What follows (the parameters) is not judged.
// RFC 2045 section 5.2 reads a value that fails this ("text", "text/", "/plain", a quoted
// type) as "text/plain; charset=us-ascii".
bool IsWellFormedMediaType(std::string_view value);

}  // namespace tarnwick
