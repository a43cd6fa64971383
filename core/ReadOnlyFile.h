#pragma once
// A file opened for reading only, shared with other readers and writers, read by absolute
// position. Reads never go past the end the file has now, so a file that shrinks while we
// hold it gives short reads, not faults (a memory mapping would fault instead).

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
    bool IsOpen() const { return descriptor_ >= 0; }

    // The file's length now (0 when it cannot be asked).
    std::uint64_t Size() const;
    bool IsRegularFile() const;

    // Reads up to into.size() bytes at `position`; returns how many were read. Fewer than asked
    // means the end of the file or an error (then LastError() says which).
    std::size_t ReadAt(std::uint64_t position, std::span<char> into) const;

    const std::string& LastError() const { return lastError_; }
    // Bytes ReadAt has delivered since the file was opened.
    std::uint64_t BytesRead() const { return bytesRead_; }

  private:
    int descriptor_ = -1;
    mutable std::uint64_t bytesRead_ = 0;
    mutable std::string lastError_;
};

}  // namespace tarnwick
