#include "store/pst/OutlookNodes.h"

#include "store/pst/LtpWriter.h"

namespace tarnwick::store::pst {

namespace {

using mapi::PropTag;

// The columns of the three tables in Outlook's files (row id and version come first in each).
const std::vector<PropTag> kChangeTable16Columns = {0x0E330014, 0x0E370102, 0x0E380003,
                                                    mapi::PidTagLtpRowId, mapi::PidTagLtpRowVer};
const std::vector<PropTag> kChangeTable17Columns = {
    0x001A001F, 0x0E300102, 0x0E310102,           0x0E330014,           0x0E340102,
    0x0E380003, 0x0E3E0102, mapi::PidTagLtpRowId, mapi::PidTagLtpRowVer};
const std::vector<PropTag> kChangeTable18Columns = {0x0E330014, 0x30070040, mapi::PidTagLtpRowId,
                                                    mapi::PidTagLtpRowVer};

void WriteEmptyTable(NdbWriter& ndb, std::uint32_t nid, const std::vector<PropTag>& columns) {
    TableWriter table(ndb, columns);
    SubnodeList subnodes;
    const std::uint64_t bid = table.Write(subnodes);
    ndb.AddNode(nid, bid, ndb.WriteSubnodeTree(subnodes.entries), 0);
}

// The heap's user root is a 4-byte item holding the HID of the BTH header (keys of 16 bytes,
// values of 4), as Outlook lays it out: the root item first, the header after it.
void WriteGuidIndex(NdbWriter& ndb) {
    HeapBuilder heap(kClientSigGuidIndex);
    const std::uint32_t root = heap.Allocate(std::string(4, '\0'));
    const std::uint32_t header = BuildBth(heap, 16, 4, std::string_view());
    std::string pointer;
    Put32(pointer, header);
    heap.Replace(root, pointer);
    heap.SetUserRoot(root);
    ndb.AddNode(kNidGuidIndex, heap.Write(ndb), 0, 0);
}

}  // namespace

void WriteOutlookNodes(NdbWriter& ndb) {
    WriteEmptyTable(ndb, kNidChangeTable16, kChangeTable16Columns);
    WriteEmptyTable(ndb, kNidChangeTable17, kChangeTable17Columns);
    WriteEmptyTable(ndb, kNidChangeTable18, kChangeTable18Columns);
    WriteGuidIndex(ndb);
}

}  // namespace tarnwick::store::pst
