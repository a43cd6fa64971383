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

constexpr std::size_t kBufferSize = 512 << 10;
// Buffers handed to the writing thread and not yet written, at most: the writer waits past it.
// The writing thread shares the cores with the import workers and is not always on one when
// its buffers fill: 8 MiB carry the writer through such a gap, where 1.5 MiB made it wait
// (0.6 s of a 2.9 s conversion).
constexpr std::size_t kPendingWrites = 16;
// How much newly written data is handed to the kernel's writeback at a time.
constexpr std::uint64_t kWritebackStep = 16U << 20;

}  // namespace

FileSink::FileSink(std::filesystem::path destination) : destination_(std::move(destination)) {
    // The unfinished files that killed runs into the same PST left beside it.
    RemoveStaleTemporaryFilesOf(destination_);
    if (!file_.Create(destination_)) {
        throw StoreError(file_.Error());
    }
    writing_ = std::thread([this] { WritingLoop(); });
}

FileSink::~FileSink() {
    Abandon();
}

void FileSink::Abandon() {
    StopWriting();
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
        const std::size_t overlap = std::min(bytes.size(), buffer_.size() - at);
        buffer_.replace(at, overlap, bytes.substr(0, overlap));
        buffer_.append(bytes.substr(overlap));
        if (buffer_.size() == kBufferSize)
            Flush();
        return;
    }
    Flush();
    if (bytes.size() >= kBufferSize) {
        Hand(offset, std::string(bytes));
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
    const std::uint64_t start = bufferStart_;
    bufferStart_ += buffer_.size();
    std::string full;
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            full = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    full.swap(buffer_);  // the buffer goes out, a written one (or none yet) takes its place
    Hand(start, std::move(full));
}

// Gives `bytes` to the writing thread, once fewer than kPendingWrites wait.
void FileSink::Hand(std::uint64_t offset, std::string bytes) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return pending_.size() < kPendingWrites || writeFailed_; });
    if (writeFailed_) {
        lock.unlock();
        Fail();
    }
    pending_.push_back({offset, std::move(bytes)});
    lock.unlock();
    work_.notify_one();
}

void FileSink::WritingLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return !pending_.empty() || stopping_; });
        if (pending_.empty())
            return;
        PendingWrite& write = pending_.front();
        const bool skip = writeFailed_;
        lock.unlock();
        bool written = skip;
        if (!skip) {
            written = file_.WriteAt(write.offset, write.bytes);
            StartWritebackBehind(write.offset + write.bytes.size());
        }
        lock.lock();
        if (!written)
            writeFailed_ = true;
        if (write.bytes.capacity() >= kBufferSize && write.bytes.capacity() < 2 * kBufferSize &&
            spare_.empty()) {
            write.bytes.clear();
            spare_.push_back(std::move(write.bytes));
        }
        pending_.pop_front();
        room_.notify_all();
    }
}

// The file's data goes to the disk while the rest is written, so that the sync at the end
// (which waits for all of it) finds little left: on a 1.3 GB store that sync had taken half a
// second after the last message. Runs on the writing thread, which has the time.
void FileSink::StartWritebackBehind(std::uint64_t writtenTo) {
    writtenEnd_ = std::max(writtenEnd_, writtenTo);
    if (writtenEnd_ - writebackStart_ < kWritebackStep)
        return;
    file_.StartWriteback(writebackStart_, writtenEnd_ - writebackStart_);
    writebackStart_ = writtenEnd_;
}

// Returns once every write handed over is done; throws when one failed.
void FileSink::WaitUntilWritten() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return pending_.empty(); });
    if (writeFailed_) {
        lock.unlock();
        Fail();
    }
}

// Ends the writing thread; writes not yet done are dropped.
void FileSink::StopWriting() {
    if (!writing_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (pending_.size() > 1)
            pending_.erase(pending_.begin() + 1, pending_.end());
    }
    work_.notify_one();
    writing_.join();
    pending_.clear();
}

void FileSink::Resize(std::uint64_t size) {
    CheckNotAbandoned();
    Flush();
    WaitUntilWritten();
    if (!file_.Resize(size)) {
        Fail();
    }
}

void FileSink::Commit() {
    CheckNotAbandoned();
    Flush();
    WaitUntilWritten();
    StopWriting();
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
    StopWriting();  // before its error is read: the thread may still be writing
    const std::string reason = file_.Error();
    Abandon();
    throw StoreError(reason);
}

}  // namespace tarnwick::store::pst
