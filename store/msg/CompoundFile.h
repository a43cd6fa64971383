#pragma once
// A compound file ([MS-CFB]) built in memory: storages and streams in a tree, written out as
// one version 3 file.
//
// Format notes (what this writer produces):
// - 512-byte sectors, a 512-byte header; the header's DIFAT holds the first 109 FAT sector
//   numbers and DIFAT sectors (127 numbers and a link each) hold the rest.
// - The file is laid out as: header, FAT sectors, DIFAT sectors, directory sectors, MiniFAT
//   sectors, the mini stream, then every large stream in turn. Each run is contiguous, so
//   every chain is a straight count of sectors.
// - Streams shorter than 4,096 bytes (the mini stream cutoff) live in the mini stream, in
//   64-byte mini sectors chained by the MiniFAT; the mini stream is the root entry's stream.
// - Directory entries are 128 bytes. The children of a storage form a red-black tree ordered
//   by name length first and then by the upper-cased UTF-16 code units; the tree is built
//   balanced from the sorted names, and only the nodes of an incomplete last level are red,
//   which keeps every path from the root to a leaf at the same black count.
// - Empty streams start at ENDOFCHAIN; unused directory entries are zero with no siblings.
// - Time stamps are left zero (allowed for streams and storages; readers ignore them).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::store::msg {

class CompoundFile {
  public:
    using EntryId = std::uint32_t;
    static constexpr EntryId kRoot = 0;

    CompoundFile();

    // A storage or stream below `parent` (a storage). Names are ASCII or UTF-8, at most 31
    // UTF-16 code units, unique among their siblings (compared as the format compares them);
    // a name that breaks these rules throws StoreError.
    EntryId AddStorage(EntryId parent, std::string_view name);
    void AddStream(EntryId parent, std::string_view name, std::string bytes);

    // The whole file.
    std::string Bytes() const;

  private:
    struct Entry {
        std::u16string name;
        bool storage = false;
        std::string data;
        std::vector<EntryId> children;
    };
    EntryId Add(EntryId parent, std::string_view name, bool storage, std::string bytes);

    std::vector<Entry> entries_;
};

}  // namespace tarnwick::store::msg
