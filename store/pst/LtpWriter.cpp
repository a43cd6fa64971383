/*
 * Turns property bags and table rows into the heap, tree and row structures of PST nodes, and
 * hands the finished blocks to an NdbWriter. HeapBuilder packs small items into blocks and gives
 * each an HID; BuildBth stacks sorted records into a search tree inside such a heap.
 * WritePropertyContext makes one heap for one set of properties, while TableWriter collects rows
 * through AddRow and completes its index, row matrix and column description in Write. Values too
 * big for a heap item go to subnodes, whose entries are passed back to the caller. Header items
 * are reserved first with zeros and filled in last, since their contents depend on everything
 * allocated after them.
 */
#include "store/pst/LtpWriter.h"

#include <algorithm>
#include <map>

#include "base/Unicode.h"
#include "store/StoreError.h"

namespace tarnwick::store::pst {

using namespace mapi;

namespace {

// [MS-PST] 2.3.1.2: fill level of a heap block from its free bytes.
std::uint8_t FillLevel(std::size_t free) {
    // The limits fall, so the first one reached gives the level: 3,000 free bytes miss 3,584 but
    // reach 2,560, which is level 1. Higher levels mean fuller blocks.
    static constexpr std::size_t kLimits[] = {3584, 2560, 2048, 1792, 1536, 1280, 1024, 768,
                                              512,  256,  128,  64,   32,   16,   8};
    for (std::uint8_t level = 0; level < 15; ++level) {
        if (free >= kLimits[level])
            return level;
    }
    // Fewer than 8 bytes are free.
    return 15;
}

constexpr std::size_t kPageMapFixed = 4;  // cAlloc, cFree

}  // namespace

// The fill map is what makes the sizes differ. Block 0 has 8 bytes of fields and 4 bytes of map
// for blocks 0 to 7; blocks 8, 136, 264 and so on have a 2-byte field and 64 bytes of map, one
// nibble for each of 128 blocks; the others have just the 2-byte field.
std::size_t HeapBuilder::HeaderSize(std::size_t index) {
    if (index == 0)
        return 12;
    if (index >= 8 && (index - 8) % 128 == 0)
        return 66;
    return 2;
}

// Items are only ever added to the last block; room left in earlier blocks is not used again. An
// HID joins the block index in the upper 16 bits with the item's number, counted from 1, shifted
// left by 5. The first item of the heap is thus 0x20, and the second item of block 2 is 0x20040.
// No HID is 0, which leaves 0 free to mean "no item".
std::uint32_t HeapBuilder::Allocate(std::string_view bytes) {
    if (bytes.size() > kMaxHeapItem) {
        throw StoreError("internal error: a heap item of " + std::to_string(bytes.size()) +
                         " bytes");
    }
    // Tests the block as it would be serialized with the new item: header, data padded to an even
    // length, then the page map. The map needs one offset more than there are items, hence items +
    // 1. The cap of 2,047 is the largest item number that fits the 11 bits an HID has for it.
    auto fits = [&](const Block& block, std::size_t index) {
        const std::size_t items = block.contents->ends.size() + 1;
        const std::size_t used = HeaderSize(index) + block.contents->data.size() + bytes.size();
        return items <= 2047 && AlignUp(used, 2) + kPageMapFixed + 2 * (items + 1) <= kMaxBlockData;
    };
    if (blocks_.empty() || !fits(blocks_.back(), blocks_.size() - 1)) {
        // The block index must fit the upper 16 bits of an HID.
        if (blocks_.size() >= 0xFFFF) {
            throw StoreError("a table or property set is too large for a PST heap");
        }
        // The last block is complete once a new one is about to start, so this is the moment it
        // can leave memory. This must come before emplace_back, while it is still the last block.
        if (stream_ != nullptr && !blocks_.empty() && Flushable(blocks_.size() - 1))
            FlushBlock(blocks_.size() - 1);
        blocks_.emplace_back();
        blocks_.back().contents = std::make_unique<Block::Contents>();
    }
    Block::Contents& block = *blocks_.back().contents;
    block.data.append(bytes);
    // Ends are counted from the start of the data, without the block header; Serialize adds the
    // header size. An item begins where the one before it ends, so no start is stored.
    block.ends.push_back(static_cast<std::uint16_t>(block.data.size()));
    const auto blockIndex = static_cast<std::uint32_t>(blocks_.size() - 1);
    const auto itemIndex = static_cast<std::uint32_t>(block.ends.size());
    return (blockIndex << 16) | (itemIndex << 5);
}

// Works only while the block is in memory. Block 0 is never flushed, so headers reserved as the
// first items of a heap can be filled in at any time before Write.
void HeapBuilder::Replace(std::uint32_t hid, std::string_view bytes) {
    if (!blocks_.at(hid >> 16).contents) {
        throw StoreError("internal error: a heap item replaced after its block was written");
    }
    Block::Contents& block = *blocks_.at(hid >> 16).contents;
    // Undoes the encoding in Allocate: HID 0x40 gives item number 2, so index 1, which begins at
    // ends[0].
    const std::size_t item = ((hid >> 5) & 0x7FF) - 1;
    const std::size_t begin = item == 0 ? 0 : block.ends.at(item - 1);
    // The size must match because the ends of all later items in the block would otherwise be
    // wrong.
    if (block.ends.at(item) - begin != bytes.size()) {
        throw StoreError("internal error: heap item replaced by one of another size");
    }
    block.data.replace(begin, bytes.size(), bytes);
}

// Lays out header, item data and page map. Only the map's offset is set in the header here; Write
// fills in the rest. Items of 8 and 5 bytes in block 0 take bytes 12 to 24, a pad byte follows,
// the map starts at 26, and its offsets are 12, 20 and 25.
std::string HeapBuilder::Serialize(std::size_t index) const {
    const Block::Contents& block = *blocks_[index].contents;
    const std::size_t header = HeaderSize(index);
    std::string bytes(header, '\0');
    bytes += block.data;
    // The page map must start at an even offset. The pad byte belongs to no item, as the last
    // offset in the map stops before it.
    if (bytes.size() % 2 != 0)
        bytes.push_back('\0');
    const std::size_t ibHnpm = bytes.size();
    Set16(bytes, 0, static_cast<std::uint16_t>(ibHnpm));
    Put16(bytes, static_cast<std::uint16_t>(block.ends.size()));
    Put16(bytes, 0);
    Put16(bytes, static_cast<std::uint16_t>(header));
    for (std::uint16_t end : block.ends)
        Put16(bytes, static_cast<std::uint16_t>(header + end));
    return bytes;
}

bool HeapBuilder::Flushable(std::size_t index) {
    // Block 0 (HNHDR, written last) and the bitmap blocks (their fill map covers later blocks)
    // stay in memory until the end.
    return index != 0 && HeaderSize(index) == 2;
}

void HeapBuilder::FlushBlock(std::size_t index) {
    Block& block = blocks_[index];
    std::string bytes = Serialize(index);
    // The level is taken before the padding, so that it reflects the room really left in the
    // block. Write needs it later for the fill maps, when the contents are gone.
    block.level = FillLevel(kMaxBlockData - bytes.size());
    bytes.resize(kMaxBlockData, '\0');  // never the last block
    block.bid = stream_->WriteDataBlock(bytes);
    // From here on a null `contents` marks the block as written, which Replace and Write both
    // test.
    block.contents.reset();
}

std::uint64_t HeapBuilder::Write(NdbWriter& ndb) {
    // Entries for blocks already flushed stay empty. The header and map steps below touch only
    // block 0 and the bitmap blocks, which Flushable keeps in memory.
    std::vector<std::string> out(blocks_.size());
    std::vector<std::uint8_t> levels(blocks_.size());
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (!blocks_[i].contents) {
            levels[i] = blocks_[i].level;
            continue;
        }
        out[i] = Serialize(i);
        levels[i] = FillLevel(kMaxBlockData - out[i].size());
    }
    // Packs two levels into a byte, the earlier block in the low nibble: levels 15 and 3 give
    // 0x3F. The OR relies on the zeroed header from Serialize. Nibbles for blocks beyond the end
    // of the heap stay 0.
    auto fillMap = [&](std::string& bytes, std::size_t at, std::size_t first, std::size_t count) {
        for (std::size_t k = 0; k < count && first + k < levels.size(); ++k) {
            const std::size_t byte = at + k / 2;
            const std::uint8_t nibble = levels[first + k] & 0x0F;
            bytes[byte] = static_cast<char>(static_cast<unsigned char>(bytes[byte]) |
                                            (k % 2 == 0 ? nibble : nibble << 4));
        }
    };
    if (!out.empty()) {
        std::string& first = out[0];
        first[2] = static_cast<char>(0xEC);
        first[3] = static_cast<char>(clientSig_);
        // The user root and the levels of blocks 0 to 7 are known only now, which is why block 0
        // has to wait until the end.
        Set32(first, 4, userRoot_);
        fillMap(first, 8, 0, 8);
    }
    for (std::size_t i = 8; i < out.size(); i += 128) {
        fillMap(out[i], 2, i, 128);
    }
    // The ids are gathered in block order, whichever blocks were written early, because the block
    // index in an HID is a position in this list.
    std::vector<std::uint64_t> bids(blocks_.size());
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (!blocks_[i].contents) {
            bids[i] = blocks_[i].bid;
            // FlushBlock padded the block to full size, so it counts in full.
            total += kMaxBlockData;
            continue;
        }
        if (i + 1 < blocks_.size())
            out[i].resize(kMaxBlockData, '\0');
        total += out[i].size();
        bids[i] = ndb.WriteDataBlock(out[i]);
    }
    return ndb.WriteTreeOf(bids, total);
}

