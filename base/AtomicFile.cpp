#include "base/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick {
namespace {

// Guards faultHook, which one thread may replace while another is writing.
std::mutex faultMutex;
std::function<int(const std::filesystem::path&, std::uint64_t)> faultHook;

// The hook runs with the lock held, so it must not call SetWriteFaultForTesting or write through
// an AtomicFile itself: either would lock the same mutex again.
int InjectedFault(const std::filesystem::path& target, std::uint64_t written) {
    std::lock_guard<std::mutex> lock(faultMutex);
    return faultHook ? faultHook(target, written) : 0;
}

}  // namespace

void SetWriteFaultForTesting(
    std::function<int(const std::filesystem::path& target, std::uint64_t written)> hook) {
    std::lock_guard<std::mutex> lock(faultMutex);
    faultHook = std::move(hook);
}

AtomicFile::~AtomicFile() {
    Abandon();
}

void AtomicFile::Reset() {
    Abandon();
    folder_ = -1;
    name_.clear();
    written_ = 0;
    error_.clear();
}

// Returns false in every case so that callers can write "return Fail(...)". The errno comes in as
// a parameter because building `what` may already have changed it. Abandon leaves error_ alone, so
// the reason outlives the clean-up.
bool AtomicFile::Fail(const std::string& what, int error) {
    error_ = what + ": " + std::strerror(error);
    Abandon();
    return false;
}

namespace {

std::atomic<unsigned> temporaryCounter{0};

// True when `text` is one or more decimal digits, few enough for a process number.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() < 20 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process number in `name` when it is a temporary name of ours (for the file `target`
// only, when one is given), else 0.
long TemporaryNameProcess(std::string_view name, std::string_view target) {
    constexpr std::string_view kMark = ".tarnwick-";
    const std::size_t mark = name.rfind(kMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2 ||
        (!target.empty() && name.substr(1, mark - 1) != target)) {
        return 0;
    }
    const std::string_view rest = name.substr(mark + kMark.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash)) ||
        !AllDigits(rest.substr(dash + 1))) {
        return 0;
    }
    return std::stol(std::string(rest.substr(0, dash)));
}

// Removes from the folder open as `descriptor` (listed through `path`) the temporary files of
// `target` (of any file when empty) whose process has ended: regular files only, and never one
// whose process number still runs, even as an unrelated process.
void RemoveStaleTemporaries(int descriptor, const std::filesystem::path& path,
                            std::string_view target) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const long process = TemporaryNameProcess(name, target);
        struct stat info {};
        if (process <= 0 || process == ::getpid() ||
            ::fstatat(descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || ::kill(static_cast<pid_t>(process), 0) == 0 ||
            errno != ESRCH) {
            continue;
        }
        ::unlinkat(descriptor, name.c_str(), 0);
    }
}

}  // namespace

std::string TemporaryNameFor(const std::string& name, long process, unsigned number) {
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "." + std::string.
    std::string temporary = ".";
    temporary += name;
    temporary += ".tarnwick-";
    temporary += std::to_string(process);
    temporary += '-';
    temporary += std::to_string(number);
    return temporary;
}

