/*
 * Prints a PST as text: the folder tree with message counts, or the properties of one folder, one
 * message or the message store. An entry point wraps the bytes in a PstView, which reads the node
 * index once and then loads nodes, property contexts and tables on demand. Folders, messages,
 * recipients and attachments are all found through table rows, whose row ids serve as node ids
 * where a further node has to be opened. Values become text by the type in the low half of their
 * tag. Failures raise StoreError, and text already written to the stream stays there.
 */
#include "store/pst/PstDump.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "base/LittleEndian.h"
#include "base/Unicode.h"
#include "store/StoreError.h"
#include "store/pst/Format.h"
#include "store/pst/PstReader.h"

namespace tarnwick::store::pst {
namespace {

// Binary values longer than this are cut, with their full length shown.
constexpr std::size_t kShownBinaryBytes = 64;
// Embedded messages deeper than this are not followed (a loop of references ends here).
constexpr int kMaxEmbeddedDepth = 8;

std::string Hex32(std::uint32_t value) {
    // Room for "0x", eight digits and the closing null, which is 11 characters.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Lower-case hex of at most kShownBinaryBytes bytes, then the full length. A 100-byte value gives
// 128 digits, "..." and " (100 bytes)"; an empty one gives just " (0 bytes)".
std::string HexBytes(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    const std::size_t shown = std::min(bytes.size(), kShownBinaryBytes);
    for (std::size_t i = 0; i < shown; ++i) {
        // The cast to unsigned char comes first because a plain char may be signed, and a byte
        // such as 0xF0 would then give a negative index into the digits.
        out += digits[static_cast<unsigned char>(bytes[i]) >> 4];
        out += digits[static_cast<unsigned char>(bytes[i]) & 0xF];
    }
    if (shown < bytes.size())
        out += "...";
    return out + " (" + std::to_string(bytes.size()) + " bytes)";
}

// A string on one line: quotes, backslashes and control characters escaped.
std::string Quoted(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            // Holds the backslash, "x", two digits and the closing null. Bytes from 0x80 up don't
            // come here, so multi-byte UTF-8 characters pass through whole.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// FILETIME as "YYYY-MM-DD hh:mm:ss UTC" (days to civil date after H. Hinnant's algorithm).
std::string FileTimeText(std::uint64_t filetime) {
    // FILETIME counts 100 ns steps from 1601, so ten million make a second, and 11644473600
    // seconds lie between 1601 and 1970. Fractions of a second are dropped. The result is negative
    // for dates before 1970.
    const std::int64_t seconds = static_cast<std::int64_t>(filetime / 10000000ULL) - 11644473600LL;
    // Rounds down rather than toward zero, so that secondOfDay stays within 0 to 86399 for dates
    // before 1970 too. One second before 1970 gives day -1 and second 86399.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::int64_t secondOfDay = seconds - days * 86400;
    // Moves the day count to start at 1 March of year 0. With years beginning in March, the leap
    // day is the last day of its year and needs no special case below. 1970-01-01 becomes day
    // 719468.
    days += 719468;
    // An era is 400 years, or 146097 days, after which the calendar repeats. Day 719468 falls in
    // era 4 with dayOfEra 135080, which gives yearOfEra 369 and dayOfYear 306.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and their lengths follow a pattern of 153 days per five
    // months. Day 306 gives monthIndex 10 and day 1, so month is 1 for January.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the March-based year before, so they add one: 369 + 4 * 400 +
    // 1 = 1970.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day), static_cast<long long>(secondOfDay / 3600),
                  static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60));
    return text;
}

// Name of a property type for the output. A type outside the table is shown by its number, so an
// unfamiliar property still prints.
std::string TypeName(std::uint16_t type) {
    static const std::map<std::uint16_t, std::string> names = {{0x0002, "Integer16"},
                                                               {0x0003, "Integer32"},
                                                               {0x0004, "Floating32"},
                                                               {0x0005, "Floating64"},
                                                               {0x0006, "Currency"},
                                                               {0x0007, "FloatingTime"},
                                                               {0x000A, "ErrorCode"},
                                                               {0x000B, "Boolean"},
                                                               {0x000D, "Object"},
                                                               {0x0014, "Integer64"},
                                                               {0x001E, "String8"},
                                                               {0x001F, "String"},
                                                               {0x0040, "Time"},
                                                               {0x0048, "Guid"},
                                                               {0x0102, "Binary"},
                                                               {0x1002, "MultipleInteger16"},
                                                               {0x1003, "MultipleInteger32"},
                                                               {0x1014, "MultipleInteger64"},
                                                               {0x101E, "MultipleString8"},
                                                               {0x101F, "MultipleString"},
                                                               {0x1040, "MultipleTime"},
                                                               {0x1048, "MultipleGuid"},
                                                               {0x1102, "MultipleBinary"}};
    const auto it = names.find(type);
    // Hex32 gives "0x" and eight digits; skipping six characters leaves the last four, so 0x00FB
    // reads "Type00FB".
    return it != names.end() ? it->second : "Type" + Hex32(type).substr(6);
}

// Text of one single value. Numeric, time and object types check their length before reading, and
// a value that is too short throws instead of reading past its end. Longer values are accepted and
// the extra bytes ignored. Types without a case here, Guid and Floating32 among them, are shown as
// raw hex.
std::string ScalarText(std::uint16_t type, std::string_view bytes) {
    const auto need = [&](std::size_t size) {
        if (bytes.size() < size)
            throw StoreError("a value of type " + TypeName(type) + " is too short");
    };
    switch (type) {
        case 0x0002:
            need(2);
            return std::to_string(static_cast<std::int16_t>(Get16(bytes, 0)));
        case 0x0003:
            need(4);
            return std::to_string(static_cast<std::int32_t>(Get32(bytes, 0)));
        case 0x000A:
            need(4);
            return Hex32(Get32(bytes, 0));
        case 0x000B:
            need(1);
            return Get8(bytes, 0) != 0 ? "true" : "false";
        case 0x0014:
        case 0x0006:
            need(8);
            return std::to_string(static_cast<std::int64_t>(Get64(bytes, 0)));
        case 0x0005:
        case 0x0007: {
            need(8);
            const std::uint64_t raw = Get64(bytes, 0);
            double value = 0;
            static_assert(sizeof value == sizeof raw);
            // The bits are copied with memcpy because reading an integer through a double pointer
            // would be undefined behaviour.
            std::memcpy(&value, &raw, sizeof value);
            char text[40];
            // Seventeen significant digits are enough to tell any two different doubles apart.
            std::snprintf(text, sizeof text, "%.17g", value);
            return text;
        }
        case 0x0040:
            need(8);
            return FileTimeText(Get64(bytes, 0));
        case 0x001F:
            return Quoted(Utf16LeToUtf8(bytes));
        case 0x001E:
            return Quoted(ValidUtf8(bytes));
        // An object value holds a node id in its first four bytes and a size in the next four.
        // PrintAttachments uses the same first field to open an embedded message.
        case 0x000D:
            need(8);
            return "node " + Hex32(Get32(bytes, 0)) + ", size " + std::to_string(Get32(bytes, 4));
        default:
            return HexBytes(bytes);
    }
}

// Size of one item in a multi-valued property, or 0 when MultiText must find the items through a
// table of offsets. A type added here changes how its multi-valued form is parsed.
std::size_t FixedItemSize(std::uint16_t type) {
    switch (type) {
        case 0x0002:
            return 2;
        case 0x0003:
        case 0x0004:
            return 4;
        case 0x0005:
        case 0x0006:
        case 0x0007:
        case 0x0014:
        case 0x0040:
            return 8;
        case 0x0048:
            return 16;
        default:
            return 0;
    }
}

// Multi-valued: fixed-size items side by side, or a count and offsets before the items.
std::string MultiText(std::uint16_t type, std::string_view bytes) {
    // Clears the multi-value flag to get the type of a single item: 0x101F becomes 0x001F.
    const std::uint16_t item = type & 0x0FFF;
    std::vector<std::string_view> items;
    if (const std::size_t size = FixedItemSize(item); size != 0) {
        // Takes whole items only: 10 bytes of Integer32 give two items, and the last two bytes are
        // left out.
        for (std::size_t at = 0; at + size <= bytes.size(); at += size)
            items.push_back(bytes.substr(at, size));
    } else if (bytes.size() >= 4) {
        // Layout: a 32-bit count, one 32-bit offset per item, then the data. Offsets count from
        // the start of the value, not from the start of the data. A value under four bytes has no
        // count and prints as "[]".
        const std::uint32_t count = Get32(bytes, 0);
        // Checked by division before the loop, so a huge count cannot overflow a multiplication
        // and each offset read below lies within the value.
        if (count > (bytes.size() - 4) / 4)
            throw StoreError("a multi-valued property counts more items than it holds");
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t begin = Get32(bytes, 4 + 4 * i);
            // An item ends where the next one begins, and the last ends with the value. With count
            // 2, offsets 12 and 15 and 20 bytes in all, the items are bytes 12 to 14 and 15 to 19.
            const std::uint32_t end =
                i + 1 < count ? Get32(bytes, 8 + 4 * i) : static_cast<std::uint32_t>(bytes.size());
            if (begin > end || end > bytes.size())
                throw StoreError("a multi-valued property has an item outside its bytes");
            items.push_back(bytes.substr(begin, end - begin));
        }
    }
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + ScalarText(item, items[i]);
    return out + "]";
}

// A tag carries the property id in its upper 16 bits and the type in its lower 16. The 0x1000 bit
// of the type marks a multi-valued property.
std::string ValueText(std::uint32_t tag, std::string_view bytes) {
    const auto type = static_cast<std::uint16_t>(tag & 0xFFFF);
    return (type & 0x1000) != 0 ? MultiText(type, bytes) : ScalarText(type, bytes);
}

void PrintProperty(std::ostream& out, const std::string& indent, std::uint32_t tag,
                   std::string_view bytes) {
    out << indent << Hex32(tag) << " " << TypeName(tag & 0xFFFF) << " " << ValueText(tag, bytes)
        << "\n";
}

// A node loaded into memory: its data blocks, and its subnodes by node id. Either is empty when
// the node has none. Subnode ids are local to their parent, so they are looked up here and not in
// the file's node index.
struct Node {
    std::vector<std::string> blocks;
    std::map<std::uint32_t, SubnodeInfo> subnodes;
};

struct TableRows {
    std::vector<std::uint32_t> tags;
    // Per row, in row-matrix order: its row id and the cells present (tag → bytes).
    std::vector<std::pair<std::uint32_t, std::map<std::uint32_t, std::string>>> rows;
};

// Read access to one PST for the printing functions below. The index is read in the constructor,
// and one problem there is enough to refuse the file, since lookups by node id would rest on it.
// Only the first problem is named in the error.
class PstView {
  public:
    explicit PstView(std::string_view bytes) : reader_(bytes) {
        std::vector<std::string> problems;
        reader_.ReadBTrees(problems);
        if (!problems.empty())
            throw StoreError("the PST's index cannot be read: " + problems.front());
    }