std::size_t FixedSize(std::uint16_t type) {
    switch (type) {
        case PtypInteger16:
            return 2;
        case PtypInteger32:
        case PtypErrorCode:
            return 4;
        case PtypBoolean:
            return 1;
        case PtypFloating64:
        case PtypInteger64:
        case PtypTime:
            return 8;
        default:
            // Strings, binaries, objects and multiple values have no fixed size; callers store a
            // 4-byte reference for them.
            return 0;
    }
}

std::string EncodeValue(PropTag tag, const PropertyValue& value) {
    const std::uint16_t type = TagType(tag);
    std::string out;
    switch (type) {
        case PtypInteger16:
            Put16(out, static_cast<std::uint16_t>(value.integer));
            break;
        case PtypInteger32:
        case PtypErrorCode:
            Put32(out, static_cast<std::uint32_t>(value.integer));
            break;
        case PtypBoolean:
            Put8(out, value.integer != 0 ? 1 : 0);
            break;
        case PtypInteger64:
        case PtypTime:
            Put64(out, static_cast<std::uint64_t>(value.integer));
            break;
        case PtypFloating64: {
            std::uint64_t bits = 0;
            // Copies the bit pattern of the double, so that no numeric conversion takes place.
            std::memcpy(&bits, &value.real, 8);
            Put64(out, bits);
            break;
        }
        case PtypString:
            out = Utf8ToUtf16Le(value.bytes);
            break;
        case PtypMultipleString:
        case PtypMultipleBinary: {
            std::vector<std::string> items;
            for (const std::string& item : value.values) {
                items.push_back(type == PtypMultipleString ? Utf8ToUtf16Le(item) : item);
            }
            Put32(out, static_cast<std::uint32_t>(items.size()));
            // Offsets count from the start of the value, past the count and the offset table. For
            // two strings of 4 and 2 encoded bytes the count is 2, the offsets are 12 and 16, and
            // the value is 18 bytes long. The last item has no end offset; it runs to the end of
            // the value.
            std::uint32_t offset = static_cast<std::uint32_t>(4 + 4 * items.size());
            for (const std::string& item : items) {
                Put32(out, offset);
                offset += static_cast<std::uint32_t>(item.size());
            }
            for (const std::string& item : items)
                out += item;
            break;
        }
        // The items are held as decimal text, and std::stoul throws if one does not start with a
        // number. No count is written, as the length of the value gives it.
        case PtypMultipleInteger32:
            for (const std::string& item : value.values)
                Put32(out, static_cast<std::uint32_t>(std::stoul(item)));
            break;
        default:
            out = value.bytes;
            break;
    }
    return out;
}

