/*
 * Runs a fixed series of consistency checks over a PST and returns the findings as lines of text,
 * an empty list meaning that no check objected. CheckPst and CheckPstFile wrap their input in a
 * PstBytes and hand it to a Checker, whose Run opens a PstReader, loads the B-trees and works up
 * from blocks and nodes to folders and messages. Later steps rely on what earlier ones stored: the
 * B-trees feed the checks after them, and the folder checks need the property values gathered from
 * the nodes beforehand. A StoreError from a damaged part becomes a line in the same list.
 */
#include "store/pst/PstChecker.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/StoreError.h"
#include "store/mapi/PropTags.h"
#include "store/pst/Crc.h"
#include "store/pst/Format.h"
#include "store/pst/PstBytes.h"
#include "store/pst/PstReader.h"
#include "store/pst/PstWriter.h"

namespace tarnwick::store::pst {

namespace {

// The longest result is "0x", 16 digits and the closing zero, 19 bytes, so the buffer cannot cut a
// value short.
std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// A fixed-size value as it is compared: a table cell and a property context hold such values
// in fields of different widths (a boolean is one byte in a row, four in a property context);
// the value is what counts.
std::string_view ComparedValue(std::uint16_t type, std::string_view value) {
    std::size_t width = 0;
    switch (type) {
        case mapi::PtypBoolean:
            // Any nonzero byte makes the value true, so a one-byte cell 01 and a four-byte 01 00
            // 00 00 both become the single byte 1. The length is given explicitly because a view
            // made from the bare literal "\0" would be empty. The literals live for the whole
            // program, so returning views of them is sound.
            return value.find_first_not_of('\0') == std::string_view::npos
                       ? std::string_view("\0", 1)
                       : std::string_view("\1", 1);
        case mapi::PtypInteger16:
            width = 2;
            break;
        case mapi::PtypInteger32:
        case mapi::PtypErrorCode:
            width = 4;
            break;
        case mapi::PtypInteger64:
        case mapi::PtypTime:
        case mapi::PtypFloating64:
            width = 8;
            break;
        default:
            return value;
    }
    // Only bytes beyond the type's width are dropped: a 16-bit 5 stored as 05 00 00 00 becomes 05
    // 00. A value shorter than the width stays short, and so differs from a full one by its size.
    // The result is a view into the caller's bytes.
    return value.substr(0, width);
}

// A value as it is compared with a table cell: values of up to 8 bytes as themselves, longer
// ones as a 64-bit FNV-1a hash; the length is part of both, so equal fingerprints mean equal
// values for fixed-size properties and, short of a hash collision, for strings.
struct Fingerprint {
    // Holds the packed bytes when size is at most 8 and the hash when it is larger. The two forms
    // cannot be confused, as equality also compares size.
    std::uint64_t word = 0;
    std::uint32_t size = 0;
    bool operator==(const Fingerprint&) const = default;
};
Fingerprint FingerprintOf(std::uint16_t type, std::string_view value) {
    value = ComparedValue(type, value);
    Fingerprint out;
    out.size = static_cast<std::uint32_t>(value.size());
    // The bytes are packed with the first one lowest, so 05 00 gives word 5 with size 2. A lone 05
    // gives the same word but size 1, and the two stay unequal.
    if (value.size() <= 8) {
        for (std::size_t i = 0; i < value.size(); ++i)
            out.word |= static_cast<std::uint64_t>(static_cast<unsigned char>(value[i])) << (8 * i);
        return out;
    }
    out.word = 14695981039346656037ULL;
    // FNV-1a mixes each byte in before it multiplies. The cast to unsigned char matters: a
    // negative char would otherwise extend its sign into the upper bits of the word.
    for (const char c : value) {
        out.word ^= static_cast<unsigned char>(c);
        out.word *= 1099511628211ULL;
    }
    return out;
}

// What the contents-table check needs of one message, kept instead of all its properties: a
// fingerprint of each property whose tag (with its type) is a contents-table column, by tag.
using RowValues = std::vector<std::pair<std::uint32_t, Fingerprint>>;
RowValues RowValuesOf(const std::map<std::uint16_t, PcProperty>& props) {
    // The column set is built on the first call and shared by later ones, since this runs once for
    // each top-level message.
    static const std::set<std::uint32_t> columns = [] {
        std::set<std::uint32_t> tags;
        for (const mapi::PropTag tag : ContentsTableColumns())
            tags.insert(static_cast<std::uint32_t>(tag));
        return tags;
    }();
    RowValues out;
    for (const auto& [id, prop] : props) {
        if (columns.count(prop.tag) != 0)
            out.emplace_back(prop.tag, FingerprintOf(mapi::TagType(prop.tag), prop.value));
    }
    // CompareRowWithMessage searches this list by binary search on the full 32-bit tag, so it must
    // be sorted by that key and not merely by the 16-bit id that orders the map.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    out.shrink_to_fit();
    return out;
}

// A range of the file in use, for the allocation-map check; its name is made only when it is
// reported, as there is one per block.
struct UsedRange {
    // Name uses this value as an index into its table, and What adds an id for kBlock and whatever
    // follows it. A new kind therefore needs a name at the same position and must go on the proper
    // side of kBlock.
    enum Kind : std::uint8_t { kAMap, kPMap, kFMap, kFPMap, kBlock, kNbtPage, kBbtPage };
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t id;  // the BID of a block or a B-tree page
    Kind kind;