    Node TopNode(std::uint32_t nid) const {
        const auto it = reader_.Nodes().find(nid);
        if (it == reader_.Nodes().end())
            throw StoreError("no node " + Hex32(nid) + " in the PST");
        return Load(it->second.bidData, it->second.bidSub);
    }
    // Opens a child from the parent's own subnode map. Recipient and attachment tables,
    // attachments and embedded messages are reached this way, not through TopNode.
    Node SubNode(const Node& parent, std::uint32_t nid) const {
        const auto it = parent.subnodes.find(nid);
        if (it == parent.subnodes.end())
            throw StoreError("no subnode " + Hex32(nid));
        return Load(it->second.bidData, it->second.bidSub);
    }
    std::map<std::uint16_t, PcProperty> Properties(const Node& node) const {
        return ReadPropertyContext(reader_, node.blocks, node.subnodes);
    }
    TableRows Table(const Node& node) const {
        const HeapReader heap(node.blocks);
        const TableData data = ReadTableContext(reader_, heap, node.subnodes);
        TableRows out;
        for (const TcColumn& column : data.columns)
            out.tags.push_back(column.tag);
        // The row index pairs a row id with the row's number in the matrix. Sorting by number
        // gives the stored order, so ids 2 and 5 with numbers 1 and 0 come out as 5, 2. The
        // message numbers in paths such as "#3" depend on this order.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> order(data.rowIndex.begin(),
                                                                   data.rowIndex.end());
        std::sort(order.begin(), order.end(),
                  [](const auto& a, const auto& b) { return a.second < b.second; });
        for (const auto& [rowId, number] : order) {
            std::map<std::uint32_t, std::string> cells;
            for (std::uint32_t tag : out.tags) {
                std::string value;
                // A cell the row does not have is left out of the map, which keeps it distinct
                // from a cell that is present but empty.
                if (data.Cell(reader_, heap, node.subnodes, number, tag, value))
                    cells[tag] = std::move(value);
            }
            out.rows.emplace_back(rowId, std::move(cells));
        }
        return out;
    }
    bool HasNode(std::uint32_t nid) const { return reader_.Nodes().count(nid) != 0; }

