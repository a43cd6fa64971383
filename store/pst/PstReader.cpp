/*
 * Parses a PST file layer by layer: header, the two B-trees, blocks, data and subnode trees,
 * heaps, and the property and table contexts stored in them. Constructing PstReader reads the
 * header; ReadBTrees must follow, because ReadBlock finds blocks through the map it fills. The
 * blocks from ReadDataBlocks go into a HeapReader, whose items feed ReadBth and the two context
 * readers. Values kept outside the heap lead through ReadHnid back to the subnodes and ReadBlock.
 * The page walk collects its faults as text and goes on where it can, while the other layers throw
 * StoreError at the first fault.
 */
#include "store/pst/PstReader.h"

#include <algorithm>

#include "store/StoreError.h"
#include "store/pst/Crc.h"
#include "store/pst/Format.h"

namespace tarnwick::store::pst {

namespace {

// Takes digits from the low end and puts each in front, so 0x1F yields 'F', then '1'. The loop
// tests after the first digit, which makes zero print as 0x0.
std::string Hex(std::uint64_t value) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + out;
}

}  // namespace

// The class declares owned_ before bytes_, so the owner is already set when bytes_ takes its
// pointer. Swapping the two declarations would break this.
PstReader::PstReader(std::string_view bytes)
    : owned_(std::make_shared<const PstBytes>(bytes)), bytes_(owned_.get()) {
    ReadHeader();
}

PstReader::PstReader(const PstBytes& bytes) : bytes_(&bytes) {
    ReadHeader();
}

// Reads a record of the Unicode header's size before the form is known, so an ANSI file shorter
// than that is refused too. The version then picks the layout. No CRC is compared here; the caller
// sets the stored values against the computed ones.
void PstReader::ReadHeader() {
    if (bytes_->Size() < kUnicodeHeader.size)
        throw StoreError("not a PST file (no !BDN signature)");
    header_ = bytes_->Read(0, kUnicodeHeader.size);
    if (header_.substr(kHeaderMagic, 4) != "!BDN")
        throw StoreError("not a PST file (no !BDN signature)");
    version_ = Get16(header_, kHeaderVersion);
    unicode_ = version_ >= kVersionUnicode;
    partialCrc_ = Get32(header_, kHeaderCrcPartial);
    const HeaderLayout& header = unicode_ ? kUnicodeHeader : kAnsiHeader;
    const RootLayout& root = unicode_ ? kUnicodeRoot : kAnsiRoot;
    // An id or a size: 8 bytes in the Unicode form, 4 in the ANSI form.
    const auto id = [&](std::size_t at) {
        return header.idSize == 8 ? Get64(header_, at) : Get32(header_, at);
    };
    nextBid_ = id(header.bidNextBlock);
    nextPageBid_ = id(header.bidNextPage);
    for (int i = 0; i < 32; ++i)
        rgnid_[i] = Get32(header_, header.nidIndexes + 4 * i);
    fileEof_ = id(header.root + root.fileEof);
    amapLast_ = id(header.root + root.amapLast);
    amapFree_ = id(header.root + root.amapFree);
    nbtBid_ = id(header.root + root.nbtBid);
    nbtIb_ = id(header.root + root.nbtIb);
    bbtBid_ = id(header.root + root.bbtBid);
    bbtIb_ = id(header.root + root.bbtIb);
    amapValid_ = Get8(header_, header.root + root.amapValid);
    sentinel_ = Get8(header_, header.sentinel);
    crypt_ = Get8(header_, header.cryptMethod);
    // An ANSI file leaves fullCrc_ at 0, so comparing it with ComputedFullCrc makes sense only
    // when Unicode() is true.
    if (unicode_)
        fullCrc_ = Get32(header_, header.crcFull);
}

std::uint32_t PstReader::ComputedPartialCrc() const {
    return Crc(header_.data() + kHeaderMagicClient, kHeaderCrcPartialLength);
}
std::uint32_t PstReader::ComputedFullCrc() const {
    return Crc(header_.data() + kHeaderMagicClient, kHeaderCrcFullLength);
}

std::uint64_t PstReader::ReadWord(std::string_view in, std::size_t at) const {
    return unicode_ ? Get64(in, at) : Get32(in, at);
}

