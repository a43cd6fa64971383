#include "ui/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarnwick::ui {

std::filesystem::path GuardFolder() {
    const char* folder = std::getenv("TARNWICK_LOCK_DIR");
    return folder != nullptr && *folder != '\0' ? std::filesystem::path(folder)
                                                : std::filesystem::path("/tmp");
}

SingleInstanceGuard::SingleInstanceGuard(std::filesystem::path folder)
    : path_(std::move(folder) / (std::string(kGuardName) + ".lock")) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

SingleInstanceGuard::Outcome SingleInstanceGuard::Acquire() {
    if (descriptor_ < 0) {
        // The file lives in a folder others can write to: never follow a link planted there,
        // never truncate, and hold only a lock on it; its contents mean nothing.
        descriptor_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor_ < 0) {
            error_ = path_.string() + ": " + std::strerror(errno);
            return Outcome::Unusable;
        }
        // Every user's converter must be able to open the file to test the lock.
        struct stat info {};
        if (::fstat(descriptor_, &info) == 0 && info.st_uid == ::geteuid()) {
            ::fchmod(descriptor_, 0666);
        }
    }
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
        return Outcome::First;
    }
    if (errno == EWOULDBLOCK) {
        return Outcome::AnotherRuns;
    }
    error_ = path_.string() + ": " + std::strerror(errno);
    return Outcome::Unusable;
}

}  // namespace tarnwick::ui
