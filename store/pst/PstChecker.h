#pragma once
// Structural checker of PST files: the invariants real readers and Outlook's own repair tool
// check (CRCs over the stored bytes, signatures, trailer ids, reference counts, key order and
// parent keys, allocation maps against what is in use, map page placement, id counters, data
// tree fullness, heap page maps, table layouts, folder counts and row coherence).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::store::pst {

// One line per problem; empty when the file is sound.
std::vector<std::string> CheckPst(std::string_view bytes);
// Maps the file and checks it; a file that cannot be opened is one problem.
std::vector<std::string> CheckPstFile(const std::filesystem::path& path);

}  // namespace tarnwick::store::pst