// Clearing visitedPages_ lets a second call start afresh instead of reporting its pages as
// referenced twice. The set is kept between the two walks, so a page used by both trees is
// reported. The roots pass level -1 and no key check, having no parent entry to agree with.
void PstReader::ReadBTrees(std::vector<std::string>& problems) {
    bbt_.clear();
    nbt_.clear();
    pages_.clear();
    visitedPages_.clear();
    ReadPage(nbtIb_, nbtBid_, kPtypeNbt, 0, false, -1, problems);
    ReadPage(bbtIb_, bbtBid_, kPtypeBbt, 0, false, -1, problems);
}

// Checks one page, then adds its leaf entries to nbt_ or bbt_ or descends into its children. A
// wrong place, type, level or entry size ends work on the page, since its layout can't be relied
// on; a wrong CRC, BID, signature or key is noted and reading continues. A child must be one level
// below its parent, so the root's level bounds the recursion.
void PstReader::ReadPage(std::uint64_t ib, std::uint64_t bid, std::uint8_t ptype,
                         std::uint64_t expectKey, bool checkKey, int expectLevel,
                         std::vector<std::string>& problems) {
    const std::string name =
        std::string(ptype == kPtypeNbt ? "NBT" : "BBT") + " page at " + Hex(ib);
    if (ib % 512 != 0 || ib + 512 > bytes_->Size()) {
        problems.push_back(name + ": outside the file or not 512-aligned");
        return;
    }
    if (pages_.size() > 10'000'000)
        return;
    // Every page offset read so far, of both trees: a page reached twice is a loop (or two
    // parents sharing a child), and is not read again.
    if (!visitedPages_.insert(ib).second) {
        problems.push_back(name + ": referenced twice (a loop in the B-tree)");
        return;
    }
    const std::string page = bytes_->Read(ib, 512);
    // The trailer fills the last 16 bytes in the Unicode form (512 - 16 = 496) and the last 12 in
    // the ANSI form (500). CRC and BID swap places between the forms, hence the crossed offsets 4
    // and 8.
    const std::size_t data = unicode_ ? 496 : 500;
    const std::uint8_t pt = Get8(page, data);
    const std::uint16_t sig = Get16(page, data + 2);
    const std::uint32_t crc = unicode_ ? Get32(page, data + 4) : Get32(page, data + 8);
    const std::uint64_t pageBid = unicode_ ? Get64(page, data + 8) : Get32(page, data + 4);
    if (pt != ptype || Get8(page, data + 1) != ptype) {
        problems.push_back(name + ": page type " + Hex(pt) + ", expected " + Hex(ptype));
        return;
    }
    if (crc != Crc(page.data(), data))
        problems.push_back(name + ": page CRC mismatch");
    if (pageBid != bid)
        problems.push_back(name + ": trailer BID " + Hex(pageBid) + " differs from its reference " +
                           Hex(bid));
    // The signature is computed from the page's offset and BID, so it can expose a page stored at
    // the wrong place although its CRC is right.
    if (sig != ComputeSig(ib, pageBid))
        problems.push_back(name + ": page signature mismatch");
    if (pageBid >= nextPageBid_)
        problems.push_back(name + ": page BID " + Hex(pageBid) + " not below bidNextP");
    const std::size_t meta = unicode_ ? 488 : 496;
    const std::uint8_t cEnt = Get8(page, meta), cEntMax = Get8(page, meta + 1),
                       cbEnt = Get8(page, meta + 2), cLevel = Get8(page, meta + 3);
    pages_.push_back({ib, bid, ptype, cLevel});
    if (expectLevel >= 0 && cLevel != expectLevel) {
        problems.push_back(name + ": level " + std::to_string(cLevel) + ", expected " +
                           std::to_string(expectLevel));
        return;
    }
    const std::size_t w = BidSize();
    // An index entry is three words: key, BID and offset. A Unicode node leaf with 32-byte entries
    // has room for 488 / 32 = 15, an index page for 488 / 24 = 20, and cEntMax must say so. With
    // cEnt no larger than that, the loop below stays inside the entry area.
    const std::size_t expectEnt =
        cLevel > 0 ? 3 * w : (ptype == kPtypeNbt ? (unicode_ ? 32 : 16) : (unicode_ ? 24 : 12));
    if (cbEnt != expectEnt || cEntMax != meta / expectEnt || cEnt > cEntMax) {
        problems.push_back(name + ": entry size/count fields wrong (cEnt " + std::to_string(cEnt) +
                           ", cEntMax " + std::to_string(cEntMax) + ", cbEnt " +
                           std::to_string(cbEnt) + ")");
        return;
    }
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < cEnt; ++i) {
        const std::size_t at = i * cbEnt;
        std::uint64_t key = ReadWord(page, at);
        // Bit 0 of a block id plays no part in the key checks; ReadBlock also drops it from the id
        // it is asked for.
        if (ptype == kPtypeBbt && cLevel == 0)
            key &= ~1ULL;
        if (i == 0 && checkKey && key != expectKey) {
            problems.push_back(name + ": first key " + Hex(key) +
                               " differs from the parent's btkey " + Hex(expectKey));
        }
        if (i > 0 && key <= previous)
            problems.push_back(name + ": keys not in ascending order at entry " +
                               std::to_string(i));
        previous = key;
        if (cLevel > 0) {
            ReadPage(ReadWord(page, at + 2 * w), ReadWord(page, at + w), ptype, key, true,
                     cLevel - 1, problems);
        } else if (ptype == kPtypeNbt) {
            NbtInfo info{ReadWord(page, at + w), ReadWord(page, at + 2 * w),
                         Get32(page, at + 3 * w)};
            // emplace keeps the first entry of a repeated node, so a duplicate is reported but
            // replaces nothing. Blocks are treated the same way below.
            if (!nbt_.emplace(static_cast<std::uint32_t>(key), info).second) {
                problems.push_back("NBT: node " + Hex(key) + " appears twice");
            }
        } else {
            BbtInfo info{ReadWord(page, at + w), Get16(page, at + 2 * w),
                         Get16(page, at + 2 * w + 2)};
            if (!bbt_.emplace(ReadWord(page, at), info).second)
                problems.push_back("BBT: block " + Hex(key) + " appears twice");
        }
    }
}