    static std::string Name(Kind kind) {
        static const char* const names[] = {"AMap",  "PMap",     "FMap",    "FPMap",
                                            "block", "NBT page", "BBT page"};
        return names[kind];
    }
    std::string What() const { return kind >= kBlock ? Name(kind) + " " + Hex(id) : Name(kind); }
};

// Holds the working state of one check. The lists and counters are never cleared, so an object
// serves a single Run, and it keeps only a reference to the PstBytes, which must outlive it.
class Checker {
  public:
    explicit Checker(const PstBytes& bytes) : bytes_(bytes) {}

    std::vector<std::string> Run() {
        try {
            // The other checks all go through the reader, so when it cannot be built the result is
            // this one error.
            reader_.emplace(bytes_);
        } catch (const StoreError& error) {
            problems_.push_back(error.what());
            return problems_;
        }
        // A file that shrinks while it is checked ends the check with the read that failed.
        try {
            // ReadBTrees must come before the checks below it, which walk the reader's blocks,
            // nodes and pages. It gets the problem list itself, so its findings land between those
            // on the header and those on the blocks.
            CheckHeader();
            reader_->ReadBTrees(problems_);
            CheckBlocks();
            CheckNodes();
            CheckAllocationMaps();
            CheckMessaging();
            CheckReferenceCounts();
        } catch (const StoreError& error) {
            // What was found before the failing read is kept, and the error is added as the last
            // line.
            Problem(error.what());
        }
        return problems_;
    }

  private:
    void Problem(std::string text) {
        // Stops the list from growing without bound on a badly damaged file: once it holds 1000
        // lines, further texts passed here are dropped, though the checks go on.
        if (problems_.size() < 1000)
            problems_.push_back(std::move(text));
    }

    void CheckHeader() {
        const PstReader& pst = *reader_;
        if (Get16(bytes_.Read(kHeaderMagicClient, 2), 0) != kMagicClient)
            Problem("header: wMagicClient is not \"SM\"");
        const std::uint16_t version = pst.Version();
        if (version != 23 && version != 14 && version != 15) {
            Problem("header: wVer " + std::to_string(version) +
                    " (readers accept 14/15 for ANSI and 23 for Unicode)");
        }
        if (pst.StoredPartialCrc() != pst.ComputedPartialCrc())
            Problem("header: dwCRCPartial mismatch");
        // Only the Unicode header is held to a second, full checksum; an ANSI header is judged by
        // the partial one alone.
        if (pst.Unicode() && pst.StoredFullCrc() != pst.ComputedFullCrc())
            Problem("header: dwCRCFull mismatch");
        if (pst.Sentinel() != kSentinel)
            Problem("header: bSentinel is not 0x80");
        if (pst.CryptMethod() > 2)
            Problem("header: bCryptMethod " + std::to_string(pst.CryptMethod()) + " is unknown");
        // The header records the length the file should have, so a file cut short or with bytes
        // appended shows up here even when its structures still parse.
        if (pst.FileEof() != bytes_.Size()) {
            Problem("header: ibFileEof " + std::to_string(pst.FileEof()) +
                    " differs from the file size " + std::to_string(bytes_.Size()));
        }
        if (pst.AMapValid() == 0)
            Problem("header: fAMapValid says the allocation maps are invalid");
    }

    void CheckBlocks() {
        const PstReader& pst = *reader_;
        for (const auto& [bid, info] : pst.Blocks()) {
            // bidNextB is the next id to be given out, so a block whose id equals it is already at
            // fault.
            if (bid >= pst.NextBid())
                Problem("block " + Hex(bid) + ": BID not below bidNextB " + Hex(pst.NextBid()));
            // A block with an impossible length is not read at all; the loop moves on to the next
            // one.
            if (info.cb > pst.MaxBlockData()) {
                Problem("block " + Hex(bid) + ": cb " + std::to_string(info.cb) +
                        " larger than a block");
                continue;
            }
            if (info.ib % 64 != 0)
                Problem("block " + Hex(bid) + ": not 64-byte aligned");
            // The block is read only for the errors this raises, and its content is dropped.
            // Catching them inside the loop lets one bad block be reported without ending the
            // check of the rest.
            try {
                pst.ReadBlock(bid);
            } catch (const StoreError& error) {
                Problem(error.what());
            }
        }
    }