// The view points into `scratch` or into `value`, so it must be used before either changes;
// callers store the bytes before they encode the next value.
std::string_view StoredBytes(PropTag tag, const PropertyValue& value, std::string& scratch) {
    switch (TagType(tag)) {
        case PtypString:
            Utf8ToUtf16LeInto(value.bytes, scratch);
            return scratch;
        case PtypInteger16:
        case PtypInteger32:
        case PtypErrorCode:
        case PtypBoolean:
        case PtypInteger64:
        case PtypTime:
        case PtypFloating64:
        case PtypMultipleString:
        case PtypMultipleBinary:
        case PtypMultipleInteger32:
            scratch = EncodeValue(tag, value);
            return scratch;
        default:
            return value.bytes;  // binaries, GUIDs, objects: stored as they are
    }
}

// Returns a heap HID or a subnode NID in the same 4 bytes. The low five bits tell them apart: they
// are 0 in an HID and hold the node type in a NID.
std::uint32_t StoreVariable(NdbWriter& ndb, HeapBuilder& heap, SubnodeList& subnodes,
                            std::string_view bytes) {
    if (bytes.empty()) {
        return 0;  // Outlook stores empty values as HNID 0, without an allocation
    }
    if (bytes.size() <= kMaxHeapItem) {
        return heap.Allocate(bytes);
    }
    const std::uint32_t nid = subnodes.NewNid(kNidTypeLtp);
    subnodes.entries.push_back({nid, ndb.WriteData(bytes), 0});
    return nid;
}

