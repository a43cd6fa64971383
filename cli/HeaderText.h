#pragma once
// Header values as a terminal shows them: a folded value (a line break followed by spaces or
// tabs, RFC 5322 section 2.2.3) is unfolded into one line, the break and the indentation
// becoming a single space.

#include <string>
#include <string_view>

namespace tarnwick::cli {

std::string UnfoldHeaderValue(std::string_view value);

}  // namespace tarnwick::cli