    void CheckNodes() {
        const PstReader& pst = *reader_;
        // Indexed by node type, the low five bits of a node id, hence 32 entries. A type with no
        // nodes keeps 0, which no counter can be below.
        std::uint32_t maxIndex[32] = {};
        for (const auto& [nid, info] : pst.Nodes()) {
            // A BID of 0 means that the node has no such block. Bit 0 is cleared before the lookup
            // because it is not part of the block's identity: references 0x104 and 0x105 mean the
            // same block.
            if (info.bidData != 0 && pst.Blocks().count(info.bidData & ~1ULL) == 0) {
                Problem("node " + Hex(nid) + ": data block " + Hex(info.bidData) +
                        " is not in the BBT");
            }
            if (info.bidSub != 0 && pst.Blocks().count(info.bidSub & ~1ULL) == 0) {
                Problem("node " + Hex(nid) + ": subnode block " + Hex(info.bidSub) +
                        " is not in the BBT");
            }
            const std::uint32_t type = NidType(nid);
            maxIndex[type] = std::max(maxIndex[type], NidIndex(nid));
            // Only folders are tested for an existing parent. A folder that is its own parent
            // passes, since its id is in the node list.
            if ((type == kNidTypeNormalFolder || type == kNidTypeSearchFolder) &&
                pst.Nodes().count(info.nidParent) == 0) {
                Problem("folder " + Hex(nid) + ": parent " + Hex(info.nidParent) +
                        " does not exist");
            }
        }
        if (pst.Unicode()) {
            for (std::uint32_t type : {kNidTypeNormalFolder, kNidTypeSearchFolder,
                                       kNidTypeNormalMessage, kNidTypeAssocMessage}) {
                // The counter may equal the highest index in use but must not be below it: with a
                // message at index 0x405, a counter of 0x405 passes and 0x404 is reported.
                if (maxIndex[type] > pst.NidCounter(type)) {
                    Problem("header: rgnid[" + std::to_string(type) + "] " +
                            Hex(pst.NidCounter(type)) + " is below the highest index in use " +
                            Hex(maxIndex[type]));
                }
            }
        }
        for (std::uint32_t nid :
             {kNidMessageStore, kNidNameToIdMap, kNidRootFolder, 0x12DU, 0x12EU, 0x12FU,
              kNidSearchManagementQueue, kNidSearchActivityList, kNidHierarchyTemplate,
              kNidContentsTemplate, kNidAssocContentsTemplate, kNidSearchContentsTemplate,
              kNidAttachmentTemplate, kNidRecipientTemplate}) {
            // This tests presence alone. Whether such a node can be parsed is left to
            // CheckMessaging, which covers the types it knows how to read.
            if (pst.Nodes().count(nid) == 0)
                Problem("mandatory node " + Hex(nid) + " is missing");
        }
    }

    void Use(std::uint64_t offset, std::uint64_t size, UsedRange::Kind kind, std::uint64_t id) {
        used_.push_back({offset, size, id, kind});
    }

