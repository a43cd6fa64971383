#include "cli/PrivateWorkFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "core/WorkFolder.h"

namespace tarnwick::cli {
namespace {

constexpr const char* kPrefix = "tarnwick-";
constexpr const char* kLockName = ".tarnwick-lock";

}  // namespace

Result<PrivateWorkFolder> PrivateWorkFolder::Create(const std::filesystem::path& base) {
    std::string pattern = (base / (std::string(kPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return Error{std::strerror(errno)};
    }
    const std::filesystem::path path = pattern;
    // The lock file is made and locked under another name and only then named as the lock:
    // another run's clean-up that found it unlocked, even for a moment, would take this live
    // folder for one a killed run left.
    const std::filesystem::path unnamed = path / (std::string(kLockName) + ".new");
    int lock = ::open(unnamed.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock >= 0 && (::flock(lock, LOCK_EX) != 0 ||
                      ::rename(unnamed.c_str(), (path / kLockName).c_str()) != 0)) {
        ::close(lock);  // a folder without a lock file is left alone by every clean-up
        lock = -1;
    }
    // Held until the run ends; the lock dies with the process.
    return PrivateWorkFolder(path, lock);
}

PrivateWorkFolder::PrivateWorkFolder(PrivateWorkFolder&& other) noexcept
    : path_(std::move(other.path_)), lock_(std::exchange(other.lock_, -1)) {
    other.path_.clear();
}

PrivateWorkFolder& PrivateWorkFolder::operator=(PrivateWorkFolder&& other) noexcept {
    if (this != &other) {
        Remove();
        path_ = std::exchange(other.path_, {});
        lock_ = std::exchange(other.lock_, -1);
    }
    return *this;
}

PrivateWorkFolder::~PrivateWorkFolder() {
    Remove();
}

void PrivateWorkFolder::Remove() {
    if (!path_.empty()) {
        ClearFolder(path_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        path_.clear();
    }
    if (lock_ >= 0) {
        ::close(lock_);
        lock_ = -1;
    }
}

void RemoveStalePrivateWorkFolders(const std::filesystem::path& base) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(base, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() != std::string(kPrefix).size() + 6 || !name.starts_with(kPrefix)) {
            continue;
        }
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        const int lock =
            ::open((entry->path() / kLockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0) {
            continue;
        }
        const bool nobodyHoldsIt = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
        if (nobodyHoldsIt) {
            ClearFolder(entry->path());
            std::error_code ignored;
            std::filesystem::remove(entry->path(), ignored);
        }
        ::close(lock);
    }
}

}  // namespace tarnwick::cli
