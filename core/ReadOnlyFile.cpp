/*
 * Reads a file at given positions while limiting how many descriptors all such objects hold
 * together. A file that stays open to its caller may lose its descriptor to another one; the next
 * Use calls Acquire, which opens the path again and checks that it is still the same file. The
 * list of holders and the use clock are shared by all objects under one mutex, and the methods
 * ending in Locked expect the caller to hold it. A file is in the list exactly while it has a
 * descriptor.
 */
#include "core/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

// Every file that holds a real descriptor, and the clock of their uses; guarded by the mutex.
std::mutex& HoldersMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<const ReadOnlyFile*>& Holders() {
    static std::vector<const ReadOnlyFile*> holders;
    return holders;
}
std::uint64_t& UseClock() {
    static std::uint64_t clock = 0;
    return clock;
}

// A quarter of what the process may open, between 16 and 256: the rest stays for output files,
// the log, pipes and the libraries.
std::size_t HeldLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 256;
    }
    // A limit of 1024 gives 256, and a limit of 40 gives 16 rather than 10.
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 16, 256);
}

// O_NONBLOCK keeps a FIFO or a device from blocking the open; regular files ignore it.
int OpenForReading(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor >= 0) {
        // The flag is needed only for the open itself; clearing it gives later reads their normal
        // blocking behaviour.
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags >= 0) {
            ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    return descriptor;
}

}  // namespace

// A read under way: the descriptor stays in place until the use ends.
class ReadOnlyFile::Use {
  public:
    explicit Use(const ReadOnlyFile& file) : file_(file), descriptor_(file.Acquire()) {}
    ~Use() {
        // A failed Acquire did not raise the count, so it must not be lowered here.
        if (descriptor_ >= 0) {
            file_.inUse_.fetch_sub(1);
        }
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    int Descriptor() const { return descriptor_; }

  private:
    const ReadOnlyFile& file_;
    int descriptor_;
};

ReadOnlyFile::~ReadOnlyFile() {
    Close();
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept {
    TakeFrom(other);
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        // Gives up this object's own descriptor first, which TakeFrom would otherwise overwrite
        // and leave open.
        Close();
        TakeFrom(other);
    }
    return *this;
}

// No read may be under way on either object, since inUse_ is not carried over. The source is left
// closed, so its destructor does not close the descriptor that moved.
void ReadOnlyFile::TakeFrom(ReadOnlyFile& other) {
    std::lock_guard<std::mutex> lock(HoldersMutex());
    descriptor_ = std::exchange(other.descriptor_, -1);
    open_ = std::exchange(other.open_, false);
    path_ = std::move(other.path_);
    device_ = other.device_;
    inode_ = other.inode_;
    lastUse_ = other.lastUse_;
    bytesRead_ = std::exchange(other.bytesRead_, 0);
    lastError_ = std::move(other.lastError_);
    // The list holds addresses: without the swap it would keep pointing at the source, which may
    // soon be destroyed. A source without a descriptor is not listed, and nothing is replaced.
    std::replace(Holders().begin(), Holders().end(), static_cast<const ReadOnlyFile*>(&other),
                 static_cast<const ReadOnlyFile*>(this));
}

bool ReadOnlyFile::Open(const std::filesystem::path& path) {
    // Close takes the mutex itself, and std::mutex cannot be locked twice by one thread, so it has
    // to run before the lock below.
    Close();
    bytesRead_ = 0;
    lastError_.clear();
    std::lock_guard<std::mutex> lock(HoldersMutex());
    HoldLocked();  // make room first: this open may be the one that would not fit
    const int descriptor = OpenForReading(path);
    if (descriptor < 0) {
        lastError_ = std::strerror(errno);
        return false;
    }
    struct stat info {};
    ::fstat(descriptor, &info);
    descriptor_ = descriptor;
    open_ = true;
    path_ = path;
    // Device and inode identify the file itself, whatever the path names later; ReopenLocked
    // compares them.
    device_ = info.st_dev;
    inode_ = info.st_ino;
    lastUse_ = ++UseClock();
    Holders().push_back(this);
    return true;
}

void ReadOnlyFile::Close() {
    std::lock_guard<std::mutex> lock(HoldersMutex());
    ReleaseDescriptorLocked();
    // This flag tells a closed file from one that only gave up its descriptor: both have
    // descriptor_ at -1, but Acquire reopens only the second.
    open_ = false;
}

void ReadOnlyFile::ReleaseDescriptorLocked() const {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
        auto& holders = Holders();
        holders.erase(std::remove(holders.begin(), holders.end(), this), holders.end());
    }
}