    // Works in two passes. The first reads the map pages, keeps the bits of each AMap and notes
    // the pages themselves as used; the second adds blocks and B-tree pages and looks up each used
    // range in the kept bits. It looks for space in use that is marked free, not for marked space
    // that nothing uses.
    void CheckAllocationMaps() {
        const PstReader& pst = *reader_;
        const std::uint64_t size = bytes_.Size();
        // Without this guard the unsigned subtractions below could wrap. It also ensures that
        // count is at least 1, which the later count - 1 needs.
        if (size < kFirstAMap + 512) {
            Problem("allocation maps: the file ends before the first AMap");
            return;
        }
        if ((size - kFirstAMap) % kAMapInterval != 0 && pst.Unicode()) {
            Problem("allocation maps: the file does not end at an AMap interval boundary");
        }
        // Rounds up, so that a last interval that is only partly present still counts: a file
        // reaching 512 bytes past kFirstAMap has one AMap, not none.
        const std::uint64_t count = (size - kFirstAMap + kAMapInterval - 1) / kAMapInterval;
        const bool unicode = pst.Unicode();
        // The two formats lay out a map page differently. In Unicode the 496 bytes of bits start
        // the page; in ANSI they follow 4 other bytes, and the checksum covers those as well,
        // which makes 500.
        const std::size_t dataStart = unicode ? 0 : 4;
        const std::size_t dataSize = unicode ? 496 : 500;
        std::vector<std::string> maps;
        std::uint64_t zeros = 0;
        std::string page;  // the map page last read
        // Reads one map page into the shared page buffer and tests its trailer. It returns false
        // only when the page lies outside the file or has the wrong type; a bad checksum or BID is
        // reported, yet the page still counts as present and its bits are used.
        auto checkMapPage = [&](std::uint64_t offset, std::uint8_t ptype,
                                UsedRange::Kind kind) -> bool {
            const std::string name = UsedRange::Name(kind);
            if (offset + 512 > size) {
                Problem(std::string(name) + " at " + Hex(offset) + " lies outside the file");
                return false;
            }
            page = bytes_.Read(offset, 512);
            // The type byte is stored twice in the trailer, and both copies must match. The
            // message shows only the first one.
            if (Get8(page, dataSize) != ptype || Get8(page, dataSize + 1) != ptype) {
                Problem(std::string(name) + " missing at " + Hex(offset) + " (page type " +
                        Hex(Get8(page, dataSize)) + ")");
                return false;
            }
            const std::uint32_t crc = unicode ? Get32(page, 500) : Get32(page, 508);
            if (crc != Crc(page.data(), dataSize))
                Problem(std::string(name) + " at " + Hex(offset) + ": page CRC mismatch");
            const std::uint64_t bid = unicode ? Get64(page, 504) : Get32(page, 504);
            // Map pages are identified by position, so in Unicode files the BID in the trailer
            // must repeat the page's own offset.
            if (unicode && bid != offset)
                Problem(std::string(name) + " at " + Hex(offset) +
                        ": trailer BID is not its offset");
            Use(offset, 512, kind, 0);
            return true;
        };
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t offset = AMapOffset(k);
            if (!checkMapPage(offset, kPtypeAMap, UsedRange::kAMap)) {
                // The empty entry keeps maps[k] in step with interval k. The second pass takes it
                // to mean that the map is unknown and does not judge ranges there. The other map
                // pages of this interval are skipped too.
                maps.emplace_back();
                continue;
            }
            // The bits are copied out now because the calls for the PMap, FMap and FPMap below
            // overwrite page.
            std::string bits = page.substr(dataStart, 496);
            for (std::size_t slot = 0; slot < 496 * 8; ++slot) {
                // One bit stands for 64 bytes, highest bit first: slot 10 is bit 0x20 of byte 1.
                // The 3,968 slots thus describe 253,952 bytes. A clear bit is free space, counted
                // for the cbAMapFree message.
                if ((static_cast<unsigned char>(bits[slot / 8]) & (0x80 >> (slot % 8))) == 0)
                    ++zeros;
            }
            maps.push_back(std::move(bits));
            if (HasPMap(k))
                checkMapPage(offset + 0x200, kPtypePMap, UsedRange::kPMap);
            if (unicode && HasFMap(k))
                checkMapPage(offset + 0x400, kPtypeFMap, UsedRange::kFMap);
            if (unicode && HasFPMap(k))
                checkMapPage(offset + 0x600, kPtypeFPMap, UsedRange::kFPMap);
        }
        if (pst.AMapLast() != AMapOffset(count - 1))
            Problem("header: ibAMapLast " + Hex(pst.AMapLast()) + " is not the last AMap " +
                    Hex(AMapOffset(count - 1)));
        // cbAMapFree is a hint that Outlook itself leaves stale at times (seen on Outlook-made
        // files); only an impossible value is a fault. Files this engine writes match exactly.
        if (pst.AMapFree() % 64 != 0 || pst.AMapFree() > count * kAMapInterval) {
            Problem("header: cbAMapFree " + std::to_string(pst.AMapFree()) +
                    " but the AMaps have " + std::to_string(zeros * 64) + " bytes free");
        }
        if (unicode) {
            const std::string dlist = bytes_.Read(kDListOffset, 512);
            // The checksum is compared only when the page carries the DList type, so a file
            // without that page is not reported.
            if (Get8(dlist, 496) == kPtypeDList && Get32(dlist, 500) != Crc(dlist.data(), 496))
                Problem("DList: page CRC mismatch");
        }
        // A block occupies its data and trailer, rounded up to 64 bytes: with a 16-byte trailer,
        // 100 bytes of data take 128 bytes, or two slots.
        for (const auto& [bid, info] : pst.Blocks())
            Use(info.ib, AlignUp(info.cb + pst.BlockTrailerSize(), 64), UsedRange::kBlock, bid);
        for (const BTreePage& btree : pst.Pages())
            Use(btree.offset, 512,
                btree.ptype == kPtypeNbt ? UsedRange::kNbtPage : UsedRange::kBbtPage, btree.bid);
        std::size_t reported = 0;
        for (const UsedRange& range : used_) {
            // Nothing before the first AMap is described by a map, and the subtraction below would
            // wrap for such an offset.
            if (range.offset < kFirstAMap)
                continue;
            // The interval is worked out again at each 64-byte step, so a range that runs across a
            // boundary is looked up in the right map on either side.
            for (std::uint64_t at = range.offset; at < range.offset + range.size; at += 64) {
                const std::uint64_t k = (at - kFirstAMap) / kAMapInterval;
                const std::uint64_t slot = (at - AMapOffset(k)) / 64;
                // Ends the walk of this range where there is no usable map: past the last
                // interval, or where the AMap could not be read.
                if (k >= maps.size() || maps[k].empty())
                    break;
                if ((static_cast<unsigned char>(maps[k][slot / 8]) & (0x80 >> (slot % 8))) == 0) {
                    // At most 20 ranges are described, so that one bad map does not crowd out
                    // other findings. The break below gives a range one line, however many of its
                    // slots are free.
                    if (reported++ < 20)
                        Problem("AMap: " + range.What() + " at " + Hex(range.offset) +
                                " is in use but not marked allocated");
                    break;
                }
            }
        }
    }

