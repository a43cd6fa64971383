/*
 * Builds a compound file in memory and turns it into one byte string. AddStorage and AddStream
 * only append to entries_, where an entry's index is its id and index 0 is the root. Bytes then
 * works in two passes: the first counts sectors to fix where each run begins, the second fills the
 * tables and copies the data into a buffer of the final size. That buffer is not resized
 * afterwards, so the writes of the second pass depend on the counts of the first.
 */
#include "store/msg/CompoundFile.h"

#include <algorithm>
#include <functional>

#include "store/StoreError.h"
#include "base/Unicode.h"

namespace tarnwick::store::msg {
namespace {

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kMiniStreamCutoff = 4096;
constexpr std::uint32_t kEntrySize = 128;
// Sector numbers take 4 bytes, so a FAT or MiniFAT sector describes 128 sectors. A DIFAT sector
// gives its last slot to the link and holds one fewer.
constexpr std::uint32_t kIdsPerSector = kSectorSize / 4;
constexpr std::uint32_t kHeaderDifatEntries = 109;

constexpr std::uint32_t kDifatSect = 0xFFFFFFFC;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

constexpr std::uint8_t kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5;
constexpr std::uint8_t kRed = 0, kBlack = 1;

// The Put functions overwrite bytes that must already exist, low byte first, whatever the byte
// order of the host.
void Put16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}
void Put64(std::string& out, std::size_t at, std::uint64_t v) {
    Put32(out, at, static_cast<std::uint32_t>(v));
    Put32(out, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// Division rounded up: 65 bytes need 2 units of 64, 64 need 1, and 0 need none.
std::uint64_t Ceil(std::uint64_t v, std::uint64_t unit) {
    return (v + unit - 1) / unit;
}

// [MS-CFB] 2.6.4: shorter names sort first; names of one length compare by upper-cased code
// unit. Only a-z are folded: the names this engine writes are ASCII.
char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}
// Gives both the order of the directory tree and the test for duplicates: "Ab" and "AB" are each
// not less than the other, so Add treats them as one name. "Z" comes before "AA" because length
// decides first.
bool NameLess(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) {
            return Upper(a[i]) < Upper(b[i]);
        }
    }
    return false;
}

std::u16string ToUtf16(std::string_view utf8) {
    const std::string le = Utf8ToUtf16Le(utf8);
    std::u16string out(le.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended and
        // spoiling the other half of the code unit.
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(le[2 * i]) |
                                       (static_cast<unsigned char>(le[2 * i + 1]) << 8));
    }
    return out;
}

struct TreeLinks {
    std::uint32_t left = kNoStream;
    std::uint32_t right = kNoStream;
    std::uint32_t child = kNoStream;
    std::uint8_t color = kBlack;
};

// Links sorted[lo, hi) into a balanced tree below depth `depth`; returns its root. Nodes at
// `redDepth` (the last level when it is not full) are red.
std::uint32_t LinkBalanced(const std::vector<std::uint32_t>& sorted, std::size_t lo, std::size_t hi,
                           int depth, int redDepth, std::vector<TreeLinks>& links) {
    if (lo >= hi) {
        return kNoStream;
    }
    // Taking the middle leaves halves that differ by at most one node, so only the last level can
    // have gaps. Six names put index 3 at the root, with three nodes on the left and two on the
    // right.
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint32_t id = sorted[mid];
    links[id].color = depth == redDepth ? kRed : kBlack;
    links[id].left = LinkBalanced(sorted, lo, mid, depth + 1, redDepth, links);
    links[id].right = LinkBalanced(sorted, mid + 1, hi, depth + 1, redDepth, links);
    return id;
}

// Depth (0-based) of the last level of a balanced tree of n nodes, or -1 when that level is
// full (then every node is black).
int IncompleteLevel(std::size_t n) {
    // Finds the fewest levels that hold n nodes. For n = 6 that is 3 levels with room for 7, so
    // level 2 is incomplete; n = 7 fills them and gives -1, as does n = 0.
    int levels = 0;
    while ((std::size_t{1} << levels) - 1 < n) {
        ++levels;
    }
    return (std::size_t{1} << levels) - 1 == n ? -1 : levels - 1;
}

}  // namespace

CompoundFile::CompoundFile() {
    entries_.push_back(Entry{u"Root Entry", true, {}, {}});
}

