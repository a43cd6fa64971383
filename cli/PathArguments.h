#pragma once
// Mailbox paths from the command line, made absolute before they are scanned. Output folders
// are named after the part of the source path after its last separator and, with the folder
// hierarchy, after the folders of an absolute path; a snapshot must name files that are found
// again from any working directory. Relative paths would give neither.

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::cli {

inline std::vector<std::string> AbsolutePaths(const std::vector<std::string>& files) {
    std::vector<std::string> absolute;
    for (const std::string& file : files) {
        std::error_code error;
        const std::filesystem::path made = std::filesystem::absolute(file, error);
        absolute.push_back(error ? file : made.lexically_normal().string());
    }
    return absolute;
}

}  // namespace tarnwick::cli
