/*
 * Lays out a PST in one forward pass through a sink, going back only to fill in map pages, the
 * density list and the header at places set aside earlier. Space for blocks and B-tree pages comes
 * from one cursor that also marks the open interval's allocation bitmap, so moving to a new
 * interval can happen inside any write. Written blocks feed the block B-tree as they go, while
 * nodes are registered separately by the caller once their data and subnode ids are known. Finish
 * has to be the last step, because it closes both trees and then writes the maps and header from
 * the final counters.
 */
#include "store/pst/NdbWriter.h"

#include <algorithm>
#include <iterator>

#include "store/StoreError.h"
#include "store/pst/Crc.h"

namespace tarnwick::store::pst {

// Cuts the incoming bytes into full blocks, whatever sizes they arrive in. 10,000 bytes in one
// call write one block of 8,176 and leave 1,824 in pending_ for the next Append or Finish. Only
// Finish writes a short block, so the short one is last, as WriteTree's byte counts require.
void DataTreeWriter::Append(std::string_view bytes) {
    while (!bytes.empty()) {
        // A full pending_ is written and cleared before the loop comes round again, so there is
        // room for at least one byte here and the loop always advances.
        const std::size_t take = std::min(bytes.size(), kMaxBlockData - pending_.size());
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        total_ += take;
        if (pending_.size() == kMaxBlockData) {
            blocks_.push_back(ndb_.WriteDataBlock(pending_));
            pending_.clear();
        }
    }
}

std::uint64_t DataTreeWriter::Finish() {
    if (!pending_.empty()) {
        blocks_.push_back(ndb_.WriteDataBlock(pending_));
        pending_.clear();
    }
    // Without this check WriteTree would write an XBLOCK with no entries for an empty value.
    if (blocks_.empty()) {
        return 0;
    }
    return ndb_.WriteTree(blocks_, total_);
}

NdbWriter::NdbWriter(Sink& sink, std::uint8_t cryptMethod) : sink_(sink), crypt_(cryptMethod) {
    // NewNid increments before use, so these are the last indexes taken: an ordinary type starts
    // handing out at 0x401.
    for (std::uint32_t& index : nidIndex_) {
        index = 0x400;
    }
    nidIndex_[kNidTypeSearchFolder] = 0x4000;
    // Starting messages this high puts their generated ids above the nodes with lower indexes, an
    // order Finish relies on when it joins the two groups of NBT leaves.
    nidIndex_[kNidTypeNormalMessage] = 0x10000;
    nidIndex_[kNidTypeAssocMessage] = 0x8000;
    // The header, the reserved area and the density list are written at the very end; the
    // zeros that stand there until then make the partial file unreadable as a PST.
    sink_.WriteAt(0, std::string(kFirstAMap, '\0'));
    // Has to run before the first Reserve, which sets bits in amap_ and would find it empty.
    OpenInterval(0);
}

// Hands out `size` bytes at the next aligned offset and marks them used in the open interval's
// bitmap, one bit per 64 bytes. `size` must be a multiple of 64, since the slot count is a plain
// division: 8,192 bytes take 128 slots.
std::uint64_t NdbWriter::Reserve(std::uint64_t size, std::uint64_t align) {
    std::uint64_t offset = AlignUp(cursor_, align);
    if (offset + size > AMapOffset(interval_) + kAMapInterval) {
        // The request would cross the interval's end, so the rest of the interval is given up and
        // its clear bits count as free space. Closing comes first because it reads amap_ and
        // interval_, which opening overwrites. The offset is then worked out again, as the cursor
        // now stands behind the new interval's map pages.
        CloseInterval();
        OpenInterval(interval_ + 1);
        offset = AlignUp(cursor_, align);
    }
    const std::uint64_t first = (offset - AMapOffset(interval_)) / 64;
    const std::uint64_t count = size / 64;
    for (std::uint64_t slot = first; slot < first + count; ++slot) {
        // Slots run from the high bit down: slot 10 is bit 0x20 of byte 1.
        amap_[slot / 8] = static_cast<char>(amap_[slot / 8] | (0x80 >> (slot % 8)));
    }
    cursor_ = offset + size;
    return offset;
}

// Starts an interval with an empty bitmap and sets aside its leading map pages. The AMap itself is
// written by CloseInterval, and an FMap or FPMap by Finish, into the space reserved here.
void NdbWriter::OpenInterval(std::uint64_t index) {
    interval_ = index;
    amap_.assign(496, '\0');
    const std::uint64_t start = AMapOffset(index);
    // The map pages sit at fixed places (PMap at 0x200, FMap at 0x400, FPMap at 0x600), so the
    // furthest one present decides how many pages are taken.
    std::uint64_t pages = 1;
    if (HasPMap(index))
        pages = 2;
    if (HasFMap(index))
        pages = 3;
    if (HasFPMap(index))
        pages = 4;
    cursor_ = start;
    // Reserve may have called this method, but the nesting ends here: a few pages at the start of
    // a fresh interval fit, so no further interval is opened.
    Reserve(pages * kPageSize, kPageSize);
    if (HasPMap(index)) {
        // PMaps are deprecated; Outlook writes them with every page marked in use.
        WritePage(start + 0x200, std::string(496, '\xFF'), kPtypePMap, start + 0x200, false);
    }
}

// Counts the open interval's free slots and its longest free run, then writes the AMap. It must
// run once per interval and in order, because longestFree_ is indexed by interval number.
void NdbWriter::CloseInterval() {
    const std::uint64_t start = AMapOffset(interval_);
    std::uint32_t zeros = 0;
    std::uint32_t run = 0;
    std::uint32_t longest = 0;
    for (std::size_t slot = 0; slot < 496 * 8; ++slot) {
        if ((static_cast<unsigned char>(amap_[slot / 8]) & (0x80 >> (slot % 8))) == 0) {
            ++zeros;
            longest = std::max(longest, ++run);
        } else {
            run = 0;
        }
    }
    freeSlots_ += zeros;
    // An FMap has one byte per interval, so a run of 300 free slots is stored as 255.
    longestFree_.push_back(static_cast<std::uint8_t>(std::min<std::uint32_t>(longest, 255)));
    // Full intervals are left out, since the density list names only those with free space.
    if (zeros > 0) {
        freeByAMap_.emplace_back(static_cast<std::uint32_t>(interval_), zeros);
    }
    WritePage(start, amap_, kPtypeAMap, start, false);
}

// Pads the body to 496 bytes and adds a 16-byte trailer, making a 512-byte page. The space must
// already be reserved or fixed. Map pages pass their own offset as `bid` and no signature.
void NdbWriter::WritePage(std::uint64_t offset, std::string body, std::uint8_t ptype,
                          std::uint64_t bid, bool signature) {
    body.resize(496, '\0');
    // Taken before the trailer is appended, so the CRC covers the 496 body bytes alone.
    const std::uint32_t crc = Crc(body);
    Put8(body, ptype);
    Put8(body, ptype);
    Put16(body, signature ? ComputeSig(offset, bid) : 0);
    Put32(body, crc);
    Put64(body, bid);
    sink_.WriteAt(offset, body);
}

// Encodes, pads and writes one block, and enters it in the BBT. The order matters: the signature
// needs both offset and id, and the cyclic encoding is keyed by the id, so both are settled before
// the payload is touched.
std::uint64_t NdbWriter::WriteBlock(std::string_view payload, bool internal) {
    if (payload.size() > kMaxBlockData) {
        throw StoreError("internal error: a PST block of " + std::to_string(payload.size()) +
                         " bytes");
    }
    const std::size_t cb = payload.size();
    const std::size_t size = BlockSize(cb);
    const std::uint64_t offset = Reserve(size, 64);
    // Bit 1 marks an internal block, and the step of 4 keeps the low bits free for it. If the
    // first block is data it gets id 4, and an internal one after it gets 8 | 2 = 10. Ids thus
    // rise in writing order, which lets BBT leaves be written without sorting.
    const std::uint64_t bid = nextBid_ | (internal ? 2U : 0U);
    nextBid_ += 4;
    // One buffer for every block: the payload is encoded in place, padded and given its
    // trailer there, with no allocation per block.
    std::string& block = blockBuffer_;
    block.assign(payload);
    auto* bytes = reinterpret_cast<unsigned char*>(block.data());
    if (!internal && crypt_ == kCryptPermute) {
        PermuteBytes(bytes, cb, true);
    } else if (!internal && crypt_ == kCryptCyclic) {
        CyclicBytes(bytes, cb, static_cast<std::uint32_t>(bid));
    }
    // The CRC is of the encoded payload without its padding, so it comes after the encoding and
    // before the resize.
    const std::uint32_t crc = Crc(block);
    // Leaves exactly 16 bytes for the trailer: length 2, signature 2, CRC 4, id 8.
    block.resize(size - 16, '\0');
    Put16(block, static_cast<std::uint16_t>(cb));
    Put16(block, ComputeSig(offset, bid));
    Put32(block, crc);
    Put64(block, bid);
    sink_.WriteAt(offset, block);
    bbt_.push_back({bid, offset, static_cast<std::uint16_t>(cb), 2});
    if (bbt_.size() == 20)
        FlushBbtLeaf();
    return bid;
}

std::uint64_t NdbWriter::WriteDataBlock(std::string_view payload) {
    return WriteBlock(payload, false);
}

std::uint64_t NdbWriter::WriteInternalBlock(std::string_view payload) {
    return WriteBlock(payload, true);
}

std::uint64_t NdbWriter::WriteData(std::string_view bytes) {
    // An empty value still gets a block of length 0 here, whereas DataTreeWriter::Finish returns 0
    // for no bytes.
    if (bytes.size() <= kMaxBlockData) {
        return WriteDataBlock(bytes);
    }
    DataTreeWriter tree(*this);
    tree.Append(bytes);
    return tree.Finish();
}

std::uint64_t NdbWriter::WriteBlocks(const std::vector<std::string>& blocks) {
    std::vector<std::uint64_t> bids;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // WriteTree derives each XBLOCK's byte count from full blocks, so a short one in the
        // middle would make those counts wrong.
        if (i + 1 < blocks.size() && blocks[i].size() != kMaxBlockData) {
            throw StoreError("internal error: a short block inside a PST data tree");
        }
        bids.push_back(WriteDataBlock(blocks[i]));
        total += blocks[i].size();
    }
    return WriteTree(bids, total);
}