// The checks all come before the first change to entries_, so a rejected entry leaves the tree as
// it was.
CompoundFile::EntryId CompoundFile::Add(EntryId parent, std::string_view name, bool storage,
                                        std::string bytes) {
    if (parent >= entries_.size() || !entries_[parent].storage) {
        throw StoreError("compound file: the parent of '" + std::string(name) +
                         "' is not a storage");
    }
    std::u16string wide = ToUtf16(name);
    // The limit counts UTF-16 code units, not UTF-8 bytes. With its terminator a name of 31 units
    // fills the 64 bytes in front of the length field at 0x40.
    if (wide.empty() || wide.size() > 31) {
        throw StoreError("compound file: the entry name '" + std::string(name) +
                         "' must have 1 to 31 characters");
    }
    for (const EntryId sibling : entries_[parent].children) {
        const std::u16string& other = entries_[sibling].name;
        if (!NameLess(other, wide) && !NameLess(wide, other)) {
            throw StoreError("compound file: two entries are named '" + std::string(name) + "'");
        }
    }
    const EntryId id = static_cast<EntryId>(entries_.size());
    entries_.push_back(Entry{std::move(wide), storage, std::move(bytes), {}});
    // The parent is looked up by index again because push_back may have moved the entries; a
    // reference taken earlier could dangle.
    entries_[parent].children.push_back(id);
    return id;
}

CompoundFile::EntryId CompoundFile::AddStorage(EntryId parent, std::string_view name) {
    return Add(parent, name, true, {});
}

void CompoundFile::AddStream(EntryId parent, std::string_view name, std::string bytes) {
    Add(parent, name, false, std::move(bytes));
}

