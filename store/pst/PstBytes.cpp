/*
 * Serves byte ranges from either a view in memory or an open file; a descriptor of -1 marks the
 * memory case for both Read and the destructor.
 */
#include "store/pst/PstBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/StoreError.h"

namespace tarnwick::store::pst {

PstBytes::PstBytes(std::string_view bytes) : memory_(bytes), size_(bytes.size()) {}

PstBytes::PstBytes(const std::filesystem::path& path) {
    // O_NONBLOCK: a FIFO or a device must not block the open; only a regular file is read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        throw StoreError("cannot open " + path.string() + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        // The close that follows may change errno, so the reason for the fstat failure is saved
        // first.
        const int error = errno;
        ::close(fd_);
        throw StoreError("cannot read " + path.string() + ": " + std::strerror(error));
    }
    // A constructor that throws never reaches the destructor, so this path closes the descriptor
    // itself.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw StoreError(path.string() + " is not a regular file");
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
}

PstBytes::~PstBytes() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string PstBytes::Read(std::uint64_t offset, std::size_t length) const {
    // Subtracting from size_ keeps the test free of overflow: with size_ 100 and offset 90, length
    // 10 passes and length 20 fails.
    if (offset > size_ || length > size_ - offset)
        throw StoreError("the file ends before byte " + std::to_string(offset + length));
    if (fd_ < 0)
        return std::string(memory_.substr(offset, length));
    std::string out(length, '\0');
    std::size_t done = 0;
    // pread may give fewer bytes than asked for, so the loop resumes after those already stored.
    while (done < length) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw StoreError("cannot read at " + std::to_string(offset + done) + ": " +
                             std::strerror(errno));
        if (got == 0)
            throw StoreError("the file ends before byte " + std::to_string(offset + length));
        done += static_cast<std::size_t>(got);
    }
    return out;
}

}  // namespace tarnwick::store::pst