// Puts as many levels over the blocks as they need: none for a single block, whose own id is the
// root, one XBLOCK up to its fanout, and an XXBLOCK over several XBLOCKs beyond that.
std::uint64_t NdbWriter::WriteTree(const std::vector<std::uint64_t>& bids, std::uint64_t total) {
    if (bids.size() == 1) {
        return bids[0];
    }
    // The byte count is stored in 32 bits, so a larger total would be cut off silently.
    if (total > 0xFFFFFFFFULL) {
        throw StoreError("a single value of " + std::to_string(total) +
                         " bytes is larger than a PST can hold (4 GiB)");
    }
    auto xblock = [&](std::uint8_t level, const std::uint64_t* first, std::size_t count,
                      std::uint64_t bytes) {
        std::string out;
        Put8(out, 1);
        Put8(out, level);
        Put16(out, static_cast<std::uint16_t>(count));
        Put32(out, static_cast<std::uint32_t>(bytes));
        for (std::size_t i = 0; i < count; ++i)
            Put64(out, first[i]);
        return WriteInternalBlock(out);
    };
    if (bids.size() <= kXBlockFanout) {
        return xblock(1, bids.data(), bids.size(), total);
    }
    std::vector<std::uint64_t> xblocks;
    const std::uint64_t perXBlock = kXBlockFanout * kMaxBlockData;
    for (std::size_t i = 0; i < bids.size(); i += kXBlockFanout) {
        const std::size_t count = std::min(kXBlockFanout, bids.size() - i);
        // Every XBLOCK but the last covers perXBlock bytes, and the last covers what is left. With
        // two of them the second gets total - perXBlock.
        const std::uint64_t bytes =
            std::min<std::uint64_t>(perXBlock, total - (i / kXBlockFanout) * perXBlock);
        xblocks.push_back(xblock(1, bids.data() + i, count, bytes));
    }
    if (xblocks.size() > kXBlockFanout) {
        throw StoreError("a value is too large for a PST data tree");
    }
    return xblock(2, xblocks.data(), xblocks.size(), total);
}