// Needs the map filled by ReadBTrees. A stored block is data, padding to a multiple of 64, and the
// trailer at the very end: 100 bytes in a Unicode file give 100 + 16, rounded up to 128, with the
// trailer at 112.
std::string PstReader::ReadBlock(std::uint64_t bid) const {
    auto it = bbt_.find(bid & ~1ULL);
    if (it == bbt_.end())
        throw StoreError("block " + Hex(bid) + " is not in the BBT");
    const BbtInfo& info = it->second;
    const std::size_t trailer = BlockTrailerSize();
    const std::uint64_t size = AlignUp(info.cb + trailer, 64);
    if (info.ib + size > bytes_->Size() || size > 8192) {
        throw StoreError("block " + Hex(bid) + " lies outside the file");
    }
    // The block and its trailer in one read.
    std::string payload = bytes_->Read(info.ib, size);
    const std::size_t at = size - trailer;
    const std::uint16_t cb = Get16(payload, at);
    const std::uint32_t crc = unicode_ ? Get32(payload, at + 4) : Get32(payload, at + 8);
    const std::uint64_t trailerBid = unicode_ ? Get64(payload, at + 8) : Get32(payload, at + 4);
    // Must come before the CRC check, which uses cb as its length: once it equals the BBT count,
    // the run is known to end before the trailer.
    if (cb != info.cb)
        throw StoreError("block " + Hex(bid) + ": trailer cb " + std::to_string(cb) +
                         " differs from the BBT cb " + std::to_string(info.cb));
    // Compared with the map key, not with bid, so a request with bit 0 set is no mismatch.
    if (trailerBid != it->first)
        throw StoreError("block " + Hex(bid) + ": trailer BID " + Hex(trailerBid) + " differs");
    // The CRC covers the bytes as stored, so it has to be checked before decoding.
    if (crc != Crc(payload.data(), cb))
        throw StoreError("block " + Hex(bid) + ": CRC mismatch");
    if (Get16(payload, at + 2) != ComputeSig(info.ib, trailerBid))
        throw StoreError("block " + Hex(bid) + ": signature mismatch");
    payload.resize(cb);
    // Bit 1 marks an internal block of a data or subnode tree, which is stored plain; decoding it
    // would garble the ids inside. The cyclic method is keyed with the low 32 bits of the block
    // id. Other method values leave the data as it is.
    if ((bid & 2) == 0) {
        auto* data = reinterpret_cast<unsigned char*>(payload.data());
        if (crypt_ == kCryptPermute)
            PermuteBytes(data, payload.size(), false);
        else if (crypt_ == kCryptCyclic)
            CyclicBytes(data, payload.size(), static_cast<std::uint32_t>(bid));
    }
    return payload;
}