// Builds the tree from the bottom up. With 4-byte keys and 4-byte data a leaf holds 447 records,
// so 1,000 records make leaves of 447, 447 and 106, and one upper item with three entries becomes
// the root. Records must come sorted by key. `records` is called once per leaf, with rising
// positions and no gaps, which lets a source read its data in sequence.
std::uint32_t BuildBth(HeapBuilder& heap, std::uint8_t cbKey, std::uint8_t cbEnt, std::size_t count,
                       const BthRecordSource& records, std::uint32_t headerHid) {
    // Callers that need the header at a known HID reserve it beforehand and pass it in.
    if (headerHid == 0)
        headerHid = heap.Allocate(std::string(8, '\0'));
    // With no records the header is still written, with root 0 and 0 levels.
    std::uint32_t root = 0;
    std::uint8_t levels = 0;
    if (count > 0) {
        // The leaves are made item by item from `records`; each level above them holds one
        // (first key, HID) record per item below, a few bytes per 400-odd records.
        const std::size_t leafSize = std::size_t{cbKey} + cbEnt;
        const std::size_t perLeaf = kMaxHeapItem / leafSize;
        std::string item;
        std::string level;
        std::uint32_t hid = 0;
        std::size_t items = 0;
        for (std::size_t first = 0; first < count; first += perLeaf) {
            item.clear();
            records(first, std::min(perLeaf, count - first), item);
            hid = heap.Allocate(item);
            // An entry for the level above starts with the key of the leaf's first record.
            level.append(item, 0, cbKey);
            Put32(level, hid);
            ++items;
        }
        const std::size_t upperSize = cbKey + 4u;
        // Rounded down to whole entries, so that cutting `level` into pieces never splits one.
        const std::size_t perUpper = (kMaxHeapItem / upperSize) * upperSize;
        std::string next;
        // A single leaf is itself the root and leaves `levels` at 0. Otherwise each pass adds a
        // level until one item is left.
        while (items > 1) {
            ++levels;
            next.clear();
            items = 0;
            for (std::size_t at = 0; at < level.size(); at += perUpper) {
                const std::string_view upper = std::string_view(level).substr(at, perUpper);
                hid = heap.Allocate(upper);
                next.append(upper.substr(0, cbKey));
                Put32(next, hid);
                ++items;
            }
            level.swap(next);
        }
        // The last item allocated is the single one at the top.
        root = hid;
    }
    std::string header;
    Put8(header, kClientSigBth);
    Put8(header, cbKey);
    Put8(header, cbEnt);
    Put8(header, levels);
    Put32(header, root);
    heap.Replace(headerHid, header);
    return headerHid;
}

