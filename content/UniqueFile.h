#pragma once
// Unique temporary files in the working folder: "Tmp" + hex digits + the extension, created
// exclusively so that no two users of the folder ever share a name.

#include <filesystem>
#include <string_view>

#include "base/Result.h"

namespace tarnwick {

// Creates an empty file (mode 0600) and returns its path.
Result<std::filesystem::path> CreateUniqueFile(const std::filesystem::path& folder,
                                               std::string_view extension);

}  // namespace tarnwick
