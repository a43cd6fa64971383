#pragma once
// prog.inf: the file beside the launcher that names the two converter builds it can start.
//
//   prog.inf   = first-path "*" second-path [ NUL any-bytes ]
//   first-path = every byte before the first "*"
//   second-path = every byte after it, up to the end of the file or the first NUL
//
// Nothing is trimmed: blanks and line breaks belong to the path they stand beside, and further
// "*" belong to the second path. The text is cut at its first NUL before the "*" is looked for,
// so a NUL ahead of every "*" leaves a file without a separator.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::launcher {

inline constexpr std::string_view kProgInfName = "prog.inf";

struct ProgInfPaths {
    std::string first;   // the build for 32-bit Outlook
    std::string second;  // the build for 64-bit Outlook
};

// The two paths of a prog.inf's bytes; nullopt when the text holds no "*".
std::optional<ProgInfPaths> ParseProgInf(std::string_view bytes);

enum class ProgInfStatus { kRead, kUnreadable, kNoSeparator };

struct ProgInfResult {
    ProgInfStatus status = ProgInfStatus::kUnreadable;
    ProgInfPaths paths;  // set when status is kRead
};

// Reads and parses `file`.
ProgInfResult ReadProgInf(const std::filesystem::path& file);

}  // namespace tarnwick::launcher
