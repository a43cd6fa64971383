/*
 * Two destinations for bytes written at explicit offsets: a string in memory and a file. The file
 * variant gathers adjacent or overlapping small writes into one run of up to 1 MiB, and a write
 * elsewhere, a resize or a commit flushes that run first. A failed file operation abandons the
 * file and throws, after which writes, resizes and commits throw too.
 */
#include "store/pst/Sink.h"

#include <algorithm>
#include <string>
#include <utility>

#include "store/StoreError.h"

namespace tarnwick::store::pst {

void MemorySink::WriteAt(std::uint64_t offset, std::string_view bytes) {
    if (offset + bytes.size() > bytes_.size()) {
        // A write beyond the end fills the gap with zero bytes.
        bytes_.resize(offset + bytes.size());
    }
    bytes_.replace(offset, bytes.size(), bytes);
}

void MemorySink::Resize(std::uint64_t size) {
    bytes_.resize(size);
}

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

FileSink::FileSink(std::filesystem::path destination) : destination_(std::move(destination)) {
    // The unfinished files that killed runs into the same PST left beside it.
    RemoveStaleTemporaryFilesOf(destination_);
    if (!file_.Create(destination_)) {
        throw StoreError(file_.Error());
    }
}

FileSink::~FileSink() {
    Abandon();
}

void FileSink::Abandon() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    file_.Abandon();
    abandoned_ = true;
}

void FileSink::WriteAt(std::uint64_t offset, std::string_view bytes) {
    CheckNotAbandoned();
    const std::uint64_t bufferEnd = bufferStart_ + buffer_.size();
    if (!buffer_.empty() && offset >= bufferStart_ && offset <= bufferEnd &&
        offset - bufferStart_ + bytes.size() <= kBufferSize) {
        // Inside the buffered run or right after it.
        const std::size_t at = static_cast<std::size_t>(offset - bufferStart_);
        // With 100 bytes buffered from offset 1000, 30 bytes at 1090 give at = 90 and overlap =
        // 10: ten are replaced, twenty appended.
        const std::size_t overlap = std::min(bytes.size(), buffer_.size() - at);
        buffer_.replace(at, overlap, bytes.substr(0, overlap));
        buffer_.append(bytes.substr(overlap));
        if (buffer_.size() == kBufferSize)
            Flush();
        return;
    }
    // The old run goes out first, so where the new bytes overlap it, the later write wins.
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
    // Keeps the start right for the empty buffer; the next small write sets it anew.
    bufferStart_ += buffer_.size();
    buffer_.clear();
}

void FileSink::WriteThrough(std::uint64_t offset, std::string_view bytes) {
    if (!file_.WriteAt(offset, bytes)) {
        Fail();
    }
}

void FileSink::Resize(std::uint64_t size) {
    CheckNotAbandoned();
    Flush();
    if (!file_.Resize(size)) {
        Fail();
    }
}

void FileSink::Commit() {
    CheckNotAbandoned();
    Flush();
    if (!file_.Commit(/*syncToDisk=*/true)) {
        Fail();
    }
}

void FileSink::CheckNotAbandoned() const {
    if (abandoned_) {
        throw StoreError("cannot write " + destination_.string() + ": the file was abandoned");
    }
}

void FileSink::Fail() {
    // Copied before Abandon() touches the file, so the exception carries the original failure.
    const std::string reason = file_.Error();
    Abandon();
    throw StoreError(reason);
}

}  // namespace tarnwick::store::pst