// Takes the entries by value, so sorting leaves the caller's list alone. The order is needed
// because an SIBLOCK entry names its leaf by the lowest nid in it.
std::uint64_t NdbWriter::WriteSubnodeTree(std::vector<SubnodeEntry> entries) {
    if (entries.empty()) {
        return 0;
    }
    std::sort(entries.begin(), entries.end(),
              [](const SubnodeEntry& a, const SubnodeEntry& b) { return a.nid < b.nid; });
    std::vector<std::pair<std::uint32_t, std::uint64_t>> leaves;
    for (std::size_t i = 0; i < entries.size(); i += kSlEntriesPerBlock) {
        const std::size_t count = std::min(kSlEntriesPerBlock, entries.size() - i);
        std::string out;
        Put8(out, 2);
        Put8(out, 0);
        Put16(out, static_cast<std::uint16_t>(count));
        Put32(out, 0);
        for (std::size_t k = i; k < i + count; ++k) {
            Put64(out, entries[k].nid);
            Put64(out, entries[k].bidData);
            Put64(out, entries[k].bidSub);
        }
        leaves.emplace_back(entries[i].nid, WriteInternalBlock(out));
    }
    // A lone SLBLOCK is the whole tree and needs no SIBLOCK above it.
    if (leaves.size() == 1) {
        return leaves[0].second;
    }
    // The tree stops at two levels, so one SIBLOCK must hold a reference to every leaf.
    if (leaves.size() > kSiEntriesPerBlock) {
        throw StoreError("an item has more parts than a PST subnode tree can hold");
    }
    std::string out;
    Put8(out, 2);
    Put8(out, 1);
    Put16(out, static_cast<std::uint16_t>(leaves.size()));
    Put32(out, 0);
    for (const auto& [nid, bid] : leaves) {
        Put64(out, nid);
        Put64(out, bid);
    }
    return WriteInternalBlock(out);
}