std::uint32_t BuildBth(HeapBuilder& heap, std::uint8_t cbKey, std::uint8_t cbEnt,
                       std::string_view records, std::uint32_t headerHid) {
    const std::size_t size = std::size_t{cbKey} + cbEnt;
    // `records` is read only during this call, so the view need not outlive it.
    return BuildBth(
        heap, cbKey, cbEnt, records.size() / size,
        [&](std::size_t first, std::size_t n, std::string& out) {
            out.append(records.substr(first * size, n * size));
        },
        headerHid);
}

// The list points into both bags, so they must stay alive and unchanged while it is used.
// `removed` is tested only against entries of `base`; what `extra` holds is always kept.
PropertyList MergeProperties(const PropertyBag& base, const PropertyBag& extra,
                             const std::vector<PropTag>& removed) {
    // Both bags are in tag order, which is id order (a bag holds one tag per id): one merge.
    PropertyList out;
    out.reserve(base.All().size() + extra.All().size());
    auto b = base.All().begin();
    const auto bEnd = base.All().end();
    auto e = extra.All().begin();
    const auto eEnd = extra.All().end();
    auto keep = [&](PropTag tag) {
        return std::find(removed.begin(), removed.end(), tag) == removed.end();
    };
    while (b != bEnd || e != eEnd) {
        // Compares ids and not whole tags, so a value in `extra` also replaces one of another type
        // with the same id.
        if (e == eEnd || (b != bEnd && TagId(b->first) < TagId(e->first))) {
            if (keep(b->first))
                out.emplace_back(b->first, &b->second);
            ++b;
            continue;
        }
        if (b != bEnd && TagId(b->first) == TagId(e->first))
            ++b;  // the id's value in `extra` replaces the one in `base`
        out.emplace_back(e->first, &e->second);
        ++e;
    }
    return out;
}

// Matches the whole tag, type included; a property present under another type gives null.
const PropertyValue* FindProperty(const PropertyList& list, PropTag tag) {
    for (const auto& [candidate, value] : list) {
        if (candidate == tag)
            return value;
    }
    return nullptr;
}

std::uint64_t WritePropertyContext(NdbWriter& ndb, const PropertyBag& props,
                                   SubnodeList& subnodes) {
    // The empty bag is a temporary, but it lives until the call returns and no entry points into
    // it.
    return WritePropertyContext(ndb, MergeProperties(props, PropertyBag{}), subnodes);
}

