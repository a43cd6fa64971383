#pragma once
// The working folder that holds every temporary file of the program (extracted messages,
// preview pages, scratch stores), and the operation that empties a folder.

#include <filesystem>

#include "base/Result.h"

namespace tarnwick {

inline constexpr const char* kWorkFolderName = "VeltraneTarnboxCon";

// <base>/VeltraneTarnboxCon/, created when missing; base is `chosenTempPath`, or the system's
// temporary folder when that is empty. The folder must be private to the user: a directory
// owned by us with no access for others and not a symbolic link. Anything else in its place is
// refused (another local user could otherwise have us write into, or clear, a folder of
// theirs) and the error says why.
Result<std::filesystem::path> TempWorkFolder(const std::filesystem::path& chosenTempPath);

// Removes everything inside `folder` and keeps the folder. Sub-folders are cleared and removed;
// a symbolic link is removed itself, never what it points to. Failures are skipped.
void ClearFolder(const std::filesystem::path& folder);

// The system's temporary folder: $TMPDIR when set, else /tmp.
std::filesystem::path SystemTempFolder();

}  // namespace tarnwick