    // References to each block: NBT entries, subnode entries, data tree slots.
    void CountTree(std::uint64_t bid, bool subnodeTree, int depth) {
        // A BID of 0 refers to nothing and is not counted. The depth limit bounds the recursion
        // when a damaged tree nests too deeply.
        if (bid == 0 || depth > 8)
            return;
        const std::uint64_t key = bid & ~1ULL;
        // The first reference is the visit: a block is read and followed once.
        if (++references_[key] > 1)
            return;
        // Bit 1 of a BID marks an internal block, the kind that lists other blocks. A plain data
        // block holds no references, so counting it is enough.
        if ((bid & 2) == 0)
            return;
        const PstReader& pst = *reader_;
        std::string block;
        try {
            block = pst.ReadBlock(bid);
        } catch (const StoreError&) {
            // The reference itself is already counted. The read error is not repeated, because
            // CheckBlocks has tried the listed blocks before.
            return;
        }
        if (block.size() < 8)
            return;
        const std::size_t w = pst.BidSize();
        const std::uint8_t level = Get8(block, 1);
        const std::uint16_t count = Get16(block, 2);
        // The first byte must agree with the kind of tree the caller expects, 1 for data and 2 for
        // subnodes. Otherwise the content is not followed as references.
        if (!subnodeTree && Get8(block, 0) == 1) {
            // The stored count is not relied on alone: an entry is read only if it ends within the
            // block. With 8-byte BIDs, a 24-byte block yields two entries whatever count says.
            for (std::size_t i = 0; i < count && 8 + (i + 1) * w <= block.size(); ++i) {
                CountTree(w == 8 ? Get64(block, 8 + 8 * i) : Get32(block, 8 + 4 * i), false,
                          depth + 1);
            }
        } else if (subnodeTree && Get8(block, 0) == 2) {
            const std::size_t start = pst.Unicode() ? 8 : 4;
            // A leaf entry is three words: node id, data BID and subnode BID. An upper entry has
            // two: node id and the BID of the next block. In a Unicode leaf, entry 1 starts at 8 +
            // 24 = 32, so its BIDs are at 40 and 48.
            const std::size_t entry = level == 0 ? 3 * w : 2 * w;
            for (std::size_t i = 0; i < count && start + (i + 1) * entry <= block.size(); ++i) {
                const std::size_t at = start + i * entry;
                auto word = [&](std::size_t k) {
                    return w == 8 ? Get64(block, at + 8 * k) : Get32(block, at + 4 * k);
                };
                if (level == 0) {
                    CountTree(word(1), false, depth + 1);
                    CountTree(word(2), true, depth + 1);
                } else {
                    CountTree(word(1), true, depth + 1);
                }
            }
        }
    }

    void CheckReferenceCounts() {
        const PstReader& pst = *reader_;
        // Each node adds a reference to its data root and its subnode root. The counts are
        // complete only after this loop, so the comparison has to wait for it.
        for (const auto& [nid, info] : pst.Nodes()) {
            CountTree(info.bidData, false, 0);
            CountTree(info.bidSub, true, 0);
        }
        std::size_t reported = 0;
        for (const auto& [bid, info] : pst.Blocks()) {
            const auto it = references_.find(bid);
            const std::uint32_t refs = it == references_.end() ? 0 : it->second;
            // A stored count is one more than the number of references: two references need a cRef
            // of 3 or more. Higher counts are accepted, and a block with no reference found is
            // passed over.
            if (refs > 0 && info.cRef < refs + 1 && reported++ < 20) {
                Problem("block " + Hex(bid) + ": cRef " + std::to_string(info.cRef) + " but " +
                        std::to_string(refs) + " references (expected " + std::to_string(refs + 1) +
                        ")");
            }
        }
    }

    // A node's content once loaded: the data blocks in order, and its subnodes by node id. The
    // blocks stay separate because HeapReader and ReadPropertyContext take them as a list.
    struct NodeView {
        std::vector<std::string> blocks;
        std::map<std::uint32_t, SubnodeInfo> subnodes;
    };
    NodeView Load(std::uint64_t bidData, std::uint64_t bidSub) {
        NodeView view;
        view.blocks = reader_->ReadDataBlocks(bidData);
        view.subnodes = reader_->ReadSubnodes(bidSub);
        // In a heap of several blocks only the last may be partly filled; of three, the first two
        // must hold exactly MaxBlockData bytes. A single block may have any size. The throw leaves
        // the report to the caller, which knows what was being loaded.
        if (view.blocks.size() > 1) {
            for (std::size_t i = 0; i + 1 < view.blocks.size(); ++i) {
                if (view.blocks[i].size() != reader_->MaxBlockData())
                    throw StoreError("heap block " + std::to_string(i) +
                                     " of a multi-block heap is not full");
            }
        }
        return view;
    }

    // Returns the first four bytes of a property as a signed number, or the fallback if the
    // property is absent or shorter. The count checks use the default of -1 as "not stored" and
    // skip their comparison when they see it.
    static std::int64_t Int(const std::map<std::uint16_t, PcProperty>& props, std::uint16_t id,
                            std::int64_t fallback = -1) {
        auto it = props.find(id);
        if (it == props.end() || it->second.value.size() < 4)
            return fallback;
        return static_cast<std::int32_t>(Get32(it->second.value, 0));
    }