// Each property becomes an 8-byte record: id, type, and 4 bytes holding the value or a reference
// to it. The records go into the BTH with the id as 2-byte key, so `props` must be in id order.
// The heap has no stream, so it stays in memory until Write.
std::uint64_t WritePropertyContext(NdbWriter& ndb, const PropertyList& props,
                                   SubnodeList& subnodes) {
    HeapBuilder heap(kClientSigPc);
    // Being the first item, the header gets HID 0x20.
    const std::uint32_t header = heap.Allocate(std::string(8, '\0'));
    std::string records;
    records.reserve(8 * props.size());
    // Encoded values pass through one buffer per thread; a very big one is not kept.
    thread_local std::string scratch;
    // The destructor also runs when a write throws, so a buffer above 1 MiB is given up in that
    // case too.
    struct Release {
        ~Release() {
            if (scratch.capacity() > (1U << 20))
                std::string().swap(scratch);
        }
    } release;
    for (const auto& [tag, valuePointer] : props) {
        const PropertyValue& value = *valuePointer;
        const std::uint16_t type = TagType(tag);
        std::string& record = records;
        Put16(record, TagId(tag));
        Put16(record, type);
        const std::size_t fixed = FixedSize(type);
        if (fixed != 0 && fixed <= 4) {
            std::string inline4 = EncodeValue(tag, value);
            // Short values are padded with zeros to fill the field: a true boolean becomes 01 00
            // 00 00.
            inline4.resize(4, '\0');
            record += inline4;
        } else if (fixed == 8) {
            // Eight bytes do not fit the record, so the value gets a heap item and the record its
            // HID.
            Put32(record, heap.Allocate(EncodeValue(tag, value)));
        } else if (type == PtypBinary && tag == PidTagAttachDataBinary) {
            // Attachment bytes go straight from the message to the file: no copy of a big value.
            const std::string_view bytes = value.bytes;
            Put32(
                record,
                bytes.size() <= kMaxHeapItem ? (bytes.empty() ? 0 : heap.Allocate(bytes)) : [&] {
                    const std::uint32_t nid = subnodes.NewNid(kNidTypeLtp);
                    subnodes.entries.push_back({nid, ndb.WriteData(bytes), 0});
                    return nid;
                }());
        } else if (type == PtypObject) {
            // An object value always gets a heap item and never moves to a subnode; Allocate
            // throws if it is above the item limit.
            Put32(record, heap.Allocate(value.bytes));
        } else {
            Put32(record, StoreVariable(ndb, heap, subnodes, StoredBytes(tag, value, scratch)));
        }
    }
    BuildBth(heap, 2, 6, records, header);
    heap.SetUserRoot(header);
    return heap.Write(ndb);
}

// Fixes the row layout and reserves both header items. With one 8-byte, one string and one boolean
// column, the row id is at 0, the version at 4, and the cells are at 8, 16 and 20. The 5 existence
// bits take one byte at 21, so a row is 22 bytes.
TableWriter::TableWriter(NdbWriter& ndb, std::vector<PropTag> columns, std::uint32_t* sharedCounter)
    : ndb_(ndb), heap_(kClientSigTc, &ndb), subnodes_(sharedCounter) {
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    // These two are placed by hand at the front of the row, so a caller's copy would give them a
    // second cell.
    columns.erase(
        std::remove_if(columns.begin(), columns.end(),
                       [](PropTag t) { return t == PidTagLtpRowId || t == PidTagLtpRowVer; }),
        columns.end());
    // Row layout: row id and version first, then 8-byte, 4-byte, 2-byte and 1-byte cells, then
    // the cell existence bitmap.
    std::vector<Column> layout;
    layout.push_back({PidTagLtpRowId, 0, 4, 0});
    layout.push_back({PidTagLtpRowVer, 4, 4, 1});
    std::uint16_t ib = 8;
    std::uint8_t bit = 2;
    for (std::size_t size : {8, 4, 2, 1}) {
        for (PropTag tag : columns) {
            std::size_t cb = FixedSize(TagType(tag));
            // A variable-size cell holds a 4-byte reference and sits among the 4-byte cells.
            if (cb == 0)
                cb = 4;
            if (cb != size)
                continue;
            layout.push_back({tag, ib, static_cast<std::uint8_t>(cb), bit++});
            ib = static_cast<std::uint16_t>(ib + cb);
        }
        // Set after the 8-byte pass and again after the 4-byte pass; the second value stands, and
        // covers both groups.
        if (size == 8 || size == 4)
            end4_ = ib;
        if (size == 2)
            end2_ = ib;
        if (size == 1)
            end1_ = ib;
    }
    rowSize_ = end1_ + (layout.size() + 7) / 8;
    // Offsets and bits are already assigned, so sorting changes only the order in which columns
    // are visited and described. The AddRow overload for lists depends on this order.
    std::sort(layout.begin(), layout.end(),
              [](const Column& a, const Column& b) { return a.tag < b.tag; });
    columns_ = std::move(layout);
    // Outlook's order: the RowIndex header at HID 0x20, TCINFO at 0x40.
    rowIndexHid_ = heap_.Allocate(std::string(8, '\0'));
    // The size must equal what Write puts there, 22 bytes plus 8 per column, or Replace will
    // throw. Both items lie in block 0 and so stay in memory.
    infoHid_ = heap_.Allocate(std::string(22 + 8 * columns_.size(), '\0'));
}

