#pragma once
// The bytes of a PST as the reader and the checker see them: read by absolute position, either
// from memory or from an open file with pread. Reading a file this way keeps only the pages in
// use at one moment in memory, so checking a PST of any size costs no more than its tables.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::store::pst {

class PstBytes {
  public:
    // Bytes in memory; `bytes` must outlive this object and its copies.
    explicit PstBytes(std::string_view bytes);
    // Opens `path` for reading; throws StoreError when it cannot.
    explicit PstBytes(const std::filesystem::path& path);
    ~PstBytes();
    PstBytes(const PstBytes&) = delete;
    PstBytes& operator=(const PstBytes&) = delete;

    std::uint64_t Size() const { return size_; }
    // `length` bytes at `offset`. Callers check the size first; a range past the end (a file
    // that shrank while it was read) throws StoreError rather than giving fewer bytes.
    std::string Read(std::uint64_t offset, std::size_t length) const;

  private:
    std::string_view memory_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace tarnwick::store::pst
