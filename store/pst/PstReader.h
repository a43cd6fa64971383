#pragma once
// A reader of PST files (Unicode and ANSI) for the structural checker: header, both B-trees,
// blocks, data trees, subnode trees, heaps, BTHs, property contexts and table contexts. It
// reports what it cannot read by throwing StoreError with the place and the fault.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/pst/PstBytes.h"

namespace tarnwick::store::pst {

struct BbtInfo {
    std::uint64_t ib = 0;
    std::uint16_t cb = 0;
    std::uint16_t cRef = 0;
};
struct NbtInfo {
    std::uint64_t bidData = 0;
    std::uint64_t bidSub = 0;
    std::uint32_t nidParent = 0;
};
struct SubnodeInfo {
    std::uint64_t bidData = 0;
    std::uint64_t bidSub = 0;
};
struct BTreePage {
    std::uint64_t offset;
    std::uint64_t bid;
    std::uint8_t ptype;
    std::uint8_t level;
};

class PstReader {
  public:
    // `bytes` must outlive the reader.
    explicit PstReader(std::string_view bytes);
    // Reads through `bytes`, which must outlive the reader.
    explicit PstReader(const PstBytes& bytes);

    bool Unicode() const { return unicode_; }
    const PstBytes& Bytes() const { return *bytes_; }
    std::uint16_t Version() const { return version_; }
    std::uint8_t CryptMethod() const { return crypt_; }

    // Header fields.
    std::uint64_t NextBid() const { return nextBid_; }
    std::uint64_t NextPageBid() const { return nextPageBid_; }
    std::uint32_t NidCounter(std::uint32_t type) const { return rgnid_[type]; }
    std::uint64_t FileEof() const { return fileEof_; }
    std::uint64_t AMapLast() const { return amapLast_; }
    std::uint64_t AMapFree() const { return amapFree_; }
    std::uint8_t AMapValid() const { return amapValid_; }
    std::uint32_t StoredPartialCrc() const { return partialCrc_; }
    std::uint32_t StoredFullCrc() const { return fullCrc_; }
    std::uint32_t ComputedPartialCrc() const;
    std::uint32_t ComputedFullCrc() const;
    std::uint8_t Sentinel() const { return sentinel_; }

    // Loaded by ReadBTrees; problems found on the way go to `problems`.
    void ReadBTrees(std::vector<std::string>& problems);
    const std::map<std::uint64_t, BbtInfo>& Blocks() const { return bbt_; }
    const std::map<std::uint32_t, NbtInfo>& Nodes() const { return nbt_; }
    const std::vector<BTreePage>& Pages() const { return pages_; }

    std::size_t PageSize() const { return 512; }
    std::size_t BlockTrailerSize() const { return unicode_ ? 16 : 12; }
    std::size_t BidSize() const { return unicode_ ? 8 : 4; }
    std::size_t MaxBlockData() const { return 8192 - BlockTrailerSize(); }

    // The decoded payload of one block (checks its trailer).
    std::string ReadBlock(std::uint64_t bid) const;
    // The data of a node as its list of data blocks (one, or the leaves of a data tree).
    std::vector<std::string> ReadDataBlocks(std::uint64_t bid) const;
    std::string ReadData(std::uint64_t bid) const;
    std::map<std::uint32_t, SubnodeInfo> ReadSubnodes(std::uint64_t bid) const;

  private:
    void ReadHeader();
    std::uint64_t ReadWord(std::string_view in, std::size_t at) const;
    void ReadPage(std::uint64_t ib, std::uint64_t bid, std::uint8_t ptype, std::uint64_t expectKey,
                  bool checkKey, int expectLevel, std::vector<std::string>& problems);

    std::shared_ptr<const PstBytes> owned_;  // set when the reader was given bytes in memory
    const PstBytes* bytes_ = nullptr;
    std::string header_;  // the header record, read once
    bool unicode_ = true;
    std::uint16_t version_ = 0;
    std::uint8_t crypt_ = 0;
    std::uint8_t sentinel_ = 0;
    std::uint64_t nextBid_ = 0, nextPageBid_ = 0;
    std::uint32_t rgnid_[32] = {};
    std::uint64_t fileEof_ = 0, amapLast_ = 0, amapFree_ = 0;
    std::uint8_t amapValid_ = 0;
    std::uint64_t nbtBid_ = 0, nbtIb_ = 0, bbtBid_ = 0, bbtIb_ = 0;
    std::uint32_t partialCrc_ = 0, fullCrc_ = 0;
    std::map<std::uint64_t, BbtInfo> bbt_;
    std::map<std::uint32_t, NbtInfo> nbt_;
    std::vector<BTreePage> pages_;
    std::unordered_set<std::uint64_t> visitedPages_;
};

// A heap-on-node over the data blocks of one node.
class HeapReader {
  public:
    explicit HeapReader(std::vector<std::string> blocks);
    std::uint8_t ClientSig() const { return clientSig_; }
    std::uint32_t UserRoot() const { return userRoot_; }
    std::string_view Item(std::uint32_t hid) const;
    std::size_t BlockCount() const { return blocks_.size(); }

  private:
    std::vector<std::string> blocks_;
    std::vector<std::vector<std::uint16_t>> offsets_;
    std::uint8_t clientSig_ = 0;
    std::uint32_t userRoot_ = 0;
};

// Records of a BTH (leaf records, in order), with their key size.
struct BthRecords {
    std::uint8_t cbKey = 0;
    std::uint8_t cbEnt = 0;
    std::vector<std::string_view> records;
};
BthRecords ReadBth(const HeapReader& heap, std::uint32_t headerHid);

// A property context: tag → stored value bytes (inline values as 4 bytes).
struct PcProperty {
    std::uint32_t tag;
    std::string value;
};
std::map<std::uint16_t, PcProperty> ReadPropertyContext(
    const PstReader& pst, const std::vector<std::string>& blocks,
    const std::map<std::uint32_t, SubnodeInfo>& subnodes);

struct TcColumn {
    std::uint32_t tag;
    std::uint16_t ib;
    std::uint8_t cb;
    std::uint8_t bit;
};
struct TableData {
    std::uint16_t rgib[4] = {};
    std::vector<TcColumn> columns;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rowIndex;  // row id, row number
    std::vector<std::string> rows;
    // Cell value (variable cells resolved), or nullopt-like empty with `present` false.
    bool Cell(const PstReader& pst, const HeapReader& heap,
              const std::map<std::uint32_t, SubnodeInfo>& subnodes, std::size_t row,
              std::uint32_t tag, std::string& value) const;
};
TableData ReadTableContext(const PstReader& pst, const HeapReader& heap,
                           const std::map<std::uint32_t, SubnodeInfo>& subnodes);

// Resolves an HNID (heap item or subnode) to bytes.
std::string ReadHnid(const PstReader& pst, const HeapReader& heap,
                     const std::map<std::uint32_t, SubnodeInfo>& subnodes, std::uint32_t hnid);

}  // namespace tarnwick::store::pst
