/*
 * Makes a uniquely named folder for a test and removes it in the destructor, next to helpers for
 * whole files and the lookup of the corpus. A folder that cannot be created throws, while errors
 * during removal are dropped, because a destructor must not throw.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tarnwick::testing {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests make folders read-only on purpose; give the owner access back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are left out because permissions follows them and would change a folder outside
        // this one.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / name;
    // The name may contain folders, as in "Mail/a.mbox", which needs "Mail" first.
    std::filesystem::create_directories(file.parent_path());
    WriteFileBytes(file, bytes);
    return file;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, not an exception.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path CorpusFolder() {
    // A variable that is set but empty counts as unset; a path given here is returned without a
    // check that it exists.
    if (const char* corpus = std::getenv("TARNWICK_CORPUS"); corpus != nullptr && *corpus) {
        return corpus;
    }
    const std::filesystem::path beside =
        std::filesystem::path(TARNWICK_SOURCE_DIR).parent_path() / "shared" / "corpus";
    std::error_code ignored;
    return std::filesystem::is_directory(beside, ignored) ? beside : std::filesystem::path();
}

}  // namespace tarnwick::testing
