#include "store/pst/Sink.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "store/StoreError.h"

namespace tarnwick::store::pst {

void MemorySink::WriteAt(std::uint64_t offset, std::string_view bytes) {
    if (offset + bytes.size() > bytes_.size()) {
        bytes_.resize(offset + bytes.size());
    }
    bytes_.replace(offset, bytes.size(), bytes);
}

void MemorySink::Resize(std::uint64_t size) {
    bytes_.resize(size);
}

namespace {

std::atomic<unsigned> temporaryCounter{0};

constexpr std::size_t kBufferSize = 1 << 20;

std::string Reason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// True when `text` is one or more decimal digits.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() < 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the partial files an earlier run into `destination` left when it was killed:
// ".<name>.partial-<pid>-<n>" beside it, regular files only, whose process is gone. A process
// of that number that still runs (even an unrelated one) keeps its file.
void RemoveStalePartialFiles(const std::filesystem::path& folder,
                             const std::filesystem::path& destination) {
    const std::string prefix = "." + destination.filename().string() + ".partial-";
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(prefix)) {
            continue;
        }
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash)) ||
            !AllDigits(rest.substr(dash + 1))) {
            continue;
        }
        std::error_code ignored;
        const auto pid = static_cast<pid_t>(std::stoll(std::string(rest.substr(0, dash))));
        if (pid <= 0 || pid == ::getpid() || !entry->is_regular_file(ignored) ||
            entry->is_symlink(ignored) || ::kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        std::filesystem::remove(entry->path(), ignored);
    }
}

}  // namespace

FileSink::FileSink(std::filesystem::path destination) : destination_(std::move(destination)) {
    const std::filesystem::path folder =
        destination_.has_parent_path() ? destination_.parent_path() : std::filesystem::path(".");
    RemoveStalePartialFiles(folder, destination_);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ =
            folder / ("." + destination_.filename().string() + ".partial-" +
                      std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++));
        fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ < 0 && errno != EEXIST) {
            throw StoreError("cannot create " + temporary_.string() + ": " + Reason(errno));
        }
    }
    if (fd_ < 0) {
        throw StoreError("cannot create a temporary file beside " + destination_.string());
    }
}

FileSink::~FileSink() {
    Abandon();
}

void FileSink::Abandon() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void FileSink::WriteAt(std::uint64_t offset, std::string_view bytes) {
    if (fd_ < 0) {
        throw StoreError("cannot write " + destination_.string() + ": the file was abandoned");
    }
    const std::uint64_t bufferEnd = bufferStart_ + buffer_.size();
    if (!buffer_.empty() && offset >= bufferStart_ && offset <= bufferEnd &&
        offset - bufferStart_ + bytes.size() <= kBufferSize) {
        // Inside the buffered run or right after it.
        const std::size_t at = static_cast<std::size_t>(offset - bufferStart_);
        const std::size_t overlap = std::min(bytes.size(), buffer_.size() - at);
        buffer_.replace(at, overlap, bytes.substr(0, overlap));
        buffer_.append(bytes.substr(overlap));
        if (buffer_.size() == kBufferSize)
            Flush();
        return;
    }
    Flush();
    if (bytes.size() >= kBufferSize) {
        WriteThrough(offset, bytes);
        return;
    }
    if (buffer_.capacity() < kBufferSize)
        buffer_.reserve(kBufferSize);
    bufferStart_ = offset;
    buffer_.assign(bytes);
}

void FileSink::Flush() {
    if (buffer_.empty())
        return;
    WriteThrough(bufferStart_, buffer_);
    bufferStart_ += buffer_.size();
    buffer_.clear();
}

void FileSink::WriteThrough(std::uint64_t offset, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            Abandon();
            throw StoreError("cannot write " + destination_.string() + ": " + Reason(error));
        }
        done += static_cast<std::size_t>(n);
    }
}

void FileSink::Resize(std::uint64_t size) {
    if (fd_ < 0) {
        throw StoreError("cannot write " + destination_.string() + ": the file was abandoned");
    }
    Flush();
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        const int error = errno;
        Abandon();
        throw StoreError("cannot write " + destination_.string() + ": " + Reason(error));
    }
}

void FileSink::Commit() {
    if (fd_ < 0) {
        throw StoreError("cannot write " + destination_.string() + ": the file was abandoned");
    }
    Flush();
    if (::fsync(fd_) != 0) {
        const int error = errno;
        Abandon();
        throw StoreError("cannot write " + destination_.string() + ": " + Reason(error));
    }
    ::close(fd_);
    fd_ = -1;
    std::error_code renameError;
    std::filesystem::rename(temporary_, destination_, renameError);
    if (renameError) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        throw StoreError("cannot move the finished file to " + destination_.string() + ": " +
                         renameError.message());
    }
}

}  // namespace tarnwick::store::pst
