/*
 * Writes a file under a temporary name in the target's folder and renames it over the target at
 * the end, so that a reader of the target finds either the old content or the complete new one.
 * The order is Create, then Write as often as needed, then Commit; a failure or destruction before
 * the rename removes the temporary file. The target is reached by path or through a duplicated
 * folder descriptor, and a non-negative folder_ tells the later steps which. A separate cleanup
 * removes what ended processes left in a folder.
 */
#include "core/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

namespace tarnwick {
namespace {

std::mutex faultMutex;
std::function<int(const std::filesystem::path&, std::uint64_t)> faultHook;

// The hook runs with the mutex held, so it must not call SetWriteFaultForTesting itself. Zero
// means no fault; another value is treated as an errno value.
int InjectedFault(const std::filesystem::path& target, std::uint64_t written) {
    std::lock_guard<std::mutex> lock(faultMutex);
    return faultHook ? faultHook(target, written) : 0;
}

// The file-creation mask, read once without changing it (umask() can only be read by setting
// it, which would race with files other threads create meanwhile).
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Umask:", 0) == 0) {
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            }
        }
        return static_cast<mode_t>(022);
    }();
    return mask;
}

}  // namespace

void SetWriteFaultForTesting(
    std::function<int(const std::filesystem::path& target, std::uint64_t written)> hook) {
    std::lock_guard<std::mutex> lock(faultMutex);
    faultHook = std::move(hook);
}

AtomicFile::~AtomicFile() {
    // Comes before the close because removing the temporary file may still need folder_.
    Abandon();
    if (folder_ >= 0) {
        ::close(folder_);
    }
}

void AtomicFile::Reset() {
    Abandon();
    if (folder_ >= 0) {
        ::close(folder_);
        folder_ = -1;
    }
    name_.clear();
    written_ = 0;
    error_.clear();
}

// Takes the error number as an argument because building the message could change errno; callers
// save it first.
bool AtomicFile::Fail(const std::string& what, int error) {
    error_ = what + ": " + std::strerror(error);
    Abandon();
    return false;
}

bool AtomicFile::Create(const std::filesystem::path& target) {
    Reset();
    target_ = target;
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // The temporary file sits beside the target because a rename cannot cross file systems.
    // mkostemp replaces the six X in place, so pattern holds the real name afterwards.
    std::string pattern =
        (folder / ("." + target.filename().string() + ".tarnwick-XXXXXX")).string();
    descriptor_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor_ < 0) {
        const int error = errno;
        return Fail("cannot create a file in " + folder.string(), error);
    }
    temporary_ = pattern;
    // mkostemp makes the file private (0600); the output is the user's ordinary file.
    ::fchmod(descriptor_, 0666 & ~ProcessUmask());
    return true;
}

std::string TemporaryNameFor(const std::string& name, long process, unsigned number) {
    return "." + name + ".tarnwick-" + std::to_string(process) + "-" + std::to_string(number);
}

// Removes a file when its name has the form TemporaryNameFor builds, it is a regular file and its
// process is gone. For ".a.txt.tarnwick-4711-3" the rest is "4711-3", so process 4711 is looked
// up. Names made by mkostemp have no second dash and are left alone.
void RemoveStaleTemporaryFiles(const FolderHandle& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder.Path(), error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const std::size_t mark = name.rfind(".tarnwick-");
        if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) {
            continue;
        }
        const std::string rest = name.substr(mark + 10);
        const std::size_t dash = rest.find('-');
        const auto digits = [](const std::string& text) {
            return !text.empty() && text.size() < 20 &&
                   text.find_first_not_of("0123456789") == std::string::npos;
        };
        if (dash == std::string::npos || !digits(rest.substr(0, dash)) ||
            !digits(rest.substr(dash + 1))) {
            continue;
        }
        const long process = std::stol(rest.substr(0, dash));
        struct stat info {};
        // Signal 0 delivers nothing and just asks whether the process exists. ESRCH says it does
        // not, while EPERM means it runs under another user, so its file stays. The errno test
        // must directly follow kill, or it would read another call's error.
        if (process <= 0 || process == ::getpid() ||
            ::fstatat(folder.Descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || ::kill(static_cast<pid_t>(process), 0) == 0 ||
            errno != ESRCH) {
            continue;
        }
        ::unlinkat(folder.Descriptor(), name.c_str(), 0);
    }
}