// Gives the leaves in order: none for BID 0, one for a plain data block. A level 1 block lists
// data blocks; a level 2 block lists further trees, read by calling this method again. The blocks
// stay separate because heap items and table rows are located block by block.
std::vector<std::string> PstReader::ReadDataBlocks(std::uint64_t bid) const {
    std::vector<std::string> out;
    if (bid == 0)
        return out;
    if ((bid & 2) == 0) {
        out.push_back(ReadBlock(bid));
        return out;
    }
    const std::string block = ReadBlock(bid);
    if (block.size() < 8 || Get8(block, 0) != 1)
        throw StoreError("block " + Hex(bid) + " is not an XBLOCK/XXBLOCK");
    const std::uint8_t level = Get8(block, 1);
    const std::uint16_t count = Get16(block, 2);
    const std::uint32_t total = Get32(block, 4);
    const std::size_t w = BidSize();
    if (8 + count * w > block.size())
        throw StoreError("XBLOCK " + Hex(bid) + ": more entries than bytes");
    std::uint64_t sum = 0;
    const std::size_t full = MaxBlockData();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t child = w == 8 ? Get64(block, 8 + 8 * i) : Get32(block, 8 + 4 * i);
        if (level == 1) {
            std::string data = ReadBlock(child);
            // Within one XBLOCK only the last child may be short. Full means 8192 - 16 = 8176
            // bytes in a Unicode file and 8180 in an ANSI file.
            if (i + 1 < count && data.size() != full) {
                throw StoreError("XBLOCK " + Hex(bid) + ": child " + std::to_string(i) +
                                 " is not full (" + std::to_string(data.size()) + " bytes)");
            }
            sum += data.size();
            out.push_back(std::move(data));
        } else if (level == 2) {
            std::vector<std::string> inner = ReadDataBlocks(child);
            for (auto& data : inner) {
                sum += data.size();
                out.push_back(std::move(data));
            }
        } else {
            throw StoreError("XBLOCK " + Hex(bid) + ": level " + std::to_string(level));
        }
    }
    if (sum != total)
        throw StoreError("XBLOCK " + Hex(bid) + ": lcbTotal " + std::to_string(total) +
                         " but children hold " + std::to_string(sum));
    return out;
}

std::string PstReader::ReadData(std::uint64_t bid) const {
    std::string out;
    for (const std::string& block : ReadDataBlocks(bid))
        out += block;
    return out;
}

// Flattens the tree into one map. Level 0 entries hold NID, data BID and subnode BID; on other
// levels they hold NID and child block, read by recursion. BID 0 gives an empty map, but a block
// without entries is an error. An entry's own bidSub is recorded, not followed; a caller passes it
// back here to go deeper.
std::map<std::uint32_t, SubnodeInfo> PstReader::ReadSubnodes(std::uint64_t bid) const {
    std::map<std::uint32_t, SubnodeInfo> out;
    if (bid == 0)
        return out;
    const std::string block = ReadBlock(bid);
    if (block.size() < 4 || Get8(block, 0) != 2)
        throw StoreError("block " + Hex(bid) + " is not an SLBLOCK/SIBLOCK");
    const std::uint8_t level = Get8(block, 1);
    const std::uint16_t count = Get16(block, 2);
    const std::size_t w = BidSize();
    const std::size_t start = unicode_ ? 8 : 4;
    const std::size_t entry = level == 0 ? 3 * w : 2 * w;
    if (count == 0)
        throw StoreError("subnode block " + Hex(bid) + " has no entries");
    if (start + count * entry > block.size())
        throw StoreError("subnode block " + Hex(bid) + ": more entries than bytes");
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = start + i * entry;
        auto word = [&](std::size_t k) {
            return w == 8 ? Get64(block, at + 8 * k) : Get32(block, at + 4 * k);
        };
        const std::uint64_t nid =
            word(0) & 0xFFFFFFFFULL;  // the upper half of a Unicode NID is not used
        if (i > 0 && nid <= previous)
            throw StoreError("subnode block " + Hex(bid) + ": NIDs not in ascending order");
        previous = nid;
        if (level == 0) {
            out[static_cast<std::uint32_t>(nid)] = {word(1), word(2)};
        } else {
            for (const auto& [childNid, info] : ReadSubnodes(word(1)))
                out[childNid] = info;
        }
    }
    return out;
}

