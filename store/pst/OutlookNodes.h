#pragma once
// Nodes every Outlook-made store has beside those [MS-PST] 2.7.1 requires: three empty tables
// of node types 0x16, 0x17 and 0x18 (Outlook keeps change records in them) and the internal
// heap 0xC01, an index from 16-byte GUIDs to 4-byte values, empty in a new store.

#include <cstdint>

#include "store/pst/NdbWriter.h"

namespace tarnwick::store::pst {

inline constexpr std::uint32_t kNidChangeTable16 = 0x6B6, kNidChangeTable17 = 0x6D7,
                               kNidChangeTable18 = 0x6F8, kNidGuidIndex = 0xC01;
// The client signature of the 0xC01 heap.
inline constexpr std::uint8_t kClientSigGuidIndex = 0x9C;

// Writes the four nodes as Outlook leaves them in a store it has just made.
void WriteOutlookNodes(NdbWriter& ndb);

}  // namespace tarnwick::store::pst