std::uint32_t NdbWriter::NewNid(std::uint32_t type) {
    return MakeNid(type, ++nidIndex_[type]);
}

// Only ever raises the counter, so reserving a low id cannot make NewNid repeat a higher one.
void NdbWriter::ReserveNid(std::uint32_t nid) {
    nidIndex_[NidType(nid)] = std::max(nidIndex_[NidType(nid)], NidIndex(nid));
}

// Registers a finished node. Messages in rising id order are streamed to leaf pages, and
// everything else waits in nbt_ for Finish to sort. A message that arrives out of order also goes
// to nbt_, and Finish rejects it unless it sorts below the first streamed message.
void NdbWriter::AddNode(std::uint32_t nid, std::uint64_t bidData, std::uint64_t bidSub,
                        std::uint32_t nidParent) {
    nidIndex_[NidType(nid)] = std::max(nidIndex_[NidType(nid)], NidIndex(nid));
    // messageNodes_ is empty right after a leaf is written, so lastMessageNid_ then carries the
    // order check across the page boundary.
    if (NidType(nid) == kNidTypeNormalMessage &&
        (messageNodes_.empty() || nid > messageNodes_.back().nid) &&
        (messageLeaves_.empty() || nid > lastMessageNid_)) {
        messageNodes_.push_back({nid, nidParent, bidData, bidSub});
        lastMessageNid_ = nid;
        if (messageNodes_.size() == 15)
            FlushMessageNbtLeaf();
        return;
    }
    nbt_.push_back({nid, nidParent, bidData, bidSub});
}

// Writes one B-tree page and returns the reference its parent will hold. A full page is 20 entries
// of 24 bytes or 15 of 32, 480 bytes either way, padded to 488 before the four count and level
// bytes. Page ids come from their own counter, apart from block ids.
NdbWriter::BtRef NdbWriter::WriteBtPage(std::uint8_t ptype, const std::string& entries,
                                        std::size_t count, std::uint64_t firstKey,
                                        std::size_t entrySize, std::size_t maxEntries,
                                        std::uint8_t level) {
    std::string body = entries;
    body.resize(488, '\0');
    Put8(body, static_cast<std::uint8_t>(count));
    Put8(body, static_cast<std::uint8_t>(maxEntries));
    Put8(body, static_cast<std::uint8_t>(entrySize));
    Put8(body, level);
    const std::uint64_t offset = Reserve(kPageSize, kPageSize);
    const std::uint64_t bid = nextPageBid_++;
    WritePage(offset, body, ptype, bid, true);
    return {firstKey, bid, offset};
}