void ReadOnlyFile::HoldLocked() const {
    // At the bound, the least recently used file with no read under way gives its descriptor
    // up; when every one is busy the bound is passed for a moment rather than failing a read.
    auto& holders = Holders();
    // Stops one below the limit to leave room for the caller's own entry: with a limit of 16 and
    // 16 holders, one is released and the caller becomes the 16th.
    while (holders.size() >= HeldLimit()) {
        const ReadOnlyFile* oldest = nullptr;
        for (const ReadOnlyFile* file : holders) {
            if (file != this && file->inUse_.load() == 0 &&
                (oldest == nullptr || file->lastUse_ < oldest->lastUse_)) {
                oldest = file;
            }
        }
        if (oldest == nullptr) {
            return;
        }
        // Done after the inner loop because it erases from the very list that loop walks.
        oldest->ReleaseDescriptorLocked();
    }
}

void ReadOnlyFile::ReopenLocked() const {
    HoldLocked();
    const int descriptor = OpenForReading(path_);
    if (descriptor < 0) {
        lastError_ = std::strerror(errno);
        return;
    }
    struct stat info {};
    // A file renamed over the path has another inode and is refused, since positions found in the
    // old file mean nothing in it. A file rewritten in place keeps its inode and passes.
    if (::fstat(descriptor, &info) != 0 || info.st_dev != device_ || info.st_ino != inode_) {
        ::close(descriptor);
        lastError_ = "the file was replaced by another one since it was opened";
        return;
    }
    descriptor_ = descriptor;
    Holders().push_back(this);
}

int ReadOnlyFile::Acquire() const {
    std::lock_guard<std::mutex> lock(HoldersMutex());
    if (!open_) {
        return -1;
    }
    if (descriptor_ < 0) {
        ReopenLocked();
        if (descriptor_ < 0) {
            return -1;
        }
    }
    lastUse_ = ++UseClock();
    // Raised under the same lock that found the descriptor; otherwise another thread in HoldLocked
    // could close it before the read starts.
    inUse_.fetch_add(1);
    return descriptor_;
}

std::size_t ReadOnlyFile::FilesHoldingADescriptor() {
    std::lock_guard<std::mutex> lock(HoldersMutex());
    return Holders().size();
}

bool ReadOnlyFile::IsReadable() const {
    const Use use(*this);
    return use.Descriptor() >= 0;
}

// Asks the system on each call, so growth or shrinking shows at once. A closed or unreadable file
// gives 0, the same as an empty one.
std::uint64_t ReadOnlyFile::Size() const {
    const Use use(*this);
    struct stat info {};
    if (use.Descriptor() < 0 || ::fstat(use.Descriptor(), &info) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool ReadOnlyFile::IsRegularFile() const {
    const Use use(*this);
    struct stat info {};
    return use.Descriptor() >= 0 && ::fstat(use.Descriptor(), &info) == 0 && S_ISREG(info.st_mode);
}

// The caller owns the copy and must close it. It is not in the holders list, so it does not count
// towards the limit and stays valid when this object gives up its own descriptor.
int ReadOnlyFile::DuplicateDescriptor() const {
    const Use use(*this);
    if (use.Descriptor() < 0) {
        // Keeps the more exact reason that ReopenLocked may have stored.
        if (open_ && lastError_.empty()) {
            lastError_ = "the file cannot be opened again";
        }
        return -1;
    }
    const int copy = ::fcntl(use.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        lastError_ = std::strerror(errno);
    }
    return copy;
}

// Returns fewer bytes than asked for at the end of the file or on a failure. Only a failure writes
// lastError_, and MailboxFile::Scan uses that to choose its wording.
std::size_t ReadOnlyFile::ReadAt(std::uint64_t position, std::span<char> into) const {
    const Use use(*this);
    if (use.Descriptor() < 0) {
        if (open_ && lastError_.empty()) {
            lastError_ = "the file cannot be opened again";
        }
        return 0;
    }
    std::size_t done = 0;
    while (done < into.size()) {
        // One call may deliver only a part: if 60 of 100 bytes at position 1000 arrive, the next
        // round asks for 40 at 1060. pread leaves the file offset alone, so reads do not disturb
        // each other's position.
        const ssize_t got = ::pread(use.Descriptor(), into.data() + done, into.size() - done,
                                    static_cast<off_t>(position + done));
        if (got < 0) {
            // A signal interrupted the call before any data came, so the same range is asked for
            // again.
            if (errno == EINTR) {
                continue;
            }
            lastError_ = std::strerror(errno);
            break;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytesRead_ += done;
    return done;
}

}  // namespace tarnwick
