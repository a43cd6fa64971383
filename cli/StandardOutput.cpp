/*
 * Collects what is written to std::cout in a fixed buffer and passes it to a file descriptor with
 * write. Full buffers, line ends in line mode, sync and destruction all lead to Flush, which keeps
 * the first error and from then on discards the data.
 */
#include "cli/StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace tarnwick::cli {

StandardOutputBuffer::StandardOutputBuffer(int descriptor)
    : StandardOutputBuffer(descriptor, ::isatty(descriptor) == 1) {}

StandardOutputBuffer::StandardOutputBuffer(int descriptor, bool byLine)
    : descriptor_(descriptor), byLine_(byLine), buffer_(64 * 1024) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

StandardOutputBuffer::~StandardOutputBuffer() {
    Flush();
}

bool StandardOutputBuffer::Flush() {
    const char* at = pbase();
    const char* end = pptr();
    while (error_.empty() && at < end) {
        const ssize_t wrote = ::write(descriptor_, at, static_cast<std::size_t>(end - at));
        if (wrote < 0) {
            // A signal interrupted the call before anything was written, so it is tried again.
            if (errno == EINTR) {
                continue;
            }
            error_ = std::strerror(errno);
            break;
        }
        // write may take only part of the data; the loop sends the rest.
        at += wrote;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_.empty();
}

StandardOutputBuffer::int_type StandardOutputBuffer::overflow(int_type next) {
    if (!Flush()) {
        return traits_type::eof();
    }
    // An eof argument asks for a flush alone, with no character to store.
    if (!traits_type::eq_int_type(next, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(next);
        pbump(1);
        if (byLine_ && traits_type::to_char_type(next) == '\n') {
            Flush();
        }
    }
    return traits_type::not_eof(next);
}

std::streamsize StandardOutputBuffer::xsputn(const char_type* text, std::streamsize count) {
    const std::streamsize put = std::streambuf::xsputn(text, count);
    if (byLine_ && put > 0 && std::memchr(text, '\n', static_cast<std::size_t>(put)) != nullptr) {
        Flush();
    }
    return put;
}

int StandardOutputBuffer::sync() {
    return Flush() ? 0 : -1;
}

StandardOutputGuard::StandardOutputGuard()
    : buffer_(STDOUT_FILENO), previous_(std::cout.rdbuf(&buffer_)) {}

StandardOutputGuard::~StandardOutputGuard() {
    // Must come before buffer_ is destroyed, or std::cout would keep a dangling pointer. The
    // member's destructor then flushes what is left.
    std::cout.rdbuf(previous_);
}

}  // namespace tarnwick::cli
