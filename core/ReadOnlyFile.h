#pragma once
// A file opened for reading only, shared with other readers and writers, read by absolute
// position. Reads never go past the end the file has now, so a file that shrinks while we
// hold it gives short reads, not faults (a memory mapping would fault instead).
//
// A run may hold thousands of mailboxes, more than the process may keep descriptors. Only a
// bounded number of files hold a real descriptor at a time; the one used least recently gives
// its descriptor up (when no read is under way on it) and opens its path again when it is read
// next. A file found replaced by another one at that point (a different device or inode) is
// not read: its reads fail with a reason.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tarnwick {

class ReadOnlyFile {
  public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;

    // Opens `path`; on failure the file stays closed and LastError() says why.
    bool Open(const std::filesystem::path& path);
    void Close();
    bool IsOpen() const { return open_; }

    // False (with LastError() saying why) when the file is closed, or has given its descriptor
    // up and cannot be opened again as the same file.
    bool IsReadable() const;

    // The file's length now (0 when it cannot be asked).
    std::uint64_t Size() const;
    bool IsRegularFile() const;

    // Reads up to into.size() bytes at `position`; returns how many were read. Fewer than asked
    // means the end of the file or an error (then LastError() says which).
    std::size_t ReadAt(std::uint64_t position, std::span<char> into) const;

    // A new descriptor of the file (closed on exec), for a reader that reads it its own way;
    // -1 (with LastError() saying why) when there is none. The caller closes it.
    int DuplicateDescriptor() const;

    const std::string& LastError() const { return lastError_; }
    // Bytes ReadAt has delivered since the file was opened.
    std::uint64_t BytesRead() const { return bytesRead_; }

    // How many files hold a real descriptor now (for tests of the bound).
    static std::size_t FilesHoldingADescriptor();

  private:
    class Use;
    int Acquire() const;
    void ReopenLocked() const;
    void HoldLocked() const;
    void ReleaseDescriptorLocked() const;
    void TakeFrom(ReadOnlyFile& other);

    mutable int descriptor_ = -1;  // -1 while the file is closed or has given its descriptor up
    bool open_ = false;
    std::filesystem::path path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    mutable std::atomic<int> inUse_{0};
    mutable std::uint64_t lastUse_ = 0;
    mutable std::uint64_t bytesRead_ = 0;
    mutable std::string lastError_;
};

}  // namespace tarnwick
