/*
 * Supplies the working folder and empties it. TempWorkFolder creates the folder or accepts an
 * existing one after checking its kind, owner and mode; ClearFolder then removes what is inside
 * but keeps the folder. Problems in the first are returned as an Error, while entries that cannot
 * be removed are passed over silently.
 */
#include "core/WorkFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tarnwick {
namespace {

// Empties the directory open at `directory` (the descriptor is consumed). Every entry is
// looked at without following links, and sub-directories are opened relative to their parent
// with O_NOFOLLOW, so a link planted anywhere in the tree cannot redirect the removal.
void ClearDirectory(int directory) {
    // On success the listing owns the descriptor and closedir closes it, so the number stays
    // usable for the calls in the loop. On failure it still has to be closed by hand.
    DIR* listing = ::fdopendir(directory);
    if (listing == nullptr) {
        ::close(directory);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // A directory can only be removed once it is empty, so its contents go first. If it
            // cannot be opened the removal is tried anyway and works only on an empty one. Each
            // level of nesting keeps one more descriptor open.
            const int child =
                ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                ClearDirectory(child);
            }
            ::unlinkat(directory, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(directory, name.c_str(), 0);
        }
    }
    ::closedir(listing);
}

}  // namespace

std::filesystem::path SystemTempFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    if (tmpdir != nullptr && *tmpdir != '\0') {
        return tmpdir;
    }
    return "/tmp";
}

Result<std::filesystem::path> TempWorkFolder(const std::filesystem::path& chosenTempPath) {
    std::filesystem::path base = chosenTempPath.empty() ? SystemTempFolder() : chosenTempPath;
    const std::filesystem::path folder = base / kWorkFolderName;

    // Makes the last level only, so the base must exist already. A name already taken is no error
    // here, which is why the checks below are needed.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return Error{"Cannot create the working folder " + folder.string() + ": " +
                     std::strerror(errno)};
    }
    struct stat info {};
    // Uses lstat because stat would follow a link and describe its target, hiding the link from
    // the next test.
    if (::lstat(folder.c_str(), &info) != 0) {
        return Error{"Cannot use the working folder " + folder.string() + ": " +
                     std::strerror(errno)};
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        return Error{"The working folder " + folder.string() +
                     " is not a folder of its own (a link or a file is in its place); "
                     "remove it or choose another temporary folder."};
    }
    if (info.st_uid != ::geteuid()) {
        return Error{"The working folder " + folder.string() +
                     " belongs to another user; remove it or choose another temporary folder."};
    }
    // The mask covers the group and other bits: 0700 leaves 0 and passes, 0755 leaves 055 and is
    // refused.
    if ((info.st_mode & 077) != 0) {
        return Error{"The working folder " + folder.string() +
                     " can be reached by other users; remove it or choose another temporary "
                     "folder."};
    }
    // Joining an empty name adds the trailing slash.
    return folder / "";
}

void ClearFolder(const std::filesystem::path& folder) {
    // Without its trailing slash, so that O_NOFOLLOW applies to the folder itself.
    std::string path = folder.string();
    // The size test keeps "/" from shrinking to an empty path.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const int directory = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory >= 0) {
        ClearDirectory(directory);
    }
}

}  // namespace tarnwick