  private:
    // A block id of 0 means the node has no data or no subnodes, so nothing is read and that part
    // stays empty.
    Node Load(std::uint64_t bidData, std::uint64_t bidSub) const {
        Node node;
        if (bidData != 0)
            node.blocks = reader_.ReadDataBlocks(bidData);
        if (bidSub != 0)
            node.subnodes = reader_.ReadSubnodes(bidSub);
        return node;
    }

    PstReader reader_;
};

// Display name (property 0x3001) as UTF-8. The full tag decides the decoding: type 0x001F is
// UTF-16, and other types are taken as bytes and passed through ValidUtf8. A folder without the
// property has an empty name.
std::string FolderName(const PstView& pst, std::uint32_t nid) {
    const auto props = pst.Properties(pst.TopNode(nid));
    const auto it = props.find(0x3001);
    return it == props.end() ? ""
                             : (it->second.tag == 0x3001001F ? Utf16LeToUtf8(it->second.value)
                                                             : ValidUtf8(it->second.value));
}

// Children of a folder from its hierarchy table, in table order.
std::vector<std::uint32_t> SubFolders(const PstView& pst, std::uint32_t folder) {
    // The low five bits of a node id are its type, and a folder shares the remaining bits with its
    // tables. Clearing them and setting the table type gives the table's id: 0x122 becomes 0x120
    // before the type is added. Without such a node the folder counts as having no children.
    const std::uint32_t table = (folder & ~0x1FU) | kNidTypeHierarchyTable;
    if (!pst.HasNode(table))
        return {};
    std::vector<std::uint32_t> out;
    for (const auto& row : pst.Table(pst.TopNode(table)).rows)
        out.push_back(row.first);
    return out;
}

