// Arbitrary bytes as a PST file: the structural checker must answer with problems, never crash;
// then the reader walks every node it can find (data, subnodes, heap, property and table
// contexts), where a fault may only surface as StoreError.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/StoreError.h"
#include "store/pst/PstChecker.h"
#include "store/pst/PstReader.h"

namespace {

using namespace tarnwick::store;
using namespace tarnwick::store::pst;

void ReadNode(const PstReader& pst, const NbtInfo& node) {
    const std::vector<std::string> blocks = pst.ReadDataBlocks(node.bidData);
    const std::map<std::uint32_t, SubnodeInfo> subnodes =
        node.bidSub == 0 ? std::map<std::uint32_t, SubnodeInfo>{} : pst.ReadSubnodes(node.bidSub);
    const HeapReader heap(blocks);
    // 0xBC marks a property context, 0x7C a table context ([MS-PST] 2.3.1.2).
    if (heap.ClientSig() == 0xBC) {
        ReadPropertyContext(pst, blocks, subnodes);
    } else if (heap.ClientSig() == 0x7C) {
        const TableData table = ReadTableContext(pst, heap, subnodes);
        std::string value;
        for (std::size_t row = 0; row < table.rows.size() && row < 64; ++row) {
            for (const TcColumn& column : table.columns) {
                table.Cell(pst, heap, subnodes, row, column.tag, value);
            }
        }
    }
}

void WalkReader(std::string_view bytes) {
    try {
        PstReader pst(bytes);
        std::vector<std::string> problems;
        pst.ReadBTrees(problems);
        std::size_t visited = 0;
        for (const auto& [nid, node] : pst.Nodes()) {
            if (++visited > 256) {
                break;  // enough to reach every kind of node; keeps each input fast
            }
            try {
                ReadNode(pst, node);
            } catch (const StoreError&) {
            }
        }
    } catch (const StoreError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckPst(bytes);
    WalkReader(bytes);
    return 0;
}