namespace {

std::string NbtEntryBytes(std::uint32_t nid, std::uint64_t bidData, std::uint64_t bidSub,
                          std::uint32_t nidParent) {
    std::string entry;
    Put64(entry, nid);
    Put64(entry, bidData);
    Put64(entry, bidSub);
    Put32(entry, nidParent);
    Put32(entry, 0);
    return entry;
}

}  // namespace

// Writes the pending block entries as one leaf and passes its reference up. WriteBlock calls it at
// 20 entries, and FinishBbt for the remainder.
void NdbWriter::FlushBbtLeaf() {
    if (bbt_.empty())
        return;
    std::string entries;
    for (const BbtEntry& block : bbt_) {
        Put64(entries, block.bid);
        Put64(entries, block.ib);
        Put16(entries, block.cb);
        Put16(entries, block.cRef);
        Put32(entries, 0);
    }
    const std::uint64_t first = bbt_.front().bid;
    const std::size_t count = bbt_.size();
    bbt_.clear();  // before the page is placed: placing it may open a new interval
    AddBbtRef(0, WriteBtPage(kPtypeBbt, entries, count, first, 24, 20, 0));
}

NdbWriter::BtRef NdbWriter::WriteIntermediatePage(std::uint8_t ptype,
                                                  const std::vector<BtRef>& refs,
                                                  std::uint8_t level) {
    std::string entries;
    for (const BtRef& ref : refs) {
        Put64(entries, ref.key);
        Put64(entries, ref.bid);
        Put64(entries, ref.ib);
    }
    return WriteBtPage(ptype, entries, refs.size(), refs.front().key, 24, 20, level);
}

// Works like a carry in a base-20 counter: the twentieth reference at a level turns the group into
// one page, whose reference goes to the level above. 400 blocks make 20 leaves and so one level 1
// page.
void NdbWriter::AddBbtRef(std::size_t level, const BtRef& ref) {
    if (bbtLevels_.size() <= level)
        bbtLevels_.resize(level + 1);
    BtLevel& pending = bbtLevels_[level];
    pending.refs.push_back(ref);
    if (pending.refs.size() == 20) {
        // The group is moved out and the flags are set before the recursive call, because that
        // call may resize bbtLevels_ and leave `pending` dangling.
        const std::vector<BtRef> group = std::move(pending.refs);
        pending.refs.clear();
        pending.grouped = true;
        AddBbtRef(level + 1,
                  WriteIntermediatePage(kPtypeBbt, group, static_cast<std::uint8_t>(level + 1)));
    }
}

// Closes the levels from the bottom up. 45 blocks give leaves of 20, 20 and 5. Level 0 holds three
// references, which go into one level 1 page, and that page is alone on its level and becomes the
// root.
NdbWriter::BtRef NdbWriter::FinishBbt() {
    FlushBbtLeaf();
    if (bbtLevels_.empty())
        return WriteBtPage(kPtypeBbt, "", 0, 0, 24, 20, 0);
    // Bottom up: each level's last, partly filled group gets its page; the root is the one
    // ref of the lowest level that never filled a group.
    for (std::size_t level = 0;; ++level) {
        BtLevel& pending = bbtLevels_[level];
        // A single reference is the root only if its level never filled a group. With 21 leaves,
        // one is left at level 0 beside a page already written, so it needs a level 1 page of its
        // own and a level 2 root joins the two.
        if (!pending.grouped && pending.refs.size() == 1)
            return pending.refs.front();
        if (!pending.refs.empty()) {
            const std::vector<BtRef> group = std::move(pending.refs);
            pending.refs.clear();
            pending.grouped = true;
            AddBbtRef(level + 1, WriteIntermediatePage(kPtypeBbt, group,
                                                       static_cast<std::uint8_t>(level + 1)));
        }
    }
}

// Writes the pending messages as one leaf. Its reference stays in messageLeaves_ until Finish, in
// rising key order because AddNode admits only rising ids.
void NdbWriter::FlushMessageNbtLeaf() {
    if (messageNodes_.empty())
        return;
    std::string entries;
    for (const NbtEntry& node : messageNodes_)
        entries += NbtEntryBytes(node.nid, node.bidData, node.bidSub, node.nidParent);
    const std::uint64_t first = messageNodes_.front().nid;
    const std::size_t count = messageNodes_.size();
    messageNodes_.clear();
    messageLeaves_.push_back(WriteBtPage(kPtypeNbt, entries, count, first, 32, 15, 0));
}