    // Parses a message with its attachments and recipients, and calls itself for messages embedded
    // in attachments. A malformed structure leaves as a StoreError, which ends the check of the
    // whole top-level message and is reported by CheckMessaging.
    void CheckMessage(std::uint32_t nid, const NodeView& view, const std::string& where,
                      std::map<std::uint16_t, PcProperty>* out, int depth) {
        const auto props = ReadPropertyContext(*reader_, view.blocks, view.subnodes);
        // Absent flags count as 0, so a message with attachment rows but no flags property is
        // reported as lacking mfHasAttach.
        const std::int64_t flags = Int(props, mapi::TagId(mapi::PidTagMessageFlags), 0);
        bool hasAttachTable = view.subnodes.count(kNidAttachmentTemplate) != 0;
        std::size_t attachmentRows = 0;
        if (hasAttachTable) {
            const SubnodeInfo& info = view.subnodes.at(kNidAttachmentTemplate);
            const NodeView table = Load(info.bidData, info.bidSub);
            const HeapReader heap(table.blocks);
            const TableData data = ReadTableContext(*reader_, heap, table.subnodes);
            std::size_t attachments = 0;
            // Attachments are subnodes of the message beside the table that lists them, so both
            // directions are tested: each one must have a row, and the totals must agree. The
            // second test catches rows whose attachment does not exist.
            for (const auto& [subnid, sub] : view.subnodes) {
                if (NidType(subnid) != kNidTypeAttachment)
                    continue;
                ++attachments;
                const NodeView attachment = Load(sub.bidData, sub.bidSub);
                const auto attachProps =
                    ReadPropertyContext(*reader_, attachment.blocks, attachment.subnodes);
                // Embedded messages are followed from depths 0 to 3, so the deepest one examined
                // is at depth 4. This bounds the recursion for messages nested in one another.
                if (Int(attachProps, mapi::TagId(mapi::PidTagAttachMethod)) ==
                        mapi::afEmbeddedMessage &&
                    depth < 4) {
                    auto it = attachProps.find(mapi::TagId(mapi::PidTagAttachDataObject));
                    // The value of an embedded object starts with the id of the subnode that holds
                    // the message. That id is looked up among the attachment's own subnodes, not
                    // the outer message's.
                    if (it != attachProps.end() && it->second.value.size() >= 8) {
                        const std::uint32_t embedded = Get32(it->second.value, 0);
                        auto found = attachment.subnodes.find(embedded);
                        if (found == attachment.subnodes.end()) {
                            Problem(where + ": embedded message subnode " + Hex(embedded) +
                                    " is missing");
                        } else {
                            // An embedded message is in no folder's contents table, so its
                            // properties are not handed back. The longer name tells its problems
                            // from those of the outer message.
                            CheckMessage(embedded,
                                         Load(found->second.bidData, found->second.bidSub),
                                         where + " (embedded)", nullptr, depth + 1);
                        }
                    }
                }
                bool inTable = false;
                for (const auto& [rowId, row] : data.rowIndex)
                    inTable = inTable || rowId == subnid;
                if (!inTable)
                    Problem(where + ": attachment " + Hex(subnid) + " has no attachment-table row");
            }
            attachmentRows = data.rowIndex.size();
            if (attachments != data.rowIndex.size()) {
                Problem(where + ": " + std::to_string(data.rowIndex.size()) +
                        " attachment-table rows for " + std::to_string(attachments) +
                        " attachments");
            }
        }
        // The flag is compared with the table only for top-level messages. A table with no rows is
        // consistent with either state of the flag.
        if (depth == 0 && (flags & mapi::mfHasAttach) != 0 && !hasAttachTable) {
            Problem(where + ": mfHasAttach is set but the message has no attachment table");
        }
        if (depth == 0 && (flags & mapi::mfHasAttach) == 0 && attachmentRows > 0) {
            Problem(where + ": the message has attachments but mfHasAttach is not set");
        }
        if (view.subnodes.count(kNidRecipientTemplate) != 0) {
            const SubnodeInfo& info = view.subnodes.at(kNidRecipientTemplate);
            const NodeView table = Load(info.bidData, info.bidSub);
            const HeapReader heap(table.blocks);
            // The recipient table is parsed for the errors this may raise; its rows are not
            // compared with anything.
            ReadTableContext(*reader_, heap, table.subnodes);
        }
        (void)nid;
        if (out != nullptr)
            *out = props;
    }

