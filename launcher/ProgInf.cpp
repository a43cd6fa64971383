/*
 * Loads the file as raw bytes and splits it at the first "*" into two paths, with a status that
 * tells a missing separator from a file that was read properly.
 */
#include "launcher/ProgInf.h"

#include <fstream>
#include <iterator>

namespace tarnwick::launcher {

std::optional<ProgInfPaths> ParseProgInf(std::string_view bytes) {
    // Text ends at the first NUL; without one, find gives npos and substr keeps everything.
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    const std::size_t star = text.find('*');
    if (star == std::string_view::npos) {
        return std::nullopt;
    }
    return ProgInfPaths{std::string(text.substr(0, star)), std::string(text.substr(star + 1))};
}

ProgInfResult ReadProgInf(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        return {};
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<ProgInfPaths> paths = ParseProgInf(bytes);
    if (!paths) {
        return {ProgInfStatus::kNoSeparator, {}};
    }
    return {ProgInfStatus::kRead, std::move(*paths)};
}

}  // namespace tarnwick::launcher