// Checks the page map of each block up front, so that Item can cut out a piece after testing only
// the HID.
HeapReader::HeapReader(std::vector<std::string> blocks) : blocks_(std::move(blocks)) {
    if (blocks_.empty())
        throw StoreError("heap: the node has no data");
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const std::string& block = blocks_[i];
        if (block.size() < 2)
            throw StoreError("heap: block " + std::to_string(i) + " is too short");
        const std::uint16_t ibHnpm = Get16(block, 0);
        if (i == 0) {
            if (block.size() < 12 || Get8(block, 2) != 0xEC)
                throw StoreError("heap: bad signature (bSig is not 0xEC)");
            clientSig_ = Get8(block, 3);
            userRoot_ = Get32(block, 4);
        }
        if (ibHnpm + 4U > block.size())
            throw StoreError("heap: page map of block " + std::to_string(i) + " outside the block");
        const std::uint16_t cAlloc = Get16(block, ibHnpm);
        // A map of cAlloc items has cAlloc + 1 offsets, the last one ending the last item: 3 items
        // need 4 + 2 * 4 = 12 bytes.
        if (ibHnpm + 4U + 2U * (cAlloc + 1U) > block.size())
            throw StoreError("heap: page map of block " + std::to_string(i) +
                             " overruns the block");
        std::vector<std::uint16_t> offsets;
        for (std::size_t k = 0; k <= cAlloc; ++k) {
            const std::uint16_t offset = Get16(block, ibHnpm + 4 + 2 * k);
            // Equal neighbours are accepted and stand for an empty item. No item may reach into
            // the page map.
            if ((k > 0 && offset < offsets.back()) || offset > ibHnpm) {
                throw StoreError("heap: allocation offsets of block " + std::to_string(i) +
                                 " are not increasing inside the block");
            }
            offsets.push_back(offset);
        }
        offsets_.push_back(std::move(offsets));
    }
}

// An HID holds the block number in its upper 16 bits, a one-based item number in the next 11 and
// zero in the low 5. So 0x00010040 is item 2 of block 1, from offsets[1] to offsets[2]. The view
// points into this heap and must not outlive it.
std::string_view HeapReader::Item(std::uint32_t hid) const {
    const std::size_t block = hid >> 16;
    const std::size_t index = (hid >> 5) & 0x7FF;
    if ((hid & 0x1F) != 0 || block >= blocks_.size() || index == 0 ||
        index >= offsets_[block].size()) {
        throw StoreError("heap: HID " + Hex(hid) + " does not name an allocation");
    }
    const auto& offsets = offsets_[block];
    return std::string_view(blocks_[block])
        .substr(offsets[index - 1], offsets[index] - offsets[index - 1]);
}

// Works level by level: each pass replaces the current items by their children, in order, until
// the leaves remain. The records are views, so the heap must outlive the result. Root 0 is an
// empty tree: the sizes are returned without records.
BthRecords ReadBth(const HeapReader& heap, std::uint32_t headerHid) {
    const std::string_view header = heap.Item(headerHid);
    BthRecords out;
    if (header.size() != 8 || Get8(header, 0) != 0xB5)
        throw StoreError("BTH: bad header at " + Hex(headerHid));
    out.cbKey = Get8(header, 1);
    out.cbEnt = Get8(header, 2);
    const std::uint8_t levels = Get8(header, 3);
    const std::uint32_t root = Get32(header, 4);
    if (root == 0)
        return out;
    std::vector<std::uint32_t> current = {root};
    for (int level = levels; level > 0; --level) {
        std::vector<std::uint32_t> next;
        const std::size_t size = out.cbKey + 4U;
        for (std::uint32_t hid : current) {
            const std::string_view item = heap.Item(hid);
            if (item.size() % size != 0)
                throw StoreError("BTH: index record size mismatch");
            for (std::size_t at = 0; at < item.size(); at += size)
                next.push_back(Get32(item, at + out.cbKey));
        }
        current = std::move(next);
    }
    const std::size_t size = out.cbKey + out.cbEnt;
    for (std::uint32_t hid : current) {
        const std::string_view item = heap.Item(hid);
        // Both sizes come from the file, so zero is ruled out before it is used as a divisor.
        if (size == 0 || item.size() % size != 0)
            throw StoreError("BTH: leaf record size mismatch");
        for (std::size_t at = 0; at < item.size(); at += size)
            out.records.push_back(item.substr(at, size));
    }
    return out;
}