    // Goes over the nodes twice, then over the folders. The first pass groups folders and messages
    // by parent, the second parses each node and keeps what the comparisons need. The folder
    // checks come last because a row may refer to any message or subfolder, whatever its node id.
    void CheckMessaging() {
        const PstReader& pst = *reader_;
        const auto& nodes = pst.Nodes();
        std::map<std::uint32_t, std::vector<std::uint32_t>> childFolders;
        std::map<std::uint32_t, std::vector<std::uint32_t>> childMessages;
        for (const auto& [nid, info] : nodes) {
            const std::uint32_t type = NidType(nid);
            // A folder that is its own parent is left out, or it would be expected as a row in its
            // own hierarchy table.
            if ((type == kNidTypeNormalFolder || type == kNidTypeSearchFolder) &&
                info.nidParent != nid) {
                childFolders[info.nidParent].push_back(nid);
            }
            if (type == kNidTypeNormalMessage)
                childMessages[info.nidParent].push_back(nid);
        }
        // Every heap-based node must parse.
        for (const auto& [nid, info] : nodes) {
            const std::uint32_t type = NidType(nid);
            const bool pc = nid == kNidMessageStore || nid == kNidNameToIdMap ||
                            type == kNidTypeNormalFolder || type == kNidTypeSearchFolder ||
                            type == kNidTypeNormalMessage || type == kNidTypeAssocMessage;
            const bool tc = type == kNidTypeHierarchyTable || type == kNidTypeContentsTable ||
                            type == kNidTypeAssocContentsTable ||
                            type == kNidTypeSearchContentsTable ||
                            type == kNidTypeAttachmentTable || type == kNidTypeRecipientTable;
            // Nodes without data, and types that are neither a property context nor a table, are
            // not parsed here.
            if (info.bidData == 0 || (!pc && !tc))
                continue;
            const std::string where = "node " + Hex(nid);
            // The try is inside the loop, so a node that fails to parse costs one line and the
            // others are still checked. Such a message or folder is then absent from messages_ or
            // folders_.
            try {
                const NodeView view = Load(info.bidData, info.bidSub);
                if (type == kNidTypeNormalMessage) {
                    std::map<std::uint16_t, PcProperty> props;
                    CheckMessage(nid, view, "message " + Hex(nid), &props, 0);
                    // Nodes come in ascending order, so the list stays sorted for lookups.
                    messages_.emplace_back(nid, RowValuesOf(props));
                } else if (pc) {
                    const auto props = ReadPropertyContext(pst, view.blocks, view.subnodes);
                    // Folder properties are kept whole, since both the folder's own checks and
                    // those of its parent's hierarchy table read them.
                    if (type == kNidTypeNormalFolder || type == kNidTypeSearchFolder)
                        folders_[nid] = props;
                } else {
                    const HeapReader heap(view.blocks);
                    // Outlook writes some search tables in an undocumented heap form (0xAC).
                    if (!(type == kNidTypeSearchContentsTable && heap.ClientSig() == 0xAC)) {
                        ReadTableContext(pst, heap, view.subnodes);
                    }
                }
            } catch (const StoreError& error) {
                Problem(where + ": " + error.what());
            }
        }
        for (const auto& [nid, props] : folders_) {
            if (NidType(nid) != kNidTypeNormalFolder)
                continue;
            const std::string where = "folder " + Hex(nid);
            // A folder and its tables share an index and differ only in the low five type bits:
            // folder 0x8022 has the base 0x8020, and its contents table is 0x802E.
            const std::uint32_t base = nid & ~0x1FU;
            for (std::uint32_t type :
                 {kNidTypeHierarchyTable, kNidTypeContentsTable, kNidTypeAssocContentsTable}) {
                if (nodes.count(base | type) == 0)
                    Problem(where + ": table " + Hex(base | type) + " is missing");
            }
            CheckContents(nid, props, childMessages[nid], where);
            CheckHierarchy(nid, childFolders[nid], where);
        }
    }

    // A contents-table row repeats the message's own values: every column the message also
    // holds, with the same type, must hold the same value. The row id and row version belong to
    // the table alone.
    void CompareRowWithMessage(const TableData& table, const HeapReader& heap,
                               const std::map<std::uint32_t, SubnodeInfo>& subnodes,
                               std::size_t number, const RowValues& message,
                               const std::string& where) {
        for (const TcColumn& column : table.columns) {
            if (column.tag == mapi::PidTagLtpRowId || column.tag == mapi::PidTagLtpRowVer)
                continue;
            // The search is by full tag, type included. A property the message lacks or holds with
            // another type is not a difference, and the column is skipped.
            const auto prop = std::lower_bound(
                message.begin(), message.end(), static_cast<std::uint32_t>(column.tag),
                [](const auto& entry, std::uint32_t tag) { return entry.first < tag; });
            if (prop == message.end() || prop->first != column.tag)
                continue;
            std::string cell;
            // A column with no cell in this row is not compared. Fingerprints are used instead of
            // raw bytes because a row and a property context may store the same value in different
            // widths.
            if (table.Cell(*reader_, heap, subnodes, number, column.tag, cell) &&
                !(FingerprintOf(mapi::TagType(column.tag), cell) == prop->second)) {
                Problem(where + " differs from the message in " + Hex(column.tag));
            }
        }
    }

    // Compares the contents table with the folder in three ways: the stored counts against the
    // rows, each row against its message, and the folder's messages against the rows. The table is
    // parsed again here, as CheckMessaging keeps none.
    void CheckContents(std::uint32_t nid, const std::map<std::uint16_t, PcProperty>& props,
                       const std::vector<std::uint32_t>& messages, const std::string& where) {
        const auto it = reader_->Nodes().find((nid & ~0x1FU) | kNidTypeContentsTable);
        if (it == reader_->Nodes().end())
            return;
        try {
            const NodeView view = Load(it->second.bidData, it->second.bidSub);
            const HeapReader heap(view.blocks);
            const TableData table = ReadTableContext(*reader_, heap, view.subnodes);
            const std::int64_t count = Int(props, mapi::TagId(mapi::PidTagContentCount));
            if (count >= 0 && static_cast<std::size_t>(count) != table.rowIndex.size()) {
                Problem(where + ": PidTagContentCount " + std::to_string(count) +
                        " but the contents table has " + std::to_string(table.rowIndex.size()) +
                        " rows");
            }
            // Starts as all messages whose parent is this folder and loses an id for each matching
            // row, so what remains at the end has no row.
            std::set<std::uint32_t> expected(messages.begin(), messages.end());
            std::int64_t unread = 0;
            for (const auto& [rowId, number] : table.rowIndex) {
                const RowValues* message = FindMessage(rowId);
                // A row must name a message that was parsed and whose parent is this folder; a
                // message that exists in another folder is reported as well.
                if (message == nullptr || expected.count(rowId) == 0) {
                    Problem(where + ": contents row " + Hex(rowId) +
                            " is not a message of this folder");
                    continue;
                }
                CompareRowWithMessage(table, heap, view.subnodes, number, *message,
                                      where + ": contents row " + Hex(rowId));
                std::string flags;
                // Bit 0 of the message flags is set once a message has been read, so a clear bit
                // counts as unread. A row without this cell is not counted.
                if (table.Cell(*reader_, heap, view.subnodes, number, 0x0E070003, flags) &&
                    (Get32(flags, 0) & 1) == 0)
                    ++unread;
                expected.erase(rowId);
            }
            const std::int64_t storedUnread =
                Int(props, mapi::TagId(mapi::PidTagContentUnreadCount));
            if (storedUnread >= 0 && storedUnread != unread && table.columns.size() > 0) {
                Problem(where + ": PidTagContentUnreadCount " + std::to_string(storedUnread) +
                        " but " + std::to_string(unread) + " rows are unread");
            }
            for (std::uint32_t missing : expected)
                Problem(where + ": message " + Hex(missing) + " has no contents row");
        } catch (const StoreError& error) {
            Problem(where + ": contents table: " + error.what());
        }
    }

