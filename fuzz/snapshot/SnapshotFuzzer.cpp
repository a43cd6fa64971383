// Decodes arbitrary bytes as a snapshot; every record that comes out must have been backed by
// bytes of the input (no count is trusted beyond what the file holds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "snapshot/Snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tarnwick::DecodedSnapshot snapshot = tarnwick::DecodeSnapshot(bytes);
    std::size_t entries = 0;
    for (const tarnwick::SnapshotRecord& record : snapshot.records) {
        entries += record.offsets.size();
    }
    if (entries * 8 > size) {
        std::abort();
    }
    return 0;
}