std::string CompoundFile::Bytes() const {
    const std::uint32_t entryCount = static_cast<std::uint32_t>(entries_.size());

    // Where each stream's data goes: mini sectors for short streams, sectors for the rest.
    std::vector<std::uint32_t> start(entryCount, kEndOfChain);
    std::uint64_t miniSectors = 0;
    std::uint64_t bigSectors = 0;
    for (std::uint32_t id = 1; id < entryCount; ++id) {
        const Entry& e = entries_[id];
        // Storages and empty streams take no sectors and keep kEndOfChain as their start.
        if (e.storage || e.data.empty()) {
            continue;
        }
        // A stream of 4,095 bytes takes 64 mini sectors; one of exactly 4,096 goes to full
        // sectors.
        if (e.data.size() < kMiniStreamCutoff) {
            start[id] = static_cast<std::uint32_t>(miniSectors);
            miniSectors += Ceil(e.data.size(), kMiniSectorSize);
        } else {
            start[id] = static_cast<std::uint32_t>(bigSectors);  // relative for now
            bigSectors += Ceil(e.data.size(), kSectorSize);
        }
    }
    // Each short stream is rounded up by itself: 100 and 10 bytes take 2 + 1 mini sectors, which
    // makes a mini stream of 192 bytes in one sector.
    const std::uint64_t miniStreamSize = miniSectors * kMiniSectorSize;
    const std::uint64_t miniStreamSectors = Ceil(miniStreamSize, kSectorSize);
    const std::uint64_t miniFatSectors = Ceil(miniSectors * 4, kSectorSize);
    const std::uint64_t dirSectors = Ceil(std::uint64_t{entryCount} * kEntrySize, kSectorSize);
    const std::uint64_t dataSectors = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;

    // FAT sectors cover every sector including themselves and the DIFAT sectors.
    std::uint64_t fatSectors = 1, difatSectors = 0;
    // The FAT must also describe its own sectors, so its size is found by repetition. With 128
    // data sectors the first round needs Ceil(129, 128) = 2 FAT sectors, and the second, Ceil(130,
    // 128) = 2, confirms it. The count never shrinks between rounds, which keeps the loop from
    // swinging back and forth.
    for (;;) {
        const std::uint64_t difat = fatSectors > kHeaderDifatEntries
                                        ? Ceil(fatSectors - kHeaderDifatEntries, kIdsPerSector - 1)
                                        : 0;
        const std::uint64_t fat = Ceil(dataSectors + fatSectors + difat, kIdsPerSector);
        if (fat <= fatSectors && difat == difatSectors) {
            break;
        }
        fatSectors = std::max(fat, fatSectors);
        difatSectors = difat;
    }
    const std::uint64_t totalSectors = fatSectors + difatSectors + dataSectors;
    // Sector numbers must stay below the reserved marker values, and the narrowing to 32 bits
    // below relies on this check.
    if (totalSectors >= kDifatSect) {
        throw StoreError("compound file: the message is too large for a compound file");
    }
    // Each run starts where the one before it ends. With one sector each for FAT, directory,
    // MiniFAT and mini stream and a 5,000-byte stream, these are sectors 0 to 3, the stream takes
    // 4 to 13, and the file has 15 * 512 bytes. An empty run shares its number with the next one,
    // so the header must test the count before using the start.
    const std::uint32_t fatStart = 0;
    const auto difatStart = static_cast<std::uint32_t>(fatSectors);
    const auto dirStart = static_cast<std::uint32_t>(difatStart + difatSectors);
    const auto miniFatStart = static_cast<std::uint32_t>(dirStart + dirSectors);
    const auto miniStreamStart = static_cast<std::uint32_t>(miniFatStart + miniFatSectors);
    const auto bigStart = static_cast<std::uint32_t>(miniStreamStart + miniStreamSectors);

    // The zero fill supplies the padding after stream data, the name terminators and the fields
    // that are not set below.
    std::string out((1 + totalSectors) * kSectorSize, '\0');
    auto sectorAt = [](std::uint64_t sector) { return (1 + sector) * kSectorSize; };

    // FAT: runs of chained sectors.
    std::vector<std::uint32_t> fat(fatSectors * kIdsPerSector, kFreeSect);
    // chain(4, 3) writes 4 -> 5, 5 -> 6 and 6 -> end; a count of 0 writes nothing.
    auto chain = [&](std::uint64_t first, std::uint64_t count) {
        for (std::uint64_t s = first; s < first + count; ++s) {
            fat[s] = s + 1 == first + count ? kEndOfChain : static_cast<std::uint32_t>(s + 1);
        }
    };
    for (std::uint64_t s = 0; s < fatSectors; ++s)
        fat[fatStart + s] = kFatSect;
    for (std::uint64_t s = 0; s < difatSectors; ++s)
        fat[difatStart + s] = kDifatSect;
    chain(dirStart, dirSectors);
    chain(miniFatStart, miniFatSectors);
    chain(miniStreamStart, miniStreamSectors);
    std::vector<std::uint32_t> miniFat(miniFatSectors * kIdsPerSector, kFreeSect);
    // This loop must skip and split streams exactly as the counting loop did, or data would land
    // outside the space reserved for it.
    for (std::uint32_t id = 1; id < entryCount; ++id) {
        const Entry& e = entries_[id];
        if (e.storage || e.data.empty()) {
            continue;
        }
        if (e.data.size() < kMiniStreamCutoff) {
            const std::uint64_t count = Ceil(e.data.size(), kMiniSectorSize);
            // These are mini sector numbers, counted from the start of the mini stream, so they
            // index miniFat and not fat.
            for (std::uint64_t s = start[id]; s < start[id] + count; ++s) {
                miniFat[s] =
                    s + 1 == start[id] + count ? kEndOfChain : static_cast<std::uint32_t>(s + 1);
            }
            out.replace(sectorAt(miniStreamStart) + std::uint64_t{start[id]} * kMiniSectorSize,
                        e.data.size(), e.data);
        } else {
            // Until here the start was relative to the first large stream. The directory reads it
            // later, so it must be made absolute before that.
            start[id] += bigStart;
            chain(start[id], Ceil(e.data.size(), kSectorSize));
            out.replace(sectorAt(start[id]), e.data.size(), e.data);
        }
    }
    for (std::size_t i = 0; i < fat.size(); ++i)
        Put32(out, sectorAt(0) + 4 * i, fat[i]);
    for (std::size_t i = 0; i < miniFat.size(); ++i) {
        Put32(out, sectorAt(miniFatStart) + 4 * i, miniFat[i]);
    }

    // DIFAT: the header's 109 slots, then DIFAT sectors of 127 slots and a link.
    static constexpr std::size_t kHeaderDifatAt = 0x4C;
    // The 109 slots of 4 bytes from 0x4C end exactly at byte 512, the end of the header.
    for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i) {
        Put32(out, kHeaderDifatAt + 4 * i, i < fatSectors ? fatStart + i : kFreeSect);
    }
    for (std::uint64_t d = 0; d < difatSectors; ++d) {
        const std::uint64_t at = sectorAt(difatStart + d);
        for (std::uint32_t i = 0; i < kIdsPerSector - 1; ++i) {
            // The first DIFAT sector continues at FAT sector 109, the second at 236.
            const std::uint64_t fatIndex = kHeaderDifatEntries + d * (kIdsPerSector - 1) + i;
            Put32(out, at + 4 * i,
                  fatIndex < fatSectors ? static_cast<std::uint32_t>(fatStart + fatIndex)
                                        : kFreeSect);
        }
        Put32(out, at + 4 * (kIdsPerSector - 1),
              d + 1 < difatSectors ? static_cast<std::uint32_t>(difatStart + d + 1) : kEndOfChain);
    }

    // Directory: every storage's children as a red-black tree.
    std::vector<TreeLinks> links(entryCount);
    for (std::uint32_t id = 0; id < entryCount; ++id) {
        std::vector<std::uint32_t> sorted(entries_[id].children.begin(),
                                          entries_[id].children.end());
        std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
            return NameLess(entries_[a].name, entries_[b].name);
        });
        // An entry's child link is set on its own turn, its left, right and color on its parent's
        // turn, so the two do not overwrite each other. A stream or an empty storage gets
        // kNoStream.
        links[id].child =
            LinkBalanced(sorted, 0, sorted.size(), 0, IncompleteLevel(sorted.size()), links);
    }
    const std::uint64_t dirAt = sectorAt(dirStart);
    // Four entries fit in a sector; with 5 entries the directory has 8 slots, and the last 3 are
    // marked unused.
    for (std::uint64_t slot = 0; slot < dirSectors * (kSectorSize / kEntrySize); ++slot) {
        const std::uint64_t at = dirAt + slot * kEntrySize;
        if (slot >= entryCount) {
            Put32(out, at + 0x44, kNoStream);
            Put32(out, at + 0x48, kNoStream);
            Put32(out, at + 0x4C, kNoStream);
            continue;
        }
        const Entry& e = entries_[slot];
        for (std::size_t i = 0; i < e.name.size(); ++i) {
            Put16(out, at + 2 * i, static_cast<std::uint16_t>(e.name[i]));
        }
        // The length is in bytes and counts the terminator: "Root Entry" gives 22.
        Put16(out, at + 0x40, static_cast<std::uint16_t>((e.name.size() + 1) * 2));
        out[at + 0x42] = static_cast<char>(slot == 0   ? kTypeRoot
                                           : e.storage ? kTypeStorage
                                                       : kTypeStream);
        out[at + 0x43] = static_cast<char>(slot == 0 ? kBlack : links[slot].color);
        Put32(out, at + 0x44, links[slot].left);
        Put32(out, at + 0x48, links[slot].right);
        Put32(out, at + 0x4C, e.storage ? links[slot].child : kNoStream);
        if (slot == 0) {
            // The root's start and size describe the mini stream, which is how a reader finds the
            // short streams.
            Put32(out, at + 0x74, miniStreamSize == 0 ? kEndOfChain : miniStreamStart);
            Put64(out, at + 0x78, miniStreamSize);
        } else if (!e.storage) {
            // For a stream shorter than the cutoff this is a mini sector number, otherwise a file
            // sector; the size written next tells a reader which.
            Put32(out, at + 0x74, start[slot]);
            Put64(out, at + 0x78, e.data.size());
        }
    }

    // Header.
    static constexpr char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0',
                                           '\xA1', '\xB1', '\x1A', '\xE1'};
    out.replace(0, 8, kSignature, 8);
    Put16(out, 0x18, 0x003E);  // minor version
    Put16(out, 0x1A, 0x0003);  // major version 3
    Put16(out, 0x1C, 0xFFFE);  // little-endian
    Put16(out, 0x1E, 9);       // 2^9 = 512-byte sectors
    Put16(out, 0x20, 6);       // 2^6 = 64-byte mini sectors
    Put32(out, 0x28, 0);       // directory sector count: always 0 in version 3
    Put32(out, 0x2C, static_cast<std::uint32_t>(fatSectors));
    Put32(out, 0x30, dirStart);
    Put32(out, 0x38, kMiniStreamCutoff);
    Put32(out, 0x3C, miniFatSectors == 0 ? kEndOfChain : miniFatStart);
    Put32(out, 0x40, static_cast<std::uint32_t>(miniFatSectors));
    Put32(out, 0x44, difatSectors == 0 ? kEndOfChain : difatStart);
    Put32(out, 0x48, static_cast<std::uint32_t>(difatSectors));
    return out;
}

}  // namespace tarnwick::store::msg