// Zero must be tested first, because its low 5 bits would send it to Item, which rejects item
// number 0. Otherwise those bits decide: zero for a heap item, anything else for a subnode's NID.
std::string ReadHnid(const PstReader& pst, const HeapReader& heap,
                     const std::map<std::uint32_t, SubnodeInfo>& subnodes, std::uint32_t hnid) {
    if (hnid == 0)
        return {};
    if ((hnid & 0x1F) == 0)
        return std::string(heap.Item(hnid));
    auto it = subnodes.find(hnid);
    if (it == subnodes.end())
        throw StoreError("value subnode " + Hex(hnid) + " is missing");
    return pst.ReadData(it->second.bidData);
}

// The heap ends with this function, so the values are copied into strings and the result stands on
// its own.
std::map<std::uint16_t, PcProperty> ReadPropertyContext(
    const PstReader& pst, const std::vector<std::string>& blocks,
    const std::map<std::uint32_t, SubnodeInfo>& subnodes) {
    const HeapReader heap(blocks);
    if (heap.ClientSig() != 0xBC)
        throw StoreError("property context: client signature " + Hex(heap.ClientSig()));
    const BthRecords bth = ReadBth(heap, heap.UserRoot());
    if (bth.cbKey != 2 || bth.cbEnt != 6)
        throw StoreError("property context: BTH key/entry sizes wrong");
    std::map<std::uint16_t, PcProperty> out;
    std::uint16_t previous = 0;
    bool first = true;
    for (std::string_view record : bth.records) {
        const std::uint16_t id = Get16(record, 0);
        const std::uint16_t type = Get16(record, 2);
        const std::uint32_t hnid = Get32(record, 4);
        // The flag lets a first property with id 0 pass, which would otherwise fail against the
        // initial previous.
        if (!first && id <= previous)
            throw StoreError("property context: properties not sorted");
        first = false;
        previous = id;
        PcProperty property{(static_cast<std::uint32_t>(id) << 16) | type, {}};
        // Values of these types sit in the record itself and keep all 4 bytes, even when the type
        // is narrower. For the rest the same 4 bytes are an HNID.
        const bool inlineValue =
            type == 0x2 || type == 0x3 || type == 0xA || type == 0xB || type == 0x4;
        if (inlineValue) {
            property.value = std::string(record.substr(4, 4));
        } else {
            property.value = ReadHnid(pst, heap, subnodes, hnid);
        }
        out[id] = std::move(property);
    }
    return out;
}

// Returns false, leaving value untouched, when the table lacks the column or the row's bit for it
// is clear. The bits start at rgib[2], highest first: bit 10 is in the second byte under 0x80 >> 2
// = 0x20. For a known column, a row number out of range throws std::out_of_range, not StoreError.
bool TableData::Cell(const PstReader& pst, const HeapReader& heap,
                     const std::map<std::uint32_t, SubnodeInfo>& subnodes, std::size_t row,
                     std::uint32_t tag, std::string& value) const {
    for (const TcColumn& column : columns) {
        if (column.tag != tag)
            continue;
        const std::string& bytes = rows.at(row);
        const std::size_t ceb = rgib[2] + column.bit / 8;
        if ((static_cast<unsigned char>(bytes[ceb]) & (0x80 >> (column.bit % 8))) == 0)
            return false;
        const std::string_view cell = std::string_view(bytes).substr(column.ib, column.cb);
        const std::uint16_t type = tag & 0xFFFF;
        // Types such as 0x14 and 0x40 are stored in the row itself, while a property context holds
        // an HNID for them, so this list differs from the one in ReadPropertyContext.
        const bool fixed = type == 0x2 || type == 0x3 || type == 0xA || type == 0xB ||
                           type == 0x5 || type == 0x6 || type == 0x7 || type == 0x14 ||
                           type == 0x40;
        value = fixed ? std::string(cell) : ReadHnid(pst, heap, subnodes, Get32(cell, 0));
        return true;
    }
    return false;
}

