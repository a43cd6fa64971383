#include "store/pst/Sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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

}  // namespace

FileSink::FileSink(std::filesystem::path destination) : destination_(std::move(destination)) {
    const std::filesystem::path folder =
        destination_.has_parent_path() ? destination_.parent_path() : std::filesystem::path(".");
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "." + std::string.
        std::string name = ".";
        name += destination_.filename().string();
        name += ".partial-";
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(temporaryCounter++);
        temporary_ = folder / name;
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