    // Matches the rows of the hierarchy table with the folders that name this one as parent, then
    // compares the values a row repeats from the subfolder.
    void CheckHierarchy(std::uint32_t nid, const std::vector<std::uint32_t>& children,
                        const std::string& where) {
        const auto it = reader_->Nodes().find((nid & ~0x1FU) | kNidTypeHierarchyTable);
        if (it == reader_->Nodes().end())
            return;
        try {
            const NodeView view = Load(it->second.bidData, it->second.bidSub);
            const HeapReader heap(view.blocks);
            const TableData table = ReadTableContext(*reader_, heap, view.subnodes);
            std::set<std::uint32_t> expected(children.begin(), children.end());
            for (const auto& [rowId, number] : table.rowIndex) {
                // Erasing does two jobs: it tells whether the row names a real child, and it
                // leaves in the set only the children without a row.
                if (expected.erase(rowId) == 0) {
                    Problem(where + ": hierarchy row " + Hex(rowId) +
                            " is not a subfolder of this folder");
                    continue;
                }
                const auto child = folders_.find(rowId);
                if (child == folders_.end())
                    continue;
                for (std::uint32_t tag : {0x3001001FU, 0x36020003U, 0x36030003U}) {
                    std::string cell;
                    // The upper half of a tag is the property id that keys the map: 0x36020003 is
                    // looked up as 0x3602. The types here, a string and two 32-bit integers, have
                    // the same bytes in a row and a property context, so they are compared
                    // directly.
                    const auto prop = child->second.find(static_cast<std::uint16_t>(tag >> 16));
                    if (table.Cell(*reader_, heap, view.subnodes, number, tag, cell) &&
                        prop != child->second.end() && cell != prop->second.value) {
                        Problem(where + ": hierarchy row " + Hex(rowId) +
                                " differs from the subfolder in " + Hex(tag));
                    }
                }
            }
            for (std::uint32_t missing : expected) {
                // Only normal folders must have a row. A search folder may appear in the table,
                // and its row is then compared, but its absence is accepted.
                if (NidType(missing) == kNidTypeNormalFolder)
                    Problem(where + ": subfolder " + Hex(missing) + " has no hierarchy row");
            }
        } catch (const StoreError& error) {
            Problem(where + ": hierarchy table: " + error.what());
        }
    }

    // Relies on messages_ being in ascending order of node id. The pointer is into that vector, so
    // it holds only while nothing is added, which is the case once the folder checks begin.
    const RowValues* FindMessage(std::uint32_t nid) const {
        const auto it = std::lower_bound(messages_.begin(), messages_.end(), nid,
                                         [](const std::pair<std::uint32_t, RowValues>& entry,
                                            std::uint32_t key) { return entry.first < key; });
        return it != messages_.end() && it->first == nid ? &it->second : nullptr;
    }

    const PstBytes& bytes_;
    // Optional because building the reader can throw, and Run has to catch that. The other methods
    // dereference it without a test and so may run only after Run has filled it.
    std::optional<PstReader> reader_;
    std::vector<std::string> problems_;
    std::vector<UsedRange> used_;
    // References seen per block key; a block is followed on its first.
    std::unordered_map<std::uint64_t, std::uint32_t> references_;
    std::map<std::uint32_t, std::map<std::uint16_t, PcProperty>> folders_;
    std::vector<std::pair<std::uint32_t, RowValues>> messages_;
};

}  // namespace

// The bytes are not copied, so they must stay valid until the call returns.
std::vector<std::string> CheckPst(std::string_view bytes) {
    const PstBytes source(bytes);
    return Checker(source).Run();
}

std::vector<std::string> CheckPstFile(const std::filesystem::path& path) {
    try {
        const PstBytes source(path);
        // An empty file gets a message of its own instead of whatever the reader would say about a
        // missing header.
        if (source.Size() == 0)
            return {path.string() + " is empty or unreadable"};
        return Checker(source).Run();
    } catch (const StoreError& error) {
        // Failing to open the file is also reported as a finding, so callers need not catch
        // StoreError from here.
        return {error.what()};
    }
}

}  // namespace tarnwick::store::pst