// Node ids of a folder's messages in the order of its contents table, found like the hierarchy
// table in SubFolders. Position in this list plus one is the message number DumpObject accepts.
// The table is read anew on each call.
std::vector<std::uint32_t> FolderMessages(const PstView& pst, std::uint32_t folder) {
    const std::uint32_t table = (folder & ~0x1FU) | kNidTypeContentsTable;
    if (!pst.HasNode(table))
        return {};
    std::vector<std::uint32_t> out;
    for (const auto& row : pst.Table(pst.TopNode(table)).rows)
        out.push_back(row.first);
    return out;
}

// Prints the folders below the given one, not the folder itself, each followed by its own children
// two spaces further in.
void PrintTree(const PstView& pst, std::uint32_t folder, int depth, std::ostream& out) {
    for (std::uint32_t child : SubFolders(pst, folder)) {
        const std::size_t count = FolderMessages(pst, child).size();
        out << std::string(2 * static_cast<std::size_t>(depth), ' ') << FolderName(pst, child)
            << " (" << count << (count == 1 ? " message)\n" : " messages)\n");
        // Bounds the recursion, so hierarchy tables that refer back to a parent folder cannot
        // recurse without end. Folders at depth 64 are still listed, but not their children.
        if (depth < 64)
            PrintTree(pst, child, depth + 1, out);
    }
}

