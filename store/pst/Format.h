#pragma once
// On-disk constants of the PST format ([MS-PST] 2.2) shared by the writer, the reader and the
// checker.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/LittleEndian.h"

namespace tarnwick::store::pst {

inline constexpr std::uint64_t kHeaderSize = 0x4200;             // header plus reserved area
inline constexpr std::uint64_t kDListOffset = 0x4200;            // the density list page
inline constexpr std::uint64_t kFirstAMap = 0x4400;              // AMap 0
inline constexpr std::uint64_t kAMapInterval = 496ULL * 8 * 64;  // bytes mapped by one AMap
inline constexpr std::uint64_t kPageSize = 512;
inline constexpr std::size_t kMaxBlockData = 8176;  // 8192 less the block trailer
inline constexpr std::size_t kMaxBlockSize = 8192;
inline constexpr std::size_t kXBlockFanout = (kMaxBlockData - 8) / 8;  // BIDs in an XBLOCK
inline constexpr std::size_t kMaxHeapItem = 3580;
inline constexpr std::size_t kSlEntriesPerBlock = (kMaxBlockData - 8) / 24;  // 340
inline constexpr std::size_t kSiEntriesPerBlock = (kMaxBlockData - 8) / 16;  // 510

// The file header at offset 0 ([MS-PST] 2.2.2.6) and its root record ([MS-PST] 2.2.2.5).
// Offsets are from the start of the file (root fields: from the start of the root); the
// fields shared by both forms lie at the same places, the rest differ between the Unicode
// (wVer 23) and the ANSI (wVer 14/15) form. All integers are little-endian.
inline constexpr std::size_t kHeaderMagic = 0x00;        // 4  "!BDN"
inline constexpr std::size_t kHeaderCrcPartial = 0x04;   // 4  CRC of kHeaderCrcPartialLength bytes
inline constexpr std::size_t kHeaderMagicClient = 0x08;  // 2  0x4D53 ("SM"); both CRCs start here
inline constexpr std::size_t kHeaderVersion = 0x0A;      // 2  wVer: 23 Unicode, 14 or 15 ANSI
inline constexpr std::size_t kHeaderClientVersion = 0x0C;    // 2  wVerClient: 19
inline constexpr std::size_t kHeaderPlatformCreate = 0x0E;   // 1  bPlatformCreate: 0x01
inline constexpr std::size_t kHeaderPlatformAccess = 0x0F;   // 1  bPlatformAccess: 0x01
inline constexpr std::size_t kHeaderReserved1 = 0x10;        // 4  dwReserved1: 0
inline constexpr std::size_t kHeaderReserved2 = 0x14;        // 4  dwReserved2: 0
inline constexpr std::size_t kHeaderCrcPartialLength = 471;  // bytes covered by dwCRCPartial
inline constexpr std::size_t kHeaderCrcFullLength = 516;     // bytes covered by dwCRCFull

inline constexpr std::uint16_t kMagicClient = 0x4D53;
inline constexpr std::uint16_t kVersionUnicode = 23;
inline constexpr std::uint16_t kClientVersion = 19;
inline constexpr std::uint8_t kSentinel = 0x80;
inline constexpr std::uint8_t kAMapValid2 = 0x02;  // fAMapValid: VALID_AMAP2

// The fields whose place or size differs between the two forms.
struct HeaderLayout {
    std::size_t idSize;        // 8 (Unicode) or 4 (ANSI): a BID, an IB, a byte count
    std::size_t bidNextBlock;  // bidNextB: the next block id to hand out
    std::size_t bidNextPage;   // bidNextP: the next page id to hand out
    std::size_t unique;        // 4  dwUnique: changes with every write
    std::size_t nidIndexes;    // 32 x 4  rgnid[]: the next NID index per NID type
    std::size_t root;          // the root record
    std::size_t freeMaps;      // 128  rgbFM: 0xFF (deprecated)
    std::size_t freePageMaps;  // 128  rgbFP: 0xFF (deprecated)
    std::size_t sentinel;      // 1  bSentinel: 0x80
    std::size_t cryptMethod;   // 1  bCryptMethod: kCryptNone / kCryptPermute / kCryptCyclic
    std::size_t crcFull;       // 4  dwCRCFull (Unicode only; 0 in the ANSI layout)
    std::size_t size;          // bytes of the header record
};

// The root record: the file size, the allocation map state and the two B-tree roots.
struct RootLayout {
    std::size_t fileEof;    // ibFileEof: the size of the file
    std::size_t amapLast;   // ibAMapLast: offset of the last AMap page
    std::size_t amapFree;   // cbAMapFree: free bytes in all AMaps
    std::size_t pmapFree;   // cbPMapFree: free bytes in all PMaps
    std::size_t nbtBid;     // BREFNBT.bid: the root page of the node B-tree
    std::size_t nbtIb;      // BREFNBT.ib
    std::size_t bbtBid;     // BREFBBT.bid: the root page of the block B-tree
    std::size_t bbtIb;      // BREFBBT.ib
    std::size_t amapValid;  // 1  fAMapValid
    std::size_t size;       // bytes of the root record
};

// Unicode: bidUnused (8) at 0x18, qwUnused (8) at 0xAC, dwAlign (4) at 0xFC, bReserved (1) at
// 0x202 (then 1 more), reserved bytes from 0x210.
inline constexpr HeaderLayout kUnicodeHeader{.idSize = 8,
                                             .bidNextBlock = 0x204,
                                             .bidNextPage = 0x20,
                                             .unique = 0x28,
                                             .nidIndexes = 0x2C,
                                             .root = 0xB4,
                                             .freeMaps = 0x100,
                                             .freePageMaps = 0x180,
                                             .sentinel = 0x200,
                                             .cryptMethod = 0x201,
                                             .crcFull = 0x20C,
                                             .size = 0x234};
inline constexpr RootLayout kUnicodeRoot{.fileEof = 4,
                                         .amapLast = 12,
                                         .amapFree = 20,
                                         .pmapFree = 28,
                                         .nbtBid = 36,
                                         .nbtIb = 44,
                                         .bbtBid = 52,
                                         .bbtIb = 60,
                                         .amapValid = 68,
                                         .size = 72};
// ANSI: reserved bytes from 0x1CE.
inline constexpr HeaderLayout kAnsiHeader{.idSize = 4,
                                          .bidNextBlock = 0x18,
                                          .bidNextPage = 0x1C,
                                          .unique = 0x20,
                                          .nidIndexes = 0x24,
                                          .root = 0xA4,
                                          .freeMaps = 0xCC,
                                          .freePageMaps = 0x14C,
                                          .sentinel = 0x1CC,
                                          .cryptMethod = 0x1CD,
                                          .crcFull = 0,
                                          .size = 0x200};
inline constexpr RootLayout kAnsiRoot{.fileEof = 4,
                                      .amapLast = 8,
                                      .amapFree = 12,
                                      .pmapFree = 16,
                                      .nbtBid = 20,
                                      .nbtIb = 24,
                                      .bbtBid = 28,
                                      .bbtIb = 32,
                                      .amapValid = 36,
                                      .size = 40};

// Page types (PAGETRAILER ptype).
inline constexpr std::uint8_t kPtypeBbt = 0x80, kPtypeNbt = 0x81, kPtypeFMap = 0x82,
                              kPtypePMap = 0x83, kPtypeAMap = 0x84, kPtypeFPMap = 0x85,
                              kPtypeDList = 0x86;

inline constexpr std::uint8_t kCryptNone = 0, kCryptPermute = 1, kCryptCyclic = 2;

// NID types ([MS-PST] 2.2.2.1).
inline constexpr std::uint32_t kNidTypeHid = 0x00, kNidTypeInternal = 0x01,
                               kNidTypeNormalFolder = 0x02, kNidTypeSearchFolder = 0x03,
                               kNidTypeNormalMessage = 0x04, kNidTypeAttachment = 0x05,
                               kNidTypeSearchUpdateQueue = 0x06,
                               kNidTypeSearchCriteriaObject = 0x07, kNidTypeAssocMessage = 0x08,
                               kNidTypeContentsTableIndex = 0x0A, kNidTypeReceiveFolderTable = 0x0B,
                               kNidTypeOutgoingQueueTable = 0x0C, kNidTypeHierarchyTable = 0x0D,
                               kNidTypeContentsTable = 0x0E, kNidTypeAssocContentsTable = 0x0F,
                               kNidTypeSearchContentsTable = 0x10, kNidTypeAttachmentTable = 0x11,
                               kNidTypeRecipientTable = 0x12, kNidTypeSearchTableIndex = 0x13,
                               kNidTypeLtp = 0x1F;

constexpr std::uint32_t MakeNid(std::uint32_t type, std::uint32_t index) {
    return (index << 5) | type;
}
constexpr std::uint32_t NidType(std::uint32_t nid) {
    return nid & 0x1F;
}
constexpr std::uint32_t NidIndex(std::uint32_t nid) {
    return nid >> 5;
}

// Well-known nodes ([MS-PST] 2.4.1, 2.7.1).
inline constexpr std::uint32_t kNidMessageStore = 0x21, kNidNameToIdMap = 0x61,
                               kNidRootFolder = 0x122, kNidSearchManagementQueue = 0x1E1,
                               kNidSearchActivityList = 0x201, kNidSearchDomainObject = 0x261,
                               kNidHierarchyTemplate = 0x60D, kNidContentsTemplate = 0x60E,
                               kNidAssocContentsTemplate = 0x60F,
                               kNidSearchContentsTemplate = 0x610, kNidAttachmentTemplate = 0x671,
                               kNidRecipientTemplate = 0x692, kNidReceiveFolderTable = 0x62B,
                               kNidOutgoingQueueTable = 0x64C, kNidSpamSearchFolder = 0x2223,
                               kNidIpmSubtree = 0x8022, kNidSearchRoot = 0x8042,
                               kNidDeletedItems = 0x8062, kNidCommonViews = 0x8082;

constexpr std::uint64_t AlignUp(std::uint64_t v, std::uint64_t a) {
    return (v + a - 1) / a * a;
}
inline std::uint64_t AMapOffset(std::uint64_t index) {
    return kFirstAMap + index * kAMapInterval;
}
inline bool HasPMap(std::uint64_t index) {
    return index % 8 == 0;
}
inline bool HasFMap(std::uint64_t index) {
    return index >= 128 && (index - 128) % 496 == 0;
}
inline bool HasFPMap(std::uint64_t index) {
    return index >= 8192 && (index - 8192) % (496ULL * 64) == 0;
}
// Size on disk of a block carrying `cb` bytes.
constexpr std::size_t BlockSize(std::size_t cb) {
    return static_cast<std::size_t>(AlignUp(cb + 16, 64));
}

}  // namespace tarnwick::store::pst
