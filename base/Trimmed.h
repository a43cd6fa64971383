#pragma once
// Header values and list items come with the blanks and line ends of their folding around them.

#include <string>
#include <string_view>

namespace tarnwick {

// `text` without the spaces, tabs, CRs and LFs at either end.
inline std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace tarnwick