bool AtomicFile::Create(const FolderHandle& folder, const std::string& name) {
    Reset();
    target_ = folder.Path() / name;
    // An own duplicate keeps the folder reachable for the rename or removal even after the
    // caller's handle is closed.
    folder_ = ::fcntl(folder.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (folder_ < 0) {
        const int error = errno;
        return Fail("cannot create a file in " + folder.Path().string(), error);
    }
    name_ = name;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process number in the name lets a later run tell a file a killed run left.
        const std::string temporary = TemporaryNameFor(name, ::getpid(), counter++);
        // The mode is the user's ordinary one (the umask applies); O_NOFOLLOW and O_EXCL keep
        // a link planted under the temporary name from being written through.
        descriptor_ = ::openat(folder_, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor_ >= 0) {
            temporary_ = temporary;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    // After a hundred taken names this is EEXIST; otherwise it is the error that ended the loop.
    const int error = errno;
    return Fail("cannot create a file in " + folder.Path().string(), error);
}

bool AtomicFile::Write(std::string_view bytes) {
    if (descriptor_ < 0) {
        error_ = "the file is not open";
        return false;
    }
    if (const int fault = InjectedFault(target_, written_); fault != 0) {
        return Fail("cannot write " + target_.string(), fault);
    }
    // write may take fewer bytes than offered: if 4096 of 10000 are accepted, the next round
    // offers the remaining 5904. An interrupted call is repeated with the same bytes.
    while (!bytes.empty()) {
        const ssize_t done = ::write(descriptor_, bytes.data(), bytes.size());
        if (done < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            return Fail("cannot write " + target_.string(), error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
        written_ += static_cast<std::uint64_t>(done);
    }
    return true;
}

bool AtomicFile::Commit(bool syncToDisk) {
    if (descriptor_ < 0) {
        // After a failed Create or Write the reason is already stored and must not be replaced by
        // this vaguer one.
        if (error_.empty()) {
            error_ = "the file is not open";
        }
        return false;
    }
    // Done before the rename, so that the target's name does not come to stand for data that
    // failed to reach the disk.
    if (syncToDisk && ::fsync(descriptor_) != 0) {
        const int error = errno;
        return Fail("cannot write " + target_.string(), error);
    }
    // Set after the last write, which would otherwise stamp the file anew. UTIME_OMIT leaves the
    // access time alone.
    if (modificationTime_) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {*modificationTime_, 0}};
        ::futimens(descriptor_, times);  // a time that cannot be set leaves the file valid
    }
    // Given up before closing because Linux frees the number even when close reports an error;
    // Abandon, called by Fail, would otherwise close it again and might hit a file another thread
    // has just opened.
    const int descriptor = std::exchange(descriptor_, -1);
    if (::close(descriptor) != 0) {  // some file systems report a failed write only here
        const int error = errno;
        return Fail("cannot write " + target_.string(), error);
    }
    const int renamed = folder_ >= 0
                            ? ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str())
                            : ::rename(temporary_.c_str(), target_.c_str());
    if (renamed != 0) {
        const int error = errno;
        return Fail("cannot create " + target_.string(), error);
    }
    // The temporary name is gone after the rename; clearing it keeps the destructor from trying to
    // unlink it.
    temporary_.clear();
    return true;
}

// Clears what it releases, so repeated calls do nothing more. It leaves error_ alone, which lets
// the text set by Fail survive.
void AtomicFile::Abandon() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        if (folder_ >= 0) {
            ::unlinkat(folder_, temporary_.c_str(), 0);
        } else {
            ::unlink(temporary_.c_str());
        }
        temporary_.clear();
    }
}

// Returns no value on success and the error text otherwise. On failure the previous target, if
// there was one, stays in place.
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& target,
                                               std::string_view bytes,
                                               std::optional<std::time_t> modificationTime,
                                               bool syncToDisk) {
    AtomicFile file;
    if (!file.Create(target) || !file.Write(bytes)) {
        return file.Error();
    }
    if (modificationTime) {
        file.SetModificationTime(*modificationTime);
    }
    if (!file.Commit(syncToDisk)) {
        return file.Error();
    }
    return std::nullopt;
}

std::optional<std::string> WriteFileAtomically(const FolderHandle& folder, const std::string& name,
                                               std::string_view bytes,
                                               std::optional<std::time_t> modificationTime) {
    AtomicFile file;
    if (!file.Create(folder, name) || !file.Write(bytes)) {
        return file.Error();
    }
    if (modificationTime) {
        file.SetModificationTime(*modificationTime);
    }
    if (!file.Commit()) {
        return file.Error();
    }
    return std::nullopt;
}

}  // namespace tarnwick