namespace {

using LinkWay = FolderHandle::UnnamedFiles;

std::atomic<UnnamedFilesForTesting> unnamedFilesForTesting{
    UnnamedFilesForTesting::AsTheFolderAllows};

// A new file without a name in the folder open as `folder`; -1 with errno set when the file
// system cannot make one.
int OpenUnnamed(int folder) {
    return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

// Gives the unnamed file open as `descriptor` the free name `name` in `folder`: by its
// descriptor (AT_EMPTY_PATH), where the kernel lets a process link a file it opened itself,
// else through its /proc entry, which needs no privilege.
int LinkUnnamed(int descriptor, int folder, const char* name, LinkWay way) {
    if (way == LinkWay::LinkDescriptor) {
        return ::linkat(descriptor, "", folder, name, AT_EMPTY_PATH);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW);
}

// Links the unnamed file under a fresh temporary name for `name`: that name, or empty with
// errno set.
std::string LinkUnderTemporaryName(int descriptor, int folder, const std::string& name,
                                   LinkWay way) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = TemporaryNameFor(name, ::getpid(), temporaryCounter++);
        if (LinkUnnamed(descriptor, folder, temporary.c_str(), way) == 0) {
            return temporary;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return {};
}

// How the folder open as `folder` lets unnamed files be linked in, if at all: tried with one
// such file, named for a moment (a temporary name, removed again) each way in turn.
LinkWay TryUnnamedFile(int folder) {
    const int descriptor = OpenUnnamed(folder);
    if (descriptor < 0) {
        return LinkWay::Fail;
    }
    LinkWay found = LinkWay::Fail;
    for (LinkWay way : {LinkWay::LinkDescriptor, LinkWay::LinkThroughProc}) {
        const std::string temporary =
            LinkUnderTemporaryName(descriptor, folder, "unnamed-trial", way);
        if (!temporary.empty()) {
            ::unlinkat(folder, temporary.c_str(), 0);
            found = way;
            break;
        }
    }
    ::close(descriptor);
    return found;
}

// How files made in `folder` are linked in when whole; Fail: they cannot start unnamed.
LinkWay UnnamedFileLinkWay(const FolderHandle& folder) {
    const UnnamedFilesForTesting testing = unnamedFilesForTesting.load();
    if (testing == UnnamedFilesForTesting::Never) {
        return LinkWay::Fail;
    }
    LinkWay known = folder.UnnamedFileSupport().load();
    if (known == LinkWay::Untried) {
        known = TryUnnamedFile(folder.Descriptor());
        folder.UnnamedFileSupport().store(known);
    }
    if (testing == UnnamedFilesForTesting::LinkedThroughProc && known != LinkWay::Fail) {
        return LinkWay::LinkThroughProc;
    }
    return known;
}

}  // namespace

void SetUnnamedFilesForTesting(UnnamedFilesForTesting mode) {
    unnamedFilesForTesting.store(mode);
}

void RemoveStaleTemporaryFiles(const FolderHandle& folder) {
    RemoveStaleTemporaries(folder.Descriptor(), folder.Path(), {});
}

void RemoveStaleTemporaryFilesOf(const std::filesystem::path& target) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return;  // Create will say what is wrong with the folder
    }
    RemoveStaleTemporaries(descriptor, folder, target.filename().string());
    ::close(descriptor);
}

