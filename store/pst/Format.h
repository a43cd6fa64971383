#pragma once
// On-disk constants of the Unicode PST format ([MS-PST] 2.2) used by both the writer and the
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