void PrintProperties(const std::map<std::uint16_t, PcProperty>& props, const std::string& indent,
                     std::ostream& out) {
    for (const auto& [id, property] : props)
        PrintProperty(out, indent, property.tag, property.value);
}

void PrintMessage(const PstView& pst, const Node& node, const std::string& indent, int depth,
                  std::ostream& out);

void PrintRecipients(const PstView& pst, const Node& message, const std::string& indent,
                     std::ostream& out) {
    // A message without this subnode has no recipient table, which is not an error. SubNode would
    // throw, so the check comes first.
    if (message.subnodes.count(kNidRecipientTemplate) == 0)
        return;
    const TableRows table = pst.Table(pst.SubNode(message, kNidRecipientTemplate));
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        out << indent << "recipient " << i + 1 << " (row id " << table.rows[i].first << ")\n";
        for (const auto& [tag, value] : table.rows[i].second)
            PrintProperty(out, indent + "  ", tag, value);
    }
}

void PrintAttachments(const PstView& pst, const Node& message, const std::string& indent, int depth,
                      std::ostream& out) {
    if (message.subnodes.count(kNidAttachmentTemplate) == 0)
        return;
    const TableRows table = pst.Table(pst.SubNode(message, kNidAttachmentTemplate));
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        // The row id of an attachment table row is also the id of the attachment's subnode within
        // the message.
        const std::uint32_t nid = table.rows[i].first;
        out << indent << "attachment " << i + 1 << " (node " << Hex32(nid) << ")\n";
        const Node attachment = pst.SubNode(message, nid);
        const auto props = pst.Properties(attachment);
        PrintProperties(props, indent + "  ", out);
        // Property 0x3701 holds the attachment's content. Only with the object type 0x000D is it a
        // reference to follow; as plain binary it has already been printed with the other
        // properties. The size check covers the four-byte node id read below.
        const auto object = props.find(0x3701);
        if (object == props.end() || object->second.tag != 0x3701000D ||
            object->second.value.size() < 4)
            continue;
        // The top message has depth 0, so embedded messages are printed down to depth 8 and
        // replaced by a note below that.
        if (depth >= kMaxEmbeddedDepth) {
            out << indent << "  (embedded message not shown: nested too deep)\n";
            continue;
        }
        out << indent << "  embedded message\n";
        // The embedded message is a subnode of the attachment, not of the outer message, so its id
        // must be looked up there.
        PrintMessage(pst, pst.SubNode(attachment, Get32(object->second.value, 0)), indent + "    ",
                     depth + 1, out);
    }
}

void PrintMessage(const PstView& pst, const Node& node, const std::string& indent, int depth,
                  std::ostream& out) {
    PrintProperties(pst.Properties(node), indent, out);
    PrintRecipients(pst, node, indent, out);
    PrintAttachments(pst, node, indent, depth, out);
}

// Splits at slashes and drops empty parts, so "/a//b/" gives "a" and "b", and "/" gives no parts
// at all. There is no escape, so a folder with a slash in its name cannot be addressed.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        // Without a further slash, find gives npos and min turns it into the path's length. begin
        // then becomes length + 1, which ends the loop.
        const std::size_t end = std::min(path.find('/', begin), path.size());
        if (end > begin)
            parts.emplace_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

// "#N" with N a positive number: the message index, else nullopt.
std::optional<std::size_t> MessageNumber(const std::string& part) {
    // At most nine digits are accepted, so the sum below cannot overflow. "#007" gives 7, while
    // "#", "#0" and "#1a" give nullopt and are then looked up as folder names.
    if (part.size() < 2 || part[0] != '#' || part.size() > 10)
        return std::nullopt;
    std::size_t number = 0;
    for (std::size_t i = 1; i < part.size(); ++i) {
        if (part[i] < '0' || part[i] > '9')
            return std::nullopt;
        number = number * 10 + static_cast<std::size_t>(part[i] - '0');
    }
    return number == 0 ? std::nullopt : std::optional<std::size_t>(number);
}