// Groups references by 20, level by level, until one remains: 45 leaves give three pages at level
// 1 and a root at level 2. A single leaf is returned as the root. `refs` must not be empty.
NdbWriter::BtRef NdbWriter::WriteUpperLevels(std::uint8_t ptype, std::vector<BtRef> refs) {
    std::uint8_t level = 0;
    while (refs.size() > 1) {
        ++level;
        std::vector<BtRef> upper;
        for (std::size_t i = 0; i < refs.size(); i += 20) {
            const std::size_t count = std::min<std::size_t>(20, refs.size() - i);
            std::string entries;
            for (std::size_t k = i; k < i + count; ++k) {
                Put64(entries, refs[k].key);
                Put64(entries, refs[k].bid);
                Put64(entries, refs[k].ib);
            }
            upper.push_back(WriteBtPage(ptype, entries, count, refs[i].key, 24, 20, level));
        }
        refs = std::move(upper);
    }
    return refs[0];
}

void NdbWriter::Finish() {
    if (finished_) {
        throw StoreError("internal error: the PST was already finished");
    }
    // Set before any work, so a Finish that throws cannot be run again over half-written trees.
    finished_ = true;
    std::sort(nbt_.begin(), nbt_.end(),
              [](const NbtEntry& a, const NbtEntry& b) { return a.nid < b.nid; });
    // After the sort equal ids are neighbours, so comparing each node with the one before finds
    // every duplicate within nbt_.
    for (std::size_t i = 1; i < nbt_.size(); ++i) {
        if (nbt_[i].nid == nbt_[i - 1].nid) {
            throw StoreError("internal error: node " + std::to_string(nbt_[i].nid) +
                             " written twice");
        }
    }
    // The other nodes all sort below the messages (folder indexes stay below 0x10000).
    const std::uint32_t firstMessage = !messageLeaves_.empty()
                                           ? static_cast<std::uint32_t>(messageLeaves_.front().key)
                                       : !messageNodes_.empty() ? messageNodes_.front().nid
                                                                : 0xFFFFFFFFU;
    // The message leaves are appended behind these without merging, so one node at or above the
    // first message would break the key order of the tree.
    if (!nbt_.empty() && nbt_.back().nid >= firstMessage) {
        throw StoreError("internal error: node ids out of order in the PST index");
    }
    std::vector<BtRef> nbtLeaves;
    for (std::size_t i = 0; i < nbt_.size(); i += 15) {
        const std::size_t count = std::min<std::size_t>(15, nbt_.size() - i);
        std::string entries;
        for (std::size_t k = i; k < i + count; ++k)
            entries +=
                NbtEntryBytes(nbt_[k].nid, nbt_[k].bidData, nbt_[k].bidSub, nbt_[k].nidParent);
        nbtLeaves.push_back(WriteBtPage(kPtypeNbt, entries, count, nbt_[i].nid, 32, 15, 0));
    }
    nbt_.clear();
    nbt_.shrink_to_fit();
    // Must come before the insert below, or the last messages, fewer than 15, would be missing
    // from the tree.
    FlushMessageNbtLeaf();
    nbtLeaves.insert(nbtLeaves.end(), messageLeaves_.begin(), messageLeaves_.end());
    messageLeaves_.clear();
    // An empty tree still needs a root page, and WriteUpperLevels needs at least one reference.
    if (nbtLeaves.empty())
        nbtLeaves.push_back(WriteBtPage(kPtypeNbt, "", 0, 0, 32, 15, 0));
    const BtRef nbt = WriteUpperLevels(kPtypeNbt, std::move(nbtLeaves));

    // No block is written after this point, so the BBT's last leaf is complete.
    const BtRef bbt = FinishBbt();

    // The file ends with its last allocation interval.
    const std::uint64_t end = AMapOffset(interval_) + kAMapInterval;
    sink_.Resize(end);
    // Has to wait for both trees, whose pages still take space in this interval. It also has to
    // precede the FMaps, density list and header, which use the totals it completes.
    CloseInterval();
    for (std::uint64_t k = 0; k <= interval_; ++k) {
        if (HasFMap(k)) {
            std::string body(496, '\0');
            // An FMap covers 496 intervals starting with its own. Entries past the last interval
            // stay zero.
            for (std::size_t i = 0; i < 496 && k + i < longestFree_.size(); ++i) {
                body[i] = static_cast<char>(longestFree_[k + i]);
            }
            WritePage(AMapOffset(k) + 0x400, body, kPtypeFMap, AMapOffset(k) + 0x400, false);
        }
        if (HasFPMap(k)) {
            WritePage(AMapOffset(k) + 0x600, std::string(496, '\xFF'), kPtypeFPMap,
                      AMapOffset(k) + 0x600, false);
        }
    }

    // Density list: the AMaps with free slots, most free first.
    std::stable_sort(freeByAMap_.begin(), freeByAMap_.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string dlist;
    Put8(dlist, 0x01);  // DFL_BACKFILL_COMPLETE
    const std::size_t dlistCount = std::min<std::size_t>(freeByAMap_.size(), 476 / 4);
    Put8(dlist, static_cast<std::uint8_t>(dlistCount));
    Put16(dlist, 0);
    Put32(dlist, static_cast<std::uint32_t>(interval_));
    for (std::size_t i = 0; i < dlistCount; ++i) {
        // Packs the interval number into the low 20 bits and its free slots into the high 12:
        // interval 3 with 100 free slots gives 0x06400003.
        Put32(dlist, (freeByAMap_[i].first & 0xFFFFF) |
                         (std::min<std::uint32_t>(freeByAMap_[i].second, 0xFFF) << 20));
    }
    // Takes a page id, so it must come before WriteHeader records the next unused one.
    WritePage(kDListOffset, dlist, kPtypeDList, nextPageBid_++, true);

    WriteHeader(nbt, bbt);
    sink_.Commit();
}

// Builds the header in memory from the final counters and tree roots, then writes it over the
// zeros at offset 0. Nothing may be reserved or given an id afterwards, or these fields would be
// out of date.
void NdbWriter::WriteHeader(const BtRef& nbt, const BtRef& bbt) {
    constexpr HeaderLayout header = kUnicodeHeader;
    constexpr RootLayout root = kUnicodeRoot;
    std::string h(header.size, '\0');  // every field not set below is zero
    h.replace(kHeaderMagic, 4, "!BDN");
    Set16(h, kHeaderMagicClient, kMagicClient);
    Set16(h, kHeaderVersion, kVersionUnicode);
    Set16(h, kHeaderClientVersion, kClientVersion);
    h[kHeaderPlatformCreate] = 1;
    h[kHeaderPlatformAccess] = 1;
    Set64(h, header.bidNextPage, nextPageBid_);
    Set32(h, header.unique, 1);
    // Stores the last index taken for each type, or its starting value if none was.
    for (std::size_t type = 0; type < std::size(nidIndex_); ++type)
        Set32(h, header.nidIndexes + 4 * type, nidIndex_[type]);
    Set64(h, header.root + root.fileEof, AMapOffset(interval_) + kAMapInterval);
    Set64(h, header.root + root.amapLast, AMapOffset(interval_));
    // The field is in bytes, and each free slot stands for 64 of them.
    Set64(h, header.root + root.amapFree, freeSlots_ * 64);
    Set64(h, header.root + root.nbtBid, nbt.bid);
    Set64(h, header.root + root.nbtIb, nbt.ib);
    Set64(h, header.root + root.bbtBid, bbt.bid);
    Set64(h, header.root + root.bbtIb, bbt.ib);
    h[header.root + root.amapValid] = static_cast<char>(kAMapValid2);
    h.replace(header.freeMaps, 128, 128, '\xFF');
    h.replace(header.freePageMaps, 128, 128, '\xFF');
    h[header.sentinel] = static_cast<char>(kSentinel);
    h[header.cryptMethod] = static_cast<char>(crypt_);
    Set64(h, header.bidNextBlock, nextBid_);
    // The CRCs last: the full one covers the partial one.
    Set32(h, kHeaderCrcPartial, Crc(h.data() + kHeaderMagicClient, kHeaderCrcPartialLength));
    Set32(h, header.crcFull, Crc(h.data() + kHeaderMagicClient, kHeaderCrcFullLength));
    sink_.WriteAt(0, h);
}

}  // namespace tarnwick::store::pst