void TableWriter::AddRow(std::uint32_t rowId, std::uint32_t rowVersion, const PropertyBag& values) {
    AddRowWith(rowId, rowVersion, [&](PropTag tag) { return values.Find(tag); });
}

void TableWriter::AddRow(std::uint32_t rowId, std::uint32_t rowVersion,
                         const PropertyList& values) {
    // The list is in tag order, as the columns are looked up: one pass over it.
    auto next = values.begin();
    // The position only moves forward, so the lookup works because AddRowWith asks for tags in
    // rising order.
    AddRowWith(rowId, rowVersion, [&](PropTag tag) -> const PropertyValue* {
        while (next != values.end() && next->first < tag)
            ++next;
        return next != values.end() && next->first == tag ? next->second : nullptr;
    });
}

template <typename FindValue>
void TableWriter::AddRowWith(std::uint32_t rowId, std::uint32_t rowVersion, const FindValue& find) {
    std::string row(rowSize_, '\0');
    for (const Column& column : columns_) {
        std::string cell;
        if (column.tag == PidTagLtpRowId) {
            Put32(cell, rowId);
        } else if (column.tag == PidTagLtpRowVer) {
            Put32(cell, rowVersion);
        } else {
            const PropertyValue* value = find(column.tag);
            // An absent value leaves its cell zero and its bit clear. An empty string also stores
            // 0, but its bit is set, which keeps the two apart.
            if (value == nullptr)
                continue;
            if (FixedSize(TagType(column.tag)) != 0) {
                cell = EncodeValue(column.tag, *value);
            } else {
                Put32(cell, StoreVariable(ndb_, heap_, subnodes_,
                                          StoredBytes(column.tag, *value, scratch_)));
            }
        }
        row.replace(column.ib, cell.size(), cell);
        // Bits count from the top of each byte: bit 10 is 0x20 in the second bitmap byte.
        const std::size_t ceb = end1_ + column.bit / 8;
        row[ceb] =
            static_cast<char>(static_cast<unsigned char>(row[ceb]) | (0x80 >> (column.bit % 8)));
    }
    rows_ += row;
    rowIds_.Add(rowId);
    // Rows never straddle blocks and every block but the last is filled to 8,176 bytes; full
    // blocks go to the file at once (one block is always kept back as the possible last one).
    const std::size_t blockRows = (kMaxBlockData / rowSize_) * rowSize_;
    if (rows_.size() >= 2 * blockRows) {
        if (!rowTree_)
            rowTree_ = std::make_unique<DataTreeWriter>(ndb_);
        std::string block = rows_.substr(0, blockRows);
        block.resize(kMaxBlockData, '\0');
        rowTree_->Append(block);
        rows_.erase(0, blockRows);
    }
}

