#pragma once
// Where a PST goes while it is written. The writer appends in file order and, at the end,
// fills in the few places it left open (allocation maps, header) with WriteAt. Offsets are
// 64-bit throughout: a PST may grow far beyond 4 GiB.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/AtomicFile.h"

namespace tarnwick::store::pst {

class Sink {
  public:
    virtual ~Sink() = default;
    // Throws StoreError when the bytes cannot be written (disk full, I/O error).
    virtual void WriteAt(std::uint64_t offset, std::string_view bytes) = 0;
    // Makes the file exactly `size` bytes long (zeros where nothing was written).
    virtual void Resize(std::uint64_t size) = 0;
    // Everything is written: make it durable and visible under its final name.
    virtual void Commit() = 0;
};

// Keeps the file in memory, for tests and the fuzz target.
class MemorySink final : public Sink {
  public:
    void WriteAt(std::uint64_t offset, std::string_view bytes) override;
    void Resize(std::uint64_t size) override;
    void Commit() override { committed_ = true; }

    const std::string& Bytes() const { return bytes_; }
    bool Committed() const { return committed_; }

  private:
    std::string bytes_;
    bool committed_ = false;
};

// Writes to a temporary file beside `destination` (an AtomicFile) and renames it to
// `destination` on Commit. A sink destroyed before Commit removes its temporary file, so a
// crash, a stop or a write error never leaves a file that looks like a finished PST.
// Writes are gathered in a buffer over one run of the file and go out in large pieces: the
// writer appends small blocks and pages in file order, and comes back only to places shortly
// behind (an allocation map at the start of its interval), which the buffer usually still
// holds. Full buffers are written on a thread of the sink's own, in the order they were
// handed over, so the copy into the page cache happens beside the writer's work, not in it.
// (Starting each buffer's writeback to the disk at once, with sync_file_range, made a
// conversion on four cores slower: the kernel's flusher threads do that work on other cores.)
// A write error shows at a later write, or at Resize or Commit.
class FileSink final : public Sink {
  public:
    explicit FileSink(std::filesystem::path destination);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void WriteAt(std::uint64_t offset, std::string_view bytes) override;
    void Resize(std::uint64_t size) override;
    void Commit() override;

    const std::filesystem::path& TemporaryPath() const { return file_.TemporaryPath(); }

  private:
    struct PendingWrite {
        std::uint64_t offset = 0;
        std::string bytes;
    };

    void Abandon();
    void Flush();
    void Hand(std::uint64_t offset, std::string bytes);
    void StartWritebackBehind(std::uint64_t writtenTo);
    void WaitUntilWritten();
    void StopWriting();
    void WritingLoop();
    void CheckNotAbandoned() const;
    [[noreturn]] void Fail();

    std::filesystem::path destination_;
    AtomicFile file_;  // used by the writing thread while it runs, else by the caller
    bool abandoned_ = false;
    // The bytes of [bufferStart_, bufferStart_ + buffer_.size()), not yet handed over.
    std::string buffer_;
    std::uint64_t bufferStart_ = 0;

    std::mutex mutex_;                  // guards what is below
    std::condition_variable work_;      // a write was handed over, or the thread is to end
    std::condition_variable room_;      // a write is done
    std::deque<PendingWrite> pending_;  // the first is being written
    std::vector<std::string> spare_;    // written buffers, for reuse
    bool writeFailed_ = false;          // file_.Error() says why; later writes are dropped
    bool stopping_ = false;
    // Only the writing thread uses these: the end of the data written so far, and where the
    // data not yet handed to the kernel's writeback starts.
    std::uint64_t writtenEnd_ = 0;
    std::uint64_t writebackStart_ = 0;
    std::thread writing_;
};

}  // namespace tarnwick::store::pst
