#pragma once
// Fixture access for the content tests.

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/TempDir.h"

namespace tarnwick::testing {

inline std::filesystem::path ContentFixture(std::string_view name) {
    return std::filesystem::path(TARNWICK_SOURCE_DIR) / "tests/data/content" / name;
}

inline std::string ReadContentFixture(std::string_view name) {
    return ReadFileBytes(ContentFixture(name));
}

// Writes LF text with CR LF line ends.
inline std::string CrLf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

}  // namespace tarnwick::testing
