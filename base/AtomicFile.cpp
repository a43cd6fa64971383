/*
 * Writes output under a temporary name in the target's own folder and moves it into place with one
 * rename. Create opens the temporary file, Write, WriteAt and Resize fill it, and Commit closes
 * and renames it. A system call that fails on the way goes through Fail, which records the reason
 * and then calls Abandon to close and delete the temporary file; the destructor does the same
 * clean-up for an object that was never committed. descriptor_ and temporary_ carry the state
 * between calls: -1 and an empty path mean there is nothing left to clean up.
 */
#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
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

// Six characters for a temporary name, from a generator seeded once per thread: a name costs
// no system call, and O_EXCL below makes a clash a retry rather than a shared file.
std::string TemporarySuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string out(6, 'A');
    for (char& c : out) {
        // sizeof counts the closing zero byte too, so one is taken off, leaving indexes 0 to 61
        // for the 62 characters.
        c = kLetters[generator() % (sizeof kLetters - 1)];
    }
    return out;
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

// Returns false in every case so that callers can write "return Fail(...)". The errno comes in as
// a parameter because building `what` may already have changed it. Abandon leaves error_ alone, so
// the reason outlives the clean-up.
bool AtomicFile::Fail(const std::string& what, int error) {
    error_ = what + ": " + std::strerror(error);
    Abandon();
    return false;
}

// Starts afresh on a used object: an uncommitted temporary file is dropped first, while temporary_
// still names it.
bool AtomicFile::Create(const std::filesystem::path& target) {
    Abandon();
    target_ = target;
    written_ = 0;
    error_.clear();
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "." + std::string.
    std::string name = ".";
    // For the target "out/a.txt" the folder is "out" and the name becomes ".a.txt.tarnwick-" plus
    // six characters.
    name += target.filename().string();
    name += ".tarnwick-";
    // Created with the ordinary mode (0666 less the umask, applied by the kernel), exclusively
    // and without following a link, under a name nobody else has.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = (folder / (name + TemporarySuffix())).string();
        descriptor_ =
            ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor_ >= 0) {
            temporary_ = std::move(candidate);
            return true;
        }
        // Only a name clash is worth another try; a missing folder or a refused permission would
        // fail the same way each time.
        if (errno != EEXIST) {
            break;
        }
    }
    const int error = errno;
    return Fail("cannot create a file in " + folder.string(), error);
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
    // After a failed write the descriptor is already closed, so the reason recorded then is kept
    // and only an object without one gets the general message.
    if (descriptor_ < 0) {
        if (error_.empty()) {
            error_ = "the file is not open";
        }
        return false;
    }
    // The data must reach the disk before the rename, or a power cut could leave the target's name
    // on a file whose contents never arrived.
    if (syncToDisk && ::fsync(descriptor_) != 0) {
        const int error = errno;
        return Fail("cannot write " + target_.string(), error);
    }
    // Set after the last write, since each write would move the time again; UTIME_OMIT leaves the
    // access time as it is.
    if (modificationTime_) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {*modificationTime_, 0}};
        ::futimens(descriptor_, times);  // a time that cannot be set leaves the file valid
    }
    // Cleared before close, so that Abandon, reached through Fail, cannot close the same number
    // again after another thread has been given it.
    const int descriptor = std::exchange(descriptor_, -1);
    if (::close(descriptor) != 0) {  // some file systems report a failed write only here
        const int error = errno;
        return Fail("cannot write " + target_.string(), error);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        return Fail("cannot create " + target_.string(), error);
    }
    // The name now belongs to nobody; forgetting it keeps the destructor from unlinking it.
    temporary_.clear();
    return true;
}

// Can be called repeatedly, since each half resets the member it tests.
void AtomicFile::Abandon() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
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

}  // namespace tarnwick
