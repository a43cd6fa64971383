#pragma once
// Field names, media types and parameter names compare without regard to ASCII case.

#include <strings.h>

#include <string_view>

namespace tarnwick {

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tarnwick
