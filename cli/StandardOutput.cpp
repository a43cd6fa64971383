#include "cli/StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace tarnwick::cli {

StandardOutputBuffer::StandardOutputBuffer(int descriptor)
    : descriptor_(descriptor), buffer_(64 * 1024) {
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
            if (errno == EINTR) {
                continue;
            }
            error_ = std::strerror(errno);
            break;
        }
        at += wrote;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_.empty();
}

StandardOutputBuffer::int_type StandardOutputBuffer::overflow(int_type next) {
    if (!Flush()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(next, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(next);
        pbump(1);
    }
    return traits_type::not_eof(next);
}

int StandardOutputBuffer::sync() {
    return Flush() ? 0 : -1;
}

StandardOutputGuard::StandardOutputGuard()
    : buffer_(STDOUT_FILENO), previous_(std::cout.rdbuf(&buffer_)) {}

StandardOutputGuard::~StandardOutputGuard() {
    std::cout.rdbuf(previous_);
}

}  // namespace tarnwick::cli