// Compares names byte for byte, so case matters. If several children share a name, the first in
// table order is taken. The where argument serves the error text only.
std::uint32_t FindSubFolder(const PstView& pst, std::uint32_t folder, const std::string& name,
                            const std::string& where) {
    for (std::uint32_t child : SubFolders(pst, folder)) {
        if (FolderName(pst, child) == name)
            return child;
    }
    throw StoreError("no folder \"" + name + "\" in " + (where.empty() ? "the root" : where));
}

// A whole file mapped for reading, so that a PST of many gigabytes costs no memory of its own.
class MappedFile {
  public:
    explicit MappedFile(const std::filesystem::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw StoreError(std::string("cannot open: ") + std::strerror(errno));
        struct stat info {};
        // An empty file is refused here because mmap fails for a length of 0.
        if (::fstat(fd, &info) != 0 || info.st_size == 0) {
            ::close(fd);
            throw StoreError("the file is empty or unreadable");
        }
        size_ = static_cast<std::size_t>(info.st_size);
        map_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        // errno is saved before close, which may change it. The mapping stays valid without the
        // descriptor, so it can be closed at once whether or not mmap worked.
        const int error = errno;
        ::close(fd);
        if (map_ == MAP_FAILED)
            throw StoreError(std::string("cannot read: ") + std::strerror(error));
    }
    // Runs only for a fully constructed object, so a constructor that threw never leads to
    // unmapping MAP_FAILED. Copying is disabled because two owners would unmap the same range
    // twice. Views from Bytes must not outlive the object.
    ~MappedFile() { ::munmap(map_, size_); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::string_view Bytes() const { return {static_cast<const char*>(map_), size_}; }

  private:
    void* map_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

// The mapping lives until this function returns, so the bytes stay available for the whole dump.
// An empty path means the tree; "/" goes to DumpObject instead and shows the root folder's
// properties.
void DumpPstFile(const std::filesystem::path& file, std::string_view path, std::ostream& out) {
    const MappedFile mapped(file);
    if (path.empty())
        DumpFolderTree(mapped.Bytes(), out);
    else
        DumpObject(mapped.Bytes(), path, out);
}

void DumpFolderTree(std::string_view bytes, std::ostream& out) {
    const PstView pst(bytes);
    PrintTree(pst, kNidRootFolder, 0, out);
}

// Walks the path from the root folder, one part at a time. "Top/Inbox/#3" descends two folders and
// prints the third message of the second; without the number it prints that folder's properties.
// The word "#store" alone selects the message store and is tested before the path is split.
void DumpObject(std::string_view bytes, std::string_view path, std::ostream& out) {
    const PstView pst(bytes);
    if (path == "#store") {
        out << "message store\n";
        PrintProperties(pst.Properties(pst.TopNode(kNidMessageStore)), "  ", out);
        return;
    }
    const std::vector<std::string> parts = SplitPath(path);
    std::uint32_t folder = kNidRootFolder;
    std::string where;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<std::size_t> number = MessageNumber(parts[i]);
        // A number counts as a message only in the last part; earlier in the path the same text is
        // a folder name.
        if (number && i + 1 == parts.size()) {
            // Numbers start at 1: MessageNumber has ruled out 0 and the check below rules out
            // those past the end, so the index number - 1 is within the list.
            const std::vector<std::uint32_t> messages = FolderMessages(pst, folder);
            if (*number > messages.size())
                throw StoreError("\"" + where + "\" holds " + std::to_string(messages.size()) +
                                 (messages.size() == 1 ? " message" : " messages") + ", not " +
                                 std::to_string(*number));
            out << "message " << *number << " of \"" << where << "\" (node "
                << Hex32(messages[*number - 1]) << ")\n";
            PrintMessage(pst, pst.TopNode(messages[*number - 1]), "  ", 0, out);
            return;
        }
        folder = FindSubFolder(pst, folder, parts[i], where);
        where += (where.empty() ? "" : "/") + parts[i];
    }
    out << "folder \"" << where << "\" (node " << Hex32(folder) << ")\n";
    PrintProperties(pst.Properties(pst.TopNode(folder)), "  ", out);
}

}  // namespace tarnwick::store::pst
