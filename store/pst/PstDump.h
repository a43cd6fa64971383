#pragma once
// A readable view of a PST for people and tests: the folder tree, or every property of the
// store, a folder or a message (with its recipient rows, attachments and embedded messages),
// each as tag, type and value. Read over PstReader; a damaged file throws StoreError.

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace tarnwick::store::pst {

// Prints the folders below the root, one a line, indented by depth, each with its message
// count.
void DumpFolderTree(std::string_view bytes, std::ostream& out);

// Prints the object at `path`: folder names from the root joined by '/'
// ("Top of Personal Folders/Inbox"); a last part "#N" names the Nth message of that folder in
// its contents-table order; "#store" alone names the message store, "/" the root folder.
// Throws StoreError when nothing is there.
void DumpObject(std::string_view bytes, std::string_view path, std::ostream& out);

// Maps `file` and prints its folder tree (empty `path`) or the object at `path`. Throws
// StoreError when the file cannot be opened or read.
void DumpPstFile(const std::filesystem::path& file, std::string_view path, std::ostream& out);

}  // namespace tarnwick::store::pst