// Reads columns, row index and row matrix, in that order. On return the rows are rgib[3] bytes
// long, the columns lie inside them and the row numbers in rowIndex exist in rows; Cell relies on
// this.
TableData ReadTableContext(const PstReader& pst, const HeapReader& heap,
                           const std::map<std::uint32_t, SubnodeInfo>& subnodes) {
    if (heap.ClientSig() != 0x7C)
        throw StoreError("table context: client signature " + Hex(heap.ClientSig()));
    const std::string_view info = heap.Item(heap.UserRoot());
    if (info.size() < 22 || Get8(info, 0) != 0x7C)
        throw StoreError("table context: bad TCINFO");
    TableData out;
    const std::uint8_t cCols = Get8(info, 1);
    for (int i = 0; i < 4; ++i)
        out.rgib[i] = Get16(info, 2 + 2 * i);
    const std::uint32_t hidRowIndex = Get32(info, 10);
    const std::uint32_t hnidRows = Get32(info, 14);
    if (info.size() != 22 + 8U * cCols)
        throw StoreError("table context: TCINFO size does not match its column count");
    // The last offset is the row length, and the gap before it holds one bit per column: 13
    // columns need (13 + 7) / 8 = 2 bytes.
    if (!(out.rgib[0] <= out.rgib[1] && out.rgib[1] <= out.rgib[2] && out.rgib[2] <= out.rgib[3]) ||
        out.rgib[3] - out.rgib[2] != (cCols + 7) / 8) {
        throw StoreError("table context: rgib offsets inconsistent");
    }
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < cCols; ++i) {
        const std::size_t at = 22 + 8 * i;
        TcColumn column{Get32(info, at), Get16(info, at + 4), Get8(info, at + 6),
                        Get8(info, at + 7)};
        if (i > 0 && column.tag <= previous)
            throw StoreError("table context: columns not sorted by tag");
        previous = column.tag;
        if (column.ib + column.cb > out.rgib[2] || column.bit >= cCols)
            throw StoreError("table context: column " + Hex(column.tag) + " lies outside the row");
        if (column.tag == 0x67F20003 && (column.ib != 0 || column.bit != 0))
            throw StoreError("table context: PidTagLtpRowId is not at offset 0, bit 0");
        if (column.tag == 0x67F30003 && (column.ib != 4 || column.bit != 1))
            throw StoreError("table context: PidTagLtpRowVer is not at offset 4, bit 1");
        out.columns.push_back(column);
    }
    const BthRecords index = ReadBth(heap, hidRowIndex);
    if (!index.records.empty() && (index.cbKey != 4 || (index.cbEnt != 4 && index.cbEnt != 2))) {
        throw StoreError("table context: RowIndex key/entry sizes wrong");
    }
    for (std::string_view record : index.records) {
        out.rowIndex.emplace_back(Get32(record, 0),
                                  index.cbEnt == 4 ? Get32(record, 4) : Get16(record, 4));
    }
    const std::size_t rowSize = out.rgib[3];
    if (hnidRows != 0 && rowSize > 0) {
        std::vector<std::string> blocks;
        // The low 5 bits tell a heap item from a subnode, as in ReadHnid. The subnode is read with
        // ReadDataBlocks because the block borders matter below.
        if ((hnidRows & 0x1F) == 0) {
            blocks.emplace_back(heap.Item(hnidRows));
        } else {
            auto it = subnodes.find(hnidRows);
            if (it == subnodes.end())
                throw StoreError("table context: row matrix subnode missing");
            blocks = pst.ReadDataBlocks(it->second.bidData);
        }
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const std::string& block = blocks[b];
            // A row does not cross into the next block. With 100-byte rows, a block of 8176 bytes
            // holds 81 and its last 76 bytes are skipped; joining the blocks first would shift the
            // rows that follow.
            const std::size_t count = block.size() / rowSize;
            for (std::size_t r = 0; r < count; ++r)
                out.rows.push_back(block.substr(r * rowSize, rowSize));
        }
    }
    if (out.rows.size() < out.rowIndex.size()) {
        // Trailing padding rows are allowed; missing rows are not.
        throw StoreError("table context: RowIndex has " + std::to_string(out.rowIndex.size()) +
                         " rows, the row matrix " + std::to_string(out.rows.size()));
    }
    for (const auto& [id, number] : out.rowIndex) {
        if (number >= out.rows.size())
            throw StoreError("table context: RowIndex points past the row matrix");
        (void)id;
    }
    return out;
}

}  // namespace tarnwick::store::pst
