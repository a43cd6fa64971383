#pragma once
// The lists, tables and properties layer ([MS-PST] 2.3) as written: heap-on-node, BTree-on-heap,
// property contexts and table contexts, with values too big for the heap moved to subnodes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/mapi/PropertyBag.h"
#include "store/pst/NdbWriter.h"
#include "store/pst/RowIdRuns.h"

namespace tarnwick::store::pst {

inline constexpr std::uint8_t kClientSigTc = 0x7C, kClientSigBth = 0xB5, kClientSigPc = 0xBC;

// The subnodes of one node being built. Like Outlook, all the subnodes below one message
// (attachments, values, nested tables, embedded messages) draw their NID index from one
// counter, so a NID is unique in the message's whole subnode hierarchy: libpst looks nested
// subnodes up in one flat list.
struct SubnodeList {
    explicit SubnodeList(std::uint32_t* sharedCounter = nullptr) : counter(sharedCounter) {}
    std::vector<SubnodeEntry> entries;
    std::uint32_t ownCounter = 0x400;
    std::uint32_t* counter;
    std::uint32_t NewNid(std::uint32_t type) {
        return MakeNid(type, ++(counter != nullptr ? *counter : ownCounter));
    }
};

class HeapBuilder {
  public:
    // With `stream`, full blocks that nothing refers back to are written as soon as the next
    // block starts, so a big table's heap is not held in memory.
    explicit HeapBuilder(std::uint8_t clientSig, NdbWriter* stream = nullptr)
        : clientSig_(clientSig), stream_(stream) {}
    // `bytes` ≤ 3,580; returns the item's HID.
    std::uint32_t Allocate(std::string_view bytes);
    // Overwrites an item with bytes of the same size.
    void Replace(std::uint32_t hid, std::string_view bytes);
    void SetUserRoot(std::uint32_t hid) { userRoot_ = hid; }
    // Writes the heap's blocks (all but the last filled to 8,176 bytes) and the data tree over
    // them; returns the node's bidData.
    std::uint64_t Write(NdbWriter& ndb);

  private:
    // A block still in memory has its contents; a block already written keeps only its id
    // and fill level, so a big streamed table costs a few bytes per written block.
    struct Block {
        struct Contents {
            std::string data;
            std::vector<std::uint16_t> ends;
        };
        std::unique_ptr<Contents> contents;
        std::uint64_t bid = 0;
        std::uint8_t level = 0;
    };
    static std::size_t HeaderSize(std::size_t index);
    static bool Flushable(std::size_t index);
    std::string Serialize(std::size_t index) const;
    void FlushBlock(std::size_t index);

    std::uint8_t clientSig_;
    NdbWriter* stream_;
    std::uint32_t userRoot_ = 0;
    std::vector<Block> blocks_;
};

// Converts a value to the stored bytes of its type (strings to UTF-16LE, MV layout, ...).
std::string EncodeValue(mapi::PropTag tag, const mapi::PropertyValue& value);
// The same bytes as EncodeValue, without a copy where the stored form is the value itself
// (binaries); other values are encoded into `scratch`, which the view may point into.
std::string_view StoredBytes(mapi::PropTag tag, const mapi::PropertyValue& value,
                             std::string& scratch);
// A value's size class in a row or a PC record: 0 = variable (HNID), else bytes inline.
std::size_t FixedSize(std::uint16_t type);

// Stores a variable-size value in `heap`, or in a subnode when it is larger than a heap item.
std::uint32_t StoreVariable(NdbWriter& ndb, HeapBuilder& heap, SubnodeList& subnodes,
                            std::string_view bytes);

// Builds a BTH in `heap` from sorted fixed-size records (cbKey + cbEnt bytes each, one after
// the other); returns its BTHHEADER HID.
std::uint32_t BuildBth(HeapBuilder& heap, std::uint8_t cbKey, std::uint8_t cbEnt,
                       std::string_view records, std::uint32_t headerHid = 0);
// The same over `count` records that `records(first, n, out)` appends to `out` on demand, so
// that a big table's index is never held whole.
using BthRecordSource = std::function<void(std::size_t first, std::size_t n, std::string& out)>;
std::uint32_t BuildBth(HeapBuilder& heap, std::uint8_t cbKey, std::uint8_t cbEnt, std::size_t count,
                       const BthRecordSource& records, std::uint32_t headerHid = 0);

// Properties by reference, one per property id, in id order.
using PropertyList = std::vector<std::pair<mapi::PropTag, const mapi::PropertyValue*>>;
// `base` with `extra` laid over it (an id in `extra` replaces the id in `base`), less the
// tags in `removed`. Values are not copied: a big attachment stays where it is.
PropertyList MergeProperties(const mapi::PropertyBag& base, const mapi::PropertyBag& extra,
                             const std::vector<mapi::PropTag>& removed = {});
const mapi::PropertyValue* FindProperty(const PropertyList& list, mapi::PropTag tag);

// Writes a property context; the node's subnodes are added to `subnodes`. Returns bidData.
std::uint64_t WritePropertyContext(NdbWriter& ndb, const PropertyList& props,
                                   SubnodeList& subnodes);
std::uint64_t WritePropertyContext(NdbWriter& ndb, const mapi::PropertyBag& props,
                                   SubnodeList& subnodes);

// A table context built row by row: cell data goes to the heap (or subnodes) as rows arrive,
// the fixed part of each row is kept until Write.
class TableWriter {
  public:
    TableWriter(NdbWriter& ndb, std::vector<mapi::PropTag> columns,
                std::uint32_t* sharedCounter = nullptr);
    void AddRow(std::uint32_t rowId, std::uint32_t rowVersion, const mapi::PropertyBag& values);
    // The same from properties in tag order (MergeProperties), without copying them.
    void AddRow(std::uint32_t rowId, std::uint32_t rowVersion, const PropertyList& values);
    std::size_t RowCount() const { return rowIds_.size(); }
    // Writes the heap and row matrix; returns bidData, and the node's subnodes in `subnodes`.
    std::uint64_t Write(SubnodeList& subnodes);

  private:
    template <typename FindValue>
    void AddRowWith(std::uint32_t rowId, std::uint32_t rowVersion, const FindValue& find);

    struct Column {
        mapi::PropTag tag;
        std::uint16_t ib;
        std::uint8_t cb;
        std::uint8_t bit;
    };
    NdbWriter& ndb_;
    std::vector<Column> columns_;  // sorted by tag
    std::size_t rowSize_ = 0;
    std::uint16_t end4_ = 0, end2_ = 0, end1_ = 0;
    HeapBuilder heap_;
    std::unique_ptr<DataTreeWriter> rowTree_;  // once the rows fill blocks: written as they come
    SubnodeList subnodes_;
    std::uint32_t rowIndexHid_ = 0, infoHid_ = 0;
    std::string rows_;
    RowIdRuns rowIds_;
    std::string scratch_;  // a cell's encoded value
};

}  // namespace tarnwick::store::pst
