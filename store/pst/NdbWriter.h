#pragma once
// The node database layer of a PST written once, from start to end ([MS-PST] 2.2, 2.6.1).
//
// Blocks are appended as they arrive, 64-byte aligned, never across an allocation-map
// interval; each finished interval gets its AMap (and PMap/FMap/FPMap where they belong).
// What the writer keeps is index-sized: the BBT is written as blocks arrive (a page of 20
// entries at a time, and the pages above them as they fill); message nodes, which arrive in
// key order, go to NBT leaf pages 15 at a time, and one reference per such page is kept for
// the NBT's upper levels; the few other nodes are kept whole. At the end both B-trees are
// finished bottom-up, the density list and the header (with both CRCs) are
// written last, and the sink is committed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/pst/Format.h"
#include "store/pst/Sink.h"

namespace tarnwick::store::pst {

struct SubnodeEntry {
    std::uint32_t nid = 0;
    std::uint64_t bidData = 0;
    std::uint64_t bidSub = 0;
};

class NdbWriter;

// Streams one value into a data tree: full 8,176-byte blocks as the bytes arrive, then an
// XBLOCK or XXBLOCK over them on Finish. Keeps only the block ids.
class DataTreeWriter {
  public:
    explicit DataTreeWriter(NdbWriter& ndb) : ndb_(ndb) {}
    void Append(std::string_view bytes);
    // The id of the tree's root block (0 for no bytes at all).
    std::uint64_t Finish();

  private:
    NdbWriter& ndb_;
    std::string pending_;
    std::vector<std::uint64_t> blocks_;
    std::uint64_t total_ = 0;
};

class NdbWriter {
  public:
    NdbWriter(Sink& sink, std::uint8_t cryptMethod);

    // An external data block (encoded with the crypt method), payload ≤ 8,176 bytes.
    std::uint64_t WriteDataBlock(std::string_view payload);
    // A value of any size: one block, or a data tree.
    std::uint64_t WriteData(std::string_view bytes);
    // Blocks given already cut (heap blocks, row-matrix blocks): one, or a tree over them.
    // Every block but the last must be a full 8,176 bytes when there are several.
    std::uint64_t WriteBlocks(const std::vector<std::string>& blocks);
    // A data tree over blocks already written (in order; all but the last full).
    std::uint64_t WriteTreeOf(const std::vector<std::uint64_t>& bids, std::uint64_t total) {
        return WriteTree(bids, total);
    }
    // A subnode B-tree (SLBLOCK, or SIBLOCK over SLBLOCKs); 0 when there are no entries.
    std::uint64_t WriteSubnodeTree(std::vector<SubnodeEntry> entries);

    // The next free index for top-level nodes of `type`.
    std::uint32_t NewNid(std::uint32_t type);
    // Keeps NewNid from handing out `nid`'s index (a node written later under a fixed id).
    void ReserveNid(std::uint32_t nid);
    void AddNode(std::uint32_t nid, std::uint64_t bidData, std::uint64_t bidSub,
                 std::uint32_t nidParent);

    // Builds the B-trees, the maps and the header, and commits the sink.
    void Finish();

    std::uint64_t BytesWritten() const { return cursor_; }

  private:
    friend class DataTreeWriter;
    std::uint64_t WriteInternalBlock(std::string_view payload);
    std::uint64_t WriteTree(const std::vector<std::uint64_t>& bids, std::uint64_t total);
    std::uint64_t WriteBlock(std::string_view payload, bool internal);
    std::uint64_t Reserve(std::uint64_t size, std::uint64_t align);
    void OpenInterval(std::uint64_t index);
    void CloseInterval();
    void WritePage(std::uint64_t offset, std::string body, std::uint8_t ptype, std::uint64_t bid,
                   bool signature);
    struct BtRef {
        std::uint64_t key;
        std::uint64_t bid;
        std::uint64_t ib;
    };
    BtRef WriteBtPage(std::uint8_t ptype, const std::string& entries, std::size_t count,
                      std::uint64_t firstKey, std::size_t entrySize, std::size_t maxEntries,
                      std::uint8_t level);
    // Intermediate levels over leaf pages already written (in key order); the root.
    BtRef WriteUpperLevels(std::uint8_t ptype, std::vector<BtRef> refs);
    void FlushBbtLeaf();
    // The BBT's pages above the leaves are written as the levels below fill (blocks arrive in
    // key order), so only a few refs per level are held, never one per leaf.
    BtRef WriteIntermediatePage(std::uint8_t ptype, const std::vector<BtRef>& refs,
                                std::uint8_t level);
    void AddBbtRef(std::size_t level, const BtRef& ref);
    BtRef FinishBbt();
    void FlushMessageNbtLeaf();
    void WriteHeader(const BtRef& nbt, const BtRef& bbt);

    struct BbtEntry {
        std::uint64_t bid;
        std::uint64_t ib;
        std::uint16_t cb;
        std::uint16_t cRef;
    };
    struct NbtEntry {
        std::uint32_t nid;
        std::uint32_t nidParent;
        std::uint64_t bidData;
        std::uint64_t bidSub;
    };

    Sink& sink_;
    std::uint8_t crypt_;
    std::uint64_t cursor_ = 0;
    std::uint64_t interval_ = 0;
    std::string amap_;  // bits of the open interval
    std::uint64_t freeSlots_ = 0;
    std::vector<std::uint8_t> longestFree_;                            // per AMap, for the FMaps
    std::vector<std::pair<std::uint32_t, std::uint32_t>> freeByAMap_;  // for the DList
    std::uint64_t nextBid_ = 4;                                        // step 4
    std::uint64_t nextPageBid_ = 1;
    std::uint32_t nidIndex_[32];
    // Leaves are written as they fill: blocks arrive in BID order, and messages (the bulk of
    // the nodes) in NID order above every other node. Only one page of each is pending.
    std::vector<BbtEntry> bbt_;
    struct BtLevel {
        std::vector<BtRef> refs;  // not yet below a page of the next level; fewer than 20
        bool grouped = false;     // a page of the next level was written from this level
    };
    std::vector<BtLevel> bbtLevels_;
    std::vector<NbtEntry> messageNodes_;
    std::vector<BtRef> messageLeaves_;
    std::vector<NbtEntry> nbt_;  // the other nodes, written at the end
    std::uint32_t lastMessageNid_ = 0;
    bool finished_ = false;
    std::string blockBuffer_;
};

}  // namespace tarnwick::store::pst
