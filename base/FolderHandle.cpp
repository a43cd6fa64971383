/*
 * Holds a directory descriptor and resolves child names against it with the *at system calls, so a
 * full path is walked only in Open. Both ways of making a child run mkdirat and then OpenChild,
 * which does the no-follow open and explains a refusal. The stored path only feeds messages and
 * child paths; the descriptor decides where a folder is made.
 */
#include "base/FolderHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tarnwick {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::string Reason(int error) {
    return std::strerror(error);
}

}  // namespace

FolderHandle::~FolderHandle() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

// The source is left with -1, so its destructor closes nothing, and its unnamed-file answer goes
// back to Untried.
FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      unnamedFiles_(other.unnamedFiles_.exchange(UnnamedFiles::Untried)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
        unnamedFiles_ = other.unnamedFiles_.exchange(UnnamedFiles::Untried);
    }
    return *this;
}

Result<FolderHandle> FolderHandle::Open(const std::filesystem::path& path, int* errorNumber) {
    const int descriptor = ::open(path.c_str(), kFolderFlags);
    if (descriptor < 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        if (errorNumber != nullptr) {
            *errorNumber = error;
        }
        return Error{"cannot open the folder " + path.string() + ": " + Reason(error)};
    }
    return FolderHandle(descriptor, path);
}

Result<FolderHandle> FolderHandle::OpenChild(const std::string& name) const {
    const std::filesystem::path path = path_ / name;
    // O_NOFOLLOW guards only the last component, so `name` must not contain a slash.
    const int descriptor = ::openat(descriptor_, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (descriptor >= 0) {
        return FolderHandle(descriptor, path);
    }
    const int error = errno;
    struct stat info {};
    // The open has already failed; this look at the entry itself only picks the message, so a
    // change in between affects just the wording.
    if (::fstatat(descriptor_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) {
            return Error{"cannot use the folder " + path.string() +
                         ": it is a symbolic link, and nothing is written through one"};
        }
        if (!S_ISDIR(info.st_mode)) {
            return Error{"cannot create the folder " + path.string() +
                         ": a file of that name is in the way"};
        }
    }
    return Error{"cannot open the folder " + path.string() + ": " + Reason(error)};
}

Result<FolderHandle> FolderHandle::OpenOrCreateChild(const std::string& name) const {
    // EEXIST passes for a file or a link too; OpenChild then refuses those.
    if (::mkdirat(descriptor_, name.c_str(), 0777) != 0 && errno != EEXIST) {
        return Error{"cannot create the folder " + (path_ / name).string() + ": " + Reason(errno)};
    }
    return OpenChild(name);
}

Result<FolderHandle> FolderHandle::CreateChild(const std::string& name, bool* alreadyThere) const {
    // Cleared up front, so it stays false when mkdirat fails for another reason or the later open
    // fails.
    if (alreadyThere != nullptr) {
        *alreadyThere = false;
    }
    if (::mkdirat(descriptor_, name.c_str(), 0777) != 0) {
        const int error = errno;
        if (error == EEXIST && alreadyThere != nullptr) {
            *alreadyThere = true;
        }
        return Error{"cannot create the folder " + (path_ / name).string() + ": " + Reason(error)};
    }
    // Made just now by us; opened without following, in case it was swapped in the meantime.
    return OpenChild(name);
}

}  // namespace tarnwick