bool AtomicFile::OpenTemporary(int folder, const std::filesystem::path& prefix,
                               const std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process number in the name lets a later run tell a file a killed run left.
        const std::string temporary = TemporaryNameFor(name, ::getpid(), temporaryCounter++);
        const std::filesystem::path path =
            prefix.empty() ? std::filesystem::path(temporary) : prefix / temporary;
        // The mode is the user's ordinary one (the umask applies); O_NOFOLLOW and O_EXCL keep
        // a link planted under the temporary name from being written through.
        descriptor_ = ::openat(folder, path.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor_ >= 0) {
            temporary_ = path;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return false;
}

bool AtomicFile::Create(const std::filesystem::path& target) {
    Reset();
    target_ = target;
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    if (!OpenTemporary(AT_FDCWD, folder, target.filename().string())) {
        const int error = errno;
        return Fail("cannot create a file in " + folder.string(), error);
    }
    return true;
}

bool AtomicFile::Create(const FolderHandle& folder, const std::string& name) {
    Reset();
    target_ = folder.Path() / name;
    folder_ = folder.Descriptor();
    name_ = name;
    if (const LinkWay way = UnnamedFileLinkWay(folder); way != LinkWay::Fail) {
        descriptor_ = OpenUnnamed(folder_);
        if (descriptor_ >= 0) {
            unnamed_ = true;
            linkDescriptor_ = way == LinkWay::LinkDescriptor;
            return true;
        }
    }
    if (!OpenTemporary(folder_, {}, name)) {
        const int error = errno;
        return Fail("cannot create a file in " + folder.Path().string(), error);
    }
    return true;
}

bool AtomicFile::CheckOpen() {
    if (descriptor_ < 0) {
        error_ = "the file is not open";
        return false;
    }
    return true;
}

bool AtomicFile::Write(std::string_view bytes) {
    if (!CheckOpen()) {
        return false;
    }
    // Asked once per call, before any byte of it is written, and for empty `bytes` too.
    if (const int fault = InjectedFault(target_, written_); fault != 0) {
        return Fail("cannot write " + target_.string(), fault);
    }
    // write may take fewer bytes than offered: if 4096 of 10000 go out, the view shrinks to the
    // remaining 5904 and the loop goes on. An interrupted call wrote nothing and is simply
    // repeated.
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

void AtomicFile::StartWriteback(std::uint64_t offset, std::uint64_t length) {
    if (descriptor_ >= 0)
        ::sync_file_range(descriptor_, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
}

// pwrite leaves the file position alone, so a later Write carries on where the last Write ended.
bool AtomicFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
    if (!CheckOpen()) {
        return false;
    }
    if (const int fault = InjectedFault(target_, written_); fault != 0) {
        return Fail("cannot write " + target_.string(), fault);
    }
    while (!bytes.empty()) {
        const ssize_t done =
            ::pwrite(descriptor_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (done < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            return Fail("cannot write " + target_.string(), error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
        offset += static_cast<std::uint64_t>(done);
        // written_ grows only when the end moves out: with 1000 bytes written, 16 bytes at offset
        // 0 leave it at 1000, while 24 bytes at offset 1000 make it 1024.
        written_ = std::max(written_, offset);
    }
    return true;
}

bool AtomicFile::Resize(std::uint64_t size) {
    if (!CheckOpen()) {
        return false;
    }
    if (::ftruncate(descriptor_, static_cast<off_t>(size)) != 0) {
        const int error = errno;
        return Fail("cannot write " + target_.string(), error);
    }
    written_ = size;
    return true;
}

bool AtomicFile::Commit(bool syncToDisk) {
    if (descriptor_ < 0) {
        if (error_.empty()) {
            error_ = "the file is not open";
        }
        return false;
    }
    if (syncToDisk && ::fsync(descriptor_) != 0) {
        const int error = errno;
        return Fail("cannot write " + target_.string(), error);
    }
    if (modificationTime_) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {*modificationTime_, 0}};
        ::futimens(descriptor_, times);  // a time that cannot be set leaves the file valid
    }
    if (unnamed_) {
        return CommitUnnamed();
    }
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
    temporary_.clear();
    return true;
}

bool AtomicFile::CommitUnnamed() {
    const LinkWay way = linkDescriptor_ ? LinkWay::LinkDescriptor : LinkWay::LinkThroughProc;
    bool linked = LinkUnnamed(descriptor_, folder_, name_.c_str(), way) == 0;
    if (!linked && errno == EEXIST) {
        // The name is taken: the file takes it over in one rename, never seen half there.
        const std::string temporary = LinkUnderTemporaryName(descriptor_, folder_, name_, way);
        linked = !temporary.empty() &&
                 ::renameat(folder_, temporary.c_str(), folder_, name_.c_str()) == 0;
        if (!linked && !temporary.empty()) {
            const int error = errno;
            ::unlinkat(folder_, temporary.c_str(), 0);
            errno = error;
        }
    }
    if (!linked) {
        const int error = errno;
        return Fail("cannot create " + target_.string(), error);
    }
    unnamed_ = false;
    if (::close(std::exchange(descriptor_, -1)) != 0) {
        // Some file systems report a failed write only here; the name must not keep the file.
        const int error = errno;
        ::unlinkat(folder_, name_.c_str(), 0);
        return Fail("cannot write " + target_.string(), error);
    }
    return true;
}

void AtomicFile::Abandon() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);  // an unnamed file goes with its last descriptor
        descriptor_ = -1;
    }
    unnamed_ = false;
    if (!temporary_.empty()) {
        if (folder_ >= 0) {
            ::unlinkat(folder_, temporary_.c_str(), 0);
        } else {
            ::unlink(temporary_.c_str());
        }
        temporary_.clear();
    }
}

std::optional<std::string> WriteFileAtomically(const std::filesystem::path& target,
                                               std::string_view bytes,
                                               std::optional<std::time_t> modificationTime,
                                               bool syncToDisk) {
    AtomicFile file;
    if (!file.Create(target) || !file.Write(bytes)) {
        // The text is copied into the result before `file` is destroyed and removes its temporary
        // file.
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