// Completes the table in a fixed order: the row index and the row matrix first, as both may add
// heap items, then the column description that refers to them, then the heap itself. The heap and
// its blocks are not reset, so a writer serves for one table.
std::uint64_t TableWriter::Write(SubnodeList& subnodes) {
    // The row index: (row id, row position) in id order. Rows mostly arrive in id order
    // (messages get rising ids); then the index is made from the ids as it is written.
    if (rowIds_.Rising()) {
        RowIdRuns::Reader ids(rowIds_);
        BuildBth(
            heap_, 4, 4, rowIds_.size(),
            [&](std::size_t first, std::size_t n, std::string& out) {
                for (std::size_t i = first; i < first + n; ++i) {
                    Put32(out, ids.Next());  // the leaves are asked for in order
                    Put32(out, static_cast<std::uint32_t>(i));
                }
            },
            rowIndexHid_);
    } else {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> index;
        index.reserve(rowIds_.size());
        RowIdRuns::Reader ids(rowIds_);
        for (std::size_t i = 0; i < rowIds_.size(); ++i)
            index.emplace_back(ids.Next(), static_cast<std::uint32_t>(i));
        // Pairs sort by row id first, so each position stays with its id and the index gets the
        // key order it needs.
        std::sort(index.begin(), index.end());
        BuildBth(
            heap_, 4, 4, index.size(),
            [&](std::size_t first, std::size_t n, std::string& out) {
                for (std::size_t i = first; i < first + n; ++i) {
                    Put32(out, index[i].first);
                    Put32(out, index[i].second);
                }
            },
            rowIndexHid_);
    }
    rowIds_.Clear();

    // Stays 0 for a table without rows.
    std::uint32_t hnidRows = 0;
    if (!rows_.empty() || rowTree_) {
        // A small matrix fits in one heap item: at 22 bytes a row, up to 162 rows. Once blocks
        // have gone to the row tree, the rest must follow them there, however small.
        if (!rowTree_ && rows_.size() <= kMaxHeapItem) {
            hnidRows = heap_.Allocate(rows_);
        } else {
            // Rows never straddle blocks; every block but the last is filled to 8,176 bytes.
            const std::size_t perBlock = kMaxBlockData / rowSize_;
            if (!rowTree_)
                rowTree_ = std::make_unique<DataTreeWriter>(ndb_);
            const std::size_t pending = rows_.size() / rowSize_;
            for (std::size_t first = 0; first < pending; first += perBlock) {
                const std::size_t count = std::min(perBlock, pending - first);
                std::string block = rows_.substr(first * rowSize_, count * rowSize_);
                // Only the last block keeps its true length, so that the end of the rows can be
                // told from padding.
                if (first + count < pending)
                    block.resize(kMaxBlockData, '\0');
                rowTree_->Append(block);
            }
            hnidRows = subnodes_.NewNid(kNidTypeLtp);
            subnodes_.entries.push_back({hnidRows, rowTree_->Finish(), 0});
            rowTree_.reset();
        }
    }
    std::string info;
    Put8(info, kClientSigTc);
    Put8(info, static_cast<std::uint8_t>(columns_.size()));
    Put16(info, end4_);
    Put16(info, end2_);
    Put16(info, end1_);
    Put16(info, static_cast<std::uint16_t>(rowSize_));
    Put32(info, rowIndexHid_);
    Put32(info, hnidRows);
    Put32(info, 0);
    for (const Column& column : columns_) {
        Put32(info, column.tag);
        Put16(info, column.ib);
        Put8(info, column.cb);
        Put8(info, column.bit);
    }
    heap_.Replace(infoHid_, info);
    heap_.SetUserRoot(infoHid_);
    const std::uint64_t bid = heap_.Write(ndb_);
    // Replaces what the caller's list held, its counter included, whereas WritePropertyContext
    // adds to the list it is given.
    subnodes = std::move(subnodes_);
    rows_.clear();
    return bid;
}

}  // namespace tarnwick::store::pst
