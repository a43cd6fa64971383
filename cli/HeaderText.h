#pragma once
// Header values as a terminal shows them: a folded value (a line break followed by a space or
// tab, RFC 5322 section 2.2.3) is unfolded into one line by removing the line break, as the
// PST importer reads it too.

#include <string>
#include <string_view>

namespace tarnwick::cli {

std::string UnfoldHeaderValue(std::string_view value);

}  // namespace tarnwick::cli
