// The PST writer, judged by the structural checker and by three independent readers (libpff,
// libpst and pst-extractor): every case writes a real file, and every field written is read
// back and compared.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "base/Unicode.h"
#include "store/StoreError.h"
#include "store/pst/Crc.h"
#include "store/pst/PstChecker.h"
#include "store/pst/PstReader.h"
#include "store/pst/PstWriter.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace tarnwick::store::pst {
namespace {

using namespace mapi;
using testing::TempDir;

// Turns the register form of Crc into the CRC-32 zlib gives, by starting at 0xFFFFFFFF and
// inverting the result. GoldenVectors shows the form without these two steps, which starts at 0.
// Values from here can be compared with the crc32 fields the reader scripts print, not with
// checksums stored inside a PST.
std::uint32_t ZlibCrc(std::string_view bytes) {
    return ~Crc(bytes.data(), bytes.size(), 0xFFFFFFFFU);
}

// Free bytes as the AMaps of `bytes` record them.
std::uint64_t AMapFreeBytes(std::string_view bytes) {
    // Counts the clear bits over all allocation maps. The bytes are indexed directly, so each map
    // page found in the loop must lie wholly inside `bytes`.
    std::uint64_t zeros = 0;
    // A map page carries 496 bytes of bits; at 64 bytes a bit they describe 496 * 8 * 64 = 253,952
    // bytes of file, after which the next map follows.
    for (std::uint64_t offset = kFirstAMap; offset < bytes.size(); offset += kAMapInterval) {
        for (std::size_t i = 0; i < 496; ++i)
            zeros += 8 - __builtin_popcount(static_cast<unsigned char>(bytes[offset + i]));
    }
    // A clear bit is a free slot of 64 bytes. A map byte of 0xF0 has four clear bits and so adds
    // 256 free bytes.
    return zeros * 64;
}

// Known answers instead of round trips: a checksum that is wrong in the same way when written and
// when checked would still agree with itself.
TEST(PstFormatTest, GoldenVectors) {
    EXPECT_EQ(Crc("123456789"), 0x2DFD2D88U);
    // A full block and one byte less (values from Python's zlib: the register starts at 0,
    // no final XOR).
    std::string block(8176, '\0');
    // 131 is odd, so any 256 bytes in a row hold every byte value once; the block begins 7, 138,
    // 13.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    EXPECT_EQ(Crc(block), 0x7C078645U);
    // 8176 is a multiple of 16 and 8175 is not, so a loop that takes several bytes at a time must
    // also get its odd tail right.
    EXPECT_EQ(Crc(std::string_view(block).substr(0, 8175)), 0xDB69F29AU);
    // The signature XORs offset and block id and folds the upper 16 bits onto the lower: 0x4C00 ^
    // 0x4 is 0x4C04, and the upper half is zero here.
    EXPECT_EQ(ComputeSig(0x4C00, 0x4), 0x4C04);
    // Named properties are hashed over the UTF-16 bytes of the name, not the UTF-8 ones. In the
    // bucket check below, 0xE6008F65 ^ 0x9 is 0xE6008F6C, which leaves 206 when divided by 251.
    const std::uint32_t hash = Crc(Utf8ToUtf16Le("content-class"));
    EXPECT_EQ(hash, 0xE6008F65U);
    // Outlook's map holds PS_INTERNET_HEADERS as its second GUID (wGuid 4, string name: 0x9)
    // and files the name in bucket 206.
    EXPECT_EQ((hash ^ 0x9U) % 251, 206U);
    // The inequality after encoding matters: a PermuteBytes that did nothing would pass the round
    // trip alone.
    std::string bytes = "any bytes \x01\xFF";
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    PermuteBytes(data, bytes.size(), true);
    EXPECT_NE(bytes, "any bytes \x01\xFF");
    PermuteBytes(data, bytes.size(), false);
    EXPECT_EQ(bytes, "any bytes \x01\xFF");
    const std::filesystem::path empty =
        testing::CorpusFolder() / "pst" / "outlook-pst-rs-Empty.pst";
    // Without the shared corpus this part is left out and the test still passes on the vectors
    // above. The folder is checked for being empty because an empty path joined with "pst" would
    // name a folder below the working directory.
    if (!testing::CorpusFolder().empty() && std::filesystem::exists(empty)) {
        const std::string file = testing::ReadFileBytes(empty);
        const PstReader reader(file);
        EXPECT_EQ(reader.ComputedPartialCrc(), 0x77BBFE83U);
        EXPECT_EQ(reader.ComputedFullCrc(), 0xF0304BC1U);
    }
}

// Every path of the permutation gives the table's bytes, and the same bytes as the plain loop
// on any length and alignment (each input in a heap block of exactly its size, so that the
// sanitizer sees a read or write past it); decoding undoes it.
TEST(PstFormatTest, EveryPermutationPathEncodesAlike) {
    // The first entries of mpbbR, the encoding table ([MS-PST] 5.1).
    const std::vector<unsigned char> firstEntries = {65, 54, 19, 98, 168, 33, 110, 187};
    // The fixed seed gives the same bytes on each run, so a failing size and offset can be
    // reproduced.
    std::mt19937 random(7);
    for (PermutePath path : {PermutePath::Plain, PermutePath::Vbmi, PermutePath::Best}) {
        // A path reported as not available is passed over, not failed, so a passing run speaks for
        // just the paths this machine offers.
        if (!PermuteAvailable(path))
            continue;
        // Encoding the bytes 0 to 255 in place turns the array into the table itself: afterwards
        // values[v] is the code of byte v, so values[0] must be 65.
        std::vector<unsigned char> values(256);
        for (int i = 0; i < 256; ++i)
            values[i] = static_cast<unsigned char>(i);
        PermuteBytes(values.data(), values.size(), true, path);
        EXPECT_EQ(std::vector<unsigned char>(values.begin(), values.begin() + 8), firstEntries);
        // Sorted, the table must be 0 to 255 again. A code that appeared twice would leave another
        // one out, and decoding could not undo it.
        std::vector<unsigned char> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(sorted[i], i) << "not a permutation";
        // The sizes sit around multiples of 64 bytes: 63 is all tail, 64 has no tail, 65 has a
        // tail of one byte. 0 must touch nothing, and 8176 is a full block.
        for (std::size_t size : {0, 1, 63, 64, 65, 127, 128, 129, 200, 1000, 8176}) {
            // The offset moves the start off the allocation's own alignment while the data still
            // ends at the end of the heap block, so an overrun by a single byte leaves the
            // allocation.
            for (std::size_t offset = 0; offset < 3; ++offset) {
                const auto block = std::make_unique<unsigned char[]>(size + offset);
                unsigned char* data = block.get() + offset;
                for (std::size_t i = 0; i < size; ++i)
                    data[i] = static_cast<unsigned char>(random());
                const std::vector<unsigned char> plain(data, data + size);
                std::vector<unsigned char> expected = plain;
                // The reference is made on a copy by the plain loop. The path under test then
                // works in place on the heap block, and decoding is compared with the untouched
                // `plain`.
                PermuteBytes(expected.data(), expected.size(), true, PermutePath::Plain);
                PermuteBytes(data, size, true, path);
                ASSERT_TRUE(std::equal(data, data + size, expected.begin())) << size;
                PermuteBytes(data, size, false, path);
                ASSERT_TRUE(std::equal(data, data + size, plain.begin())) << size;
            }
        }
    }
}

// The common ground of the writer cases: sender, times and flags are fixed, so a case states just
// what it is about. ExpectSameMessage reads the sender fields and both times unconditionally,
// which is why they are set here.
Message SimpleMessage(const std::string& subject, std::string body = "Body text\r\n") {
    Message m;
    m.props.SetString(PidTagSubject, subject);
    m.props.SetString(PidTagBody, std::move(body));
    m.props.SetString(PidTagSenderName, "Ann Example");
    m.props.SetString(PidTagSenderEmailAddress, "ann@example.com");
    m.props.SetString(PidTagSenderAddressType, "SMTP");
    m.props.SetString(PidTagSentRepresentingName, "Ann Example");
    // The two times are 100 seconds apart, so a reader that finds one in the place of the other
    // fails the comparison.
    m.props.SetTime(PidTagClientSubmitTime, FileTimeFromUnix(1700000000));
    m.props.SetTime(PidTagMessageDeliveryTime, FileTimeFromUnix(1700000100));
    m.props.SetInt32(PidTagMessageFlags, mfRead);
    return m;
}

// Recipients are appended, and their order counts: ExpectSameMessage compares them with the
// reader's list index by index.
void AddRecipient(Message& m, const std::string& name, const std::string& address,
                  std::int32_t type = MAPI_TO) {
    Recipient r;
    r.props.SetInt32(PidTagRecipientType, type);
    r.props.SetString(PidTagDisplayName, name);
    r.props.SetString(PidTagAddressType, "SMTP");
    r.props.SetString(PidTagEmailAddress, address);
    m.recipients.push_back(std::move(r));
}

// Sets the long file name, which ExpectSameMessage looks for, and the data. `data` is taken by
// value and moved on, so a pattern of many megabytes passed as a temporary is not copied on its
// way in.
void AddAttachment(Message& m, const std::string& name, std::string data) {
    Attachment a;
    a.props.SetString(PidTagAttachLongFilename, name);
    a.props.SetString(PidTagDisplayName, name);
    a.props.SetBinary(PidTagAttachDataBinary, std::move(data));
    m.attachments.push_back(std::move(a));
}

// Bytes that depend on their position, so that lost, repeated or swapped blocks change the CRC. i
// * 7 alone would repeat every 256 bytes; the i / 251 term shifts it: byte 0 is 0, but byte 256 is
// (1792 + 1) & 0xFF = 1. The whole pattern comes round after 251 * 256 = 64,256 bytes.
std::string Pattern(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return out;
}

struct FolderContent {
    std::string name;
    std::vector<Message> messages;
};

// Makes a vector of one folder by moving it in. A braced vector would copy the folder with all its
// messages, because the elements of an initializer list can't be moved out.
std::vector<FolderContent> One(FolderContent folder) {
    std::vector<FolderContent> out;
    out.push_back(std::move(folder));
    return out;
}

// Holds a function that builds the messages, not the messages. The list of cases is made when the
// tests are registered, but the large attachments come into being just while their own test runs.
struct WriterCase {
    std::string name;
    std::function<std::vector<FolderContent>()> build;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.name;
}

class PstRoundTripTest : public ::testing::TestWithParam<WriterCase> {};

// Compares one message as written with the JSON a reader gave for it. Single fields use EXPECT, so
// one run lists all that differ. The two list sizes use ASSERT because the loops after them index
// both sides; a failed ASSERT leaves this function, not the calling test.
void ExpectSameMessage(const Message& written, const nlohmann::json& read,
                       const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(read["subject"], std::string(written.props.Bytes(PidTagSubject)));
    EXPECT_EQ(read["sender_name"], std::string(written.props.Bytes(PidTagSenderName)));
    EXPECT_EQ(read["sender_email"], std::string(written.props.Bytes(PidTagSenderEmailAddress)));
    EXPECT_EQ(read["submit"], written.props.Integer(PidTagClientSubmitTime));
    EXPECT_EQ(read["delivery"], written.props.Integer(PidTagMessageDeliveryTime));
    // Read only when the message carries them: Outlook's defaults are not the question here.
    if (written.props.Has(PidTagImportance)) {
        EXPECT_EQ(read["importance"], written.props.Integer(PidTagImportance));
    }
    if (written.props.Has(PidTagSensitivity)) {
        EXPECT_EQ(read["sensitivity"], written.props.Integer(PidTagSensitivity));
    }
    if (written.props.Has(PidTagDisplayTo)) {
        EXPECT_EQ(read["display_to"], std::string(written.props.Bytes(PidTagDisplayTo)));
    }
    if (written.props.Has(PidTagDisplayCc)) {
        EXPECT_EQ(read["display_cc"], std::string(written.props.Bytes(PidTagDisplayCc)));
    }
    if (written.props.Has(PidTagBody)) {
        // Bodies and attachment data are compared by CRC-32, so a mismatch shows two numbers and
        // not the text. ZlibCrc gives the same variant as the reader's field.
        EXPECT_EQ(read["plain_crc32"], ZlibCrc(written.props.Bytes(PidTagBody)));
    }
    if (written.props.Has(PidTagHtml)) {
        EXPECT_EQ(read["html_crc32"], ZlibCrc(written.props.Bytes(PidTagHtml)));
    }
    ASSERT_EQ(read["recipients"].size(), written.recipients.size());
    for (std::size_t i = 0; i < written.recipients.size(); ++i) {
        EXPECT_EQ(read["recipients"][i]["name"],
                  std::string(written.recipients[i].props.Bytes(PidTagDisplayName)));
        EXPECT_EQ(read["recipients"][i]["email"],
                  std::string(written.recipients[i].props.Bytes(PidTagEmailAddress)));
    }
    ASSERT_EQ(read["attachments"].size(), written.attachments.size());
    for (std::size_t i = 0; i < written.attachments.size(); ++i) {
        const Attachment& a = written.attachments[i];
        const nlohmann::json& r = read["attachments"][i];
        // An embedded message has no data bytes of its own to compare, so the method alone is
        // checked and the remaining attachments still get their turn.
        if (a.embedded) {
            EXPECT_EQ(r["method"], afEmbeddedMessage);
            continue;
        }
        EXPECT_EQ(r["name"], std::string(a.props.Bytes(PidTagAttachLongFilename)));
        EXPECT_EQ(r["size"], a.props.Bytes(PidTagAttachDataBinary).size());
        EXPECT_EQ(r["crc32"], ZlibCrc(a.props.Bytes(PidTagAttachDataBinary)));
    }
}

// Writes the folders of one case to a real file, then asks the checker, libpff, readpst and
// pst-extractor in turn. Everything is compared with the messages in memory, never one reader with
// another, so a failure tells which reader disagrees.
TEST_P(PstRoundTripTest, CheckerAndAllReadersAgree) {
    const std::vector<FolderContent> folders = GetParam().build();
    TempDir dir;
    const std::filesystem::path path = dir / "out.pst";
    {
        FileSink sink(path);
        PstWriter writer(sink);
        for (const FolderContent& folder : folders) {
            const auto id = writer.CreateFolder(writer.TopOfPersonalFolders(), folder.name);
            for (const Message& message : folder.messages)
                writer.AddMessage(id, message);
        }
        // Finish must come before any reading: the file does not exist under its final name until
        // the sink is committed. The enclosing scope also destroys writer and sink before the
        // readers open the file.
        writer.Finish();
    }
    const std::vector<std::string> problems = CheckPstFile(path);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    const std::string bytes = testing::ReadFileBytes(path);
    // The total of free bytes the file states is held against a count made here from the map bits,
    // two records of the same fact that must not drift apart.
    EXPECT_EQ(PstReader(bytes).AMapFree(), AMapFreeBytes(bytes));

    const nlohmann::json tree = testing::ReadWithLibpff(path);
    ASSERT_FALSE(tree.is_null()) << "libpff could not read the file";
    // A multiset, because two messages may share a subject and readpst returns one flat list
    // without folders.
    std::multiset<std::string> expectedSubjects;
    std::size_t total = 0;
    for (const FolderContent& folder : folders) {
        const nlohmann::json* read =
            testing::FindFolder(tree, {"Top of Personal Folders", folder.name});
        ASSERT_NE(read, nullptr) << "folder " << folder.name << " missing";
        ASSERT_EQ((*read)["messages"].size(), folder.messages.size()) << folder.name;
        // Messages are matched by position, so this also checks that a folder lists them in the
        // order they were added.
        for (std::size_t i = 0; i < folder.messages.size(); ++i) {
            ExpectSameMessage(folder.messages[i], (*read)["messages"][i],
                              folder.name + " #" + std::to_string(i));
            expectedSubjects.insert(std::string(folder.messages[i].props.Bytes(PidTagSubject)));
        }
        // Counts the messages lying directly in folders. In the EmbeddedMessage case that is 1:
        // readpst must not export the inner message as one more.
        total += folder.messages.size();
    }
    EXPECT_NE(testing::FindFolder(tree, {"Top of Personal Folders", "Deleted Items"}), nullptr);

    const std::vector<std::string> exported = testing::ReadWithReadpst(path);
    EXPECT_EQ(exported.size(), total) << "readpst exported a different number of messages";
    // Subjects are compared when they are pure ASCII; a message with any other subject is covered
    // by the count above. In the NonAsciiNames case both sets stay empty.
    std::multiset<std::string> asciiExpected, asciiExported;
    for (const std::string& s : expectedSubjects) {
        if (std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80; }))
            asciiExpected.insert(s);
    }
    for (const std::string& s : exported) {
        // Exported subjects that were not expected are dropped here, yet a garbled one still
        // shows: its proper form is then missing from the exported set, and a doubled one appears
        // once too often.
        if (asciiExpected.count(s) != 0)
            asciiExported.insert(s);
    }
    EXPECT_EQ(asciiExported, asciiExpected);

    const testing::PstExtractorView extractor = testing::ReadWithPstExtractor(path);
    ASSERT_TRUE(extractor.error.empty()) << extractor.error;
    EXPECT_EQ(testing::PstExtractorComplaints(extractor.tree), std::vector<std::string>{});
    for (const FolderContent& folder : folders) {
        const nlohmann::json* read =
            testing::FindFolder(extractor.tree, {"Top of Personal Folders", folder.name});
        ASSERT_NE(read, nullptr) << "pst-extractor: folder " << folder.name << " missing";
        ASSERT_EQ((*read)["messages"].size(), folder.messages.size()) << folder.name;
        for (std::size_t i = 0; i < folder.messages.size(); ++i) {
            testing::ExpectSameMessageAsExtractor(
                folder.messages[i], (*read)["messages"][i],
                "pst-extractor: " + folder.name + " #" + std::to_string(i));
        }
    }
    EXPECT_NE(testing::FindFolder(extractor.tree, {"Top of Personal Folders", "Deleted Items"}),
              nullptr);
}

std::vector<WriterCase> Cases() {
    return {
        {"Plain",
         [] {
             FolderContent inbox{"Inbox", {}};
             for (int i = 0; i < 3; ++i) {
                 Message m = SimpleMessage("Hello " + std::to_string(i));
                 AddRecipient(m, "Bob", "bob@example.com");
                 AddRecipient(m, "Carol", "carol@example.com", MAPI_CC);
                 m.props.SetBinary(PidTagHtml, "<html><body>Hi</body></html>");
                 // Values that differ from each other and from the defaults, so that a swap
                 // of two of them shows.
                 m.props.SetInt32(PidTagImportance, 2 - i % 2);
                 // The three messages get importance 2, 1, 2 and sensitivity 3, 2, 1, so the two
                 // values differ within each message.
                 m.props.SetInt32(PidTagSensitivity, 3 - i);
                 m.props.SetString(PidTagDisplayTo, "Bob");
                 m.props.SetString(PidTagDisplayCc, "Carol");
                 inbox.messages.push_back(std::move(m));
             }
             return One(std::move(inbox));
         }},
        // 3,580 bytes is the largest heap item; one byte more moves the value to a subnode.
        {"HeapToSubnodeSwitch",
         [] {
             FolderContent f{"Switch", {}};
             // The body is stored as UTF-16, two bytes for each of these letters: 1790 letters
             // make exactly 3,580 bytes, 1791 make 3,582.
             f.messages.push_back(SimpleMessage("at the limit", std::string(1790, 'a')));
             f.messages.push_back(SimpleMessage("over the limit", std::string(1791, 'b')));
             Message m = SimpleMessage("attachment at the limit");
             // Binary values are stored byte for byte, so these two sizes meet the limit exactly
             // and pass it by one, which text can't do.
             AddAttachment(m, "3580.bin", Pattern(3580));
             AddAttachment(m, "3581.bin", Pattern(3581));
             f.messages.push_back(std::move(m));
             return One(std::move(f));
         }},
        // One block, an XBLOCK of two, a 100 KB XBLOCK, and an XXBLOCK (> 1,021 full blocks).
        {"DataTreeLevels",
         [] {
             FolderContent f{"Trees", {}};
             Message m = SimpleMessage("trees");
             // 8,176 bytes fill one block; 8,177 need a second one for a single byte. 100 KB takes
             // 13 blocks, and 9 MB takes 1,155, more than the 1,021 entries of one XBLOCK, so a
             // second level is needed.
             AddAttachment(m, "one-block.bin", Pattern(8176));
             AddAttachment(m, "two-blocks.bin", Pattern(8177));
             AddAttachment(m, "100k.bin", Pattern(100 * 1024));
             AddAttachment(m, "9m.bin", Pattern(9 * 1024 * 1024));
             f.messages.push_back(std::move(m));
             return One(std::move(f));
         }},
        {"ManyRecipients",
         [] {
             FolderContent f{"Recipients", {}};
             for (int count : {200, 1000}) {
                 Message m = SimpleMessage(std::to_string(count) + " recipients");
                 // Each recipient has a name and address of its own, so two rows in the wrong
                 // order show. The types take turns: of 200 recipients 67 are To, 67 Cc and 66
                 // Bcc.
                 for (int i = 0; i < count; ++i) {
                     std::string address = "p";
                     address += std::to_string(i);
                     address += "@example.com";
                     AddRecipient(m, "Person " + std::to_string(i), address,
                                  i % 3 == 0   ? MAPI_TO
                                  : i % 3 == 1 ? MAPI_CC
                                               : MAPI_BCC);
                 }
                 f.messages.push_back(std::move(m));
             }
             return One(std::move(f));
         }},
        // More than 447 rows: a RowIndex with an index level and a row matrix over blocks.
        {"FolderOf500",
         [] {
             // A RowIndex record is 8 bytes, a 4-byte row id and a 4-byte row number, so a heap
             // item of at most 3,580 bytes holds 447 of them; 500 rows need two leaves and an
             // index above them.
             FolderContent f{"Big folder", {}};
             for (int i = 0; i < 500; ++i)
                 f.messages.push_back(SimpleMessage("Message number " + std::to_string(i)));
             return One(std::move(f));
         }},
        {"NonAsciiNames",
         [] {
             // The folder's name is not ASCII either: both JSON readers must return it unchanged,
             // or FindFolder does not find the folder at all.
             FolderContent f{"Привет 文件夹", {}};
             // Characters of the basic plane only: libpff 20180714 garbles surrogate pairs.
             Message m = SimpleMessage("Grüße — 日本語 ☺");
             m.props.SetString(PidTagSenderName, "Zoë Ærø");
             AddRecipient(m, "Jürgen Müller", "juergen@example.com");
             AddAttachment(m, "Résumé 履歴書.pdf", "%PDF-1.4 fake");
             f.messages.push_back(std::move(m));
             return One(std::move(f));
         }},
        {"EmbeddedMessage",
         [] {
             FolderContent f{"Forwards", {}};
             // The embedded message comes first and an ordinary attachment after it, and the inner
             // message has an attachment too. A mix-up between the inner and the outer list would
             // change the number or the names the readers see.
             Message outer = SimpleMessage("Fwd: inner");
             Attachment a;
             a.props.SetString(PidTagDisplayName, "inner");
             a.embedded = std::make_unique<Message>(SimpleMessage("inner"));
             AddAttachment(*a.embedded, "inner.txt", "inside the inner message");
             outer.attachments.push_back(std::move(a));
             AddAttachment(outer, "outer.txt", "beside it");
             f.messages.push_back(std::move(outer));
             return One(std::move(f));
         }},
    };
}

// The case names become part of the test names, so they must be unique and made of ASCII letters
// and digits; GoogleTest refuses a name with a space or a hyphen.
INSTANTIATE_TEST_SUITE_P(Cases, PstRoundTripTest, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return test.param.name; });

TEST(PstWriterTest, EmptyStoreHasTheStandardFoldersAndPassesTheChecker) {
    MemorySink sink;
    PstWriter writer(sink);
    writer.Finish();
    ASSERT_TRUE(sink.Committed());
    EXPECT_EQ(CheckPst(sink.Bytes()), std::vector<std::string>{});
    // The file ends where the range of its one allocation map ends, not after the last used byte:
    // 0x4400 + 0x3E000 = 271,360 bytes.
    EXPECT_EQ(sink.Bytes().size(), kFirstAMap + kAMapInterval);
    const PstReader reader(sink.Bytes());
    EXPECT_EQ(reader.Version(), 23);
    EXPECT_EQ(reader.CryptMethod(), kCryptPermute);
}

// Past 32.5 MB the file has its first FMap (AMap 128); the checker verifies the placement of
// every map page and that the AMaps mark all that is used.
TEST(PstWriterTest, FileBeyondTheFirstFreeMapKeepsMapsInPlace) {
    MemorySink sink;
    PstWriter writer(sink);
    Message m = SimpleMessage("big");
    AddAttachment(m, "40m.bin", Pattern(40 * 1024 * 1024));
    writer.AddMessage(writer.CreateFolder(writer.TopOfPersonalFolders(), "Big"), m);
    writer.Finish();
    // Must be an ASSERT: the next check reads a byte near AMap 128, which has to lie inside the
    // file.
    ASSERT_GT(sink.Bytes().size(), AMapOffset(129));
    // The AMap and the PMap take 512 bytes each, so the FMap page starts 0x400 after the AMap. Its
    // byte 496 is the first of the page trailer and holds the page type.
    EXPECT_EQ(Get8(sink.Bytes(), AMapOffset(128) + 0x400 + 496), kPtypeFMap);
    EXPECT_EQ(CheckPst(sink.Bytes()), std::vector<std::string>{});
    EXPECT_EQ(PstReader(sink.Bytes()).AMapFree(), AMapFreeBytes(sink.Bytes()));
}

// More than 447 properties: the PC's BTH needs an index level; every value must read back.
TEST(PstWriterTest, PropertyContextWithIndexLevelReadsBack) {
    MemorySink sink;
    PstWriter writer(sink);
    Message m = SimpleMessage("many properties");
    // The ids run from 0x6000 to 0x6257 and the values from 0 to 1797 in steps of 3, so a value
    // filed under a neighbouring id is noticed. A record takes 8 bytes, hence the same limit of
    // 447 as for table rows.
    for (std::uint16_t i = 0; i < 600; ++i)
        m.props.SetInt32(MakeTag(static_cast<std::uint16_t>(0x6000 + i), PtypInteger32), i * 3);
    writer.AddMessage(writer.CreateFolder(writer.TopOfPersonalFolders(), "X"), m);
    writer.Finish();
    EXPECT_EQ(CheckPst(sink.Bytes()), std::vector<std::string>{});
    PstReader reader(sink.Bytes());
    std::vector<std::string> problems;
    // The B-trees have to be read before Nodes() is walked. The problems are not looked at again,
    // since CheckPst has just gone over the same bytes.
    reader.ReadBTrees(problems);
    std::size_t found = 0;
    for (const auto& [nid, info] : reader.Nodes()) {
        // The store also holds folders, tables and other nodes; the property context of the
        // message is the one wanted.
        if (NidType(nid) != kNidTypeNormalMessage)
            continue;
        const auto blocks = reader.ReadDataBlocks(info.bidData);
        const HeapReader heap(blocks);
        // The heap's user root is the header of the BTH, and its byte 3 is the number of index
        // levels. Without this check the values could read back from a single leaf and the case
        // would test nothing new.
        EXPECT_GE(Get8(heap.Item(heap.UserRoot()), 3), 1) << "bIdxLevels";
        const auto props = ReadPropertyContext(reader, blocks, reader.ReadSubnodes(info.bidSub));
        for (std::uint16_t i = 0; i < 600; ++i) {
            ASSERT_EQ(props.count(static_cast<std::uint16_t>(0x6000 + i)), 1U);
            EXPECT_EQ(Get32(props.at(static_cast<std::uint16_t>(0x6000 + i)).value, 0), i * 3U);
            ++found;
        }
    }
    // Guards against an empty loop: 600 means exactly one message node was found and all its
    // values were compared.
    EXPECT_EQ(found, 600U);
}

// The size in an embedded message's object reference (libpff reads it from the attachment) is
// the size that message gives for itself (pst-extractor reads it from the message), at each
// level of nesting.
TEST(PstWriterTest, EmbeddedMessageReferenceGivesTheMessageSize) {
    // Built from the inside out, because each message is moved into the attachment that holds it.
    // The 5,000 bytes are more than a heap item can hold, so the innermost data lies in a subnode.
    Message inner = SimpleMessage("inner");
    AddAttachment(inner, "inner.txt", Pattern(5000));
    Message middle = SimpleMessage("middle");
    Attachment innerAttachment;
    innerAttachment.embedded = std::make_unique<Message>(std::move(inner));
    middle.attachments.push_back(std::move(innerAttachment));
    Message outer = SimpleMessage("outer");
    AddRecipient(outer, "Bob", "bob@example.com");
    Attachment middleAttachment;
    middleAttachment.embedded = std::make_unique<Message>(std::move(middle));
    outer.attachments.push_back(std::move(middleAttachment));

    TempDir dir;
    const auto path = dir / "embedded.pst";
    {
        FileSink sink(path);
        PstWriter writer(sink);
        writer.AddMessage(writer.CreateFolder(writer.TopOfPersonalFolders(), "Forwards"), outer);
        writer.Finish();
    }
    const nlohmann::json libpff = testing::ReadWithLibpff(path);
    const nlohmann::json* folder =
        testing::FindFolder(libpff, {"Top of Personal Folders", "Forwards"});
    ASSERT_NE(folder, nullptr);
    const nlohmann::json& reference = (*folder)["messages"][0]["attachments"][0];
    // A number is demanded before the comparison further down, so that a size the reader could not
    // find is reported as such and not as a mere difference.
    ASSERT_TRUE(reference["object_size"].is_number()) << reference;

    const testing::PstExtractorView extractor = testing::ReadWithPstExtractor(path);
    ASSERT_TRUE(extractor.error.empty()) << extractor.error;
    const nlohmann::json* read =
        testing::FindFolder(extractor.tree, {"Top of Personal Folders", "Forwards"});
    ASSERT_NE(read, nullptr);
    const nlohmann::json& embedded = (*read)["messages"][0]["attachments"][0]["embedded"];
    ASSERT_TRUE(embedded.is_object());
    EXPECT_EQ(reference["object_size"], embedded["message_size"]);
    // The outer message holds the middle one, so it is the bigger of the two.
    EXPECT_GT((*read)["messages"][0]["message_size"].get<std::int64_t>(),
              embedded["message_size"].get<std::int64_t>());
}

// The nodes Outlook's own new store has beside the required ones, laid out as in the empty
// store Outlook made (corpus outlook-pst-rs-Empty.pst): the three change tables with the same
// columns and row size (where in the row each column sits is the table writer's own choice),
// and the GUID index heap byte for byte.
TEST(PstWriterTest, OutlookNodesAreLaidOutAsInOutlooksEmptyStore) {
    const std::filesystem::path empty =
        testing::CorpusFolder() / "pst" / "outlook-pst-rs-Empty.pst";
    if (testing::CorpusFolder().empty() || !std::filesystem::exists(empty))
        GTEST_SKIP() << "Outlook's empty store is not in the shared corpus";
    const std::string outlookBytes = testing::ReadFileBytes(empty);
    MemorySink sink;
    PstWriter writer(sink);
    writer.Finish();
    // A store with its B-trees already read, since both methods depend on the nodes. Both files go
    // through the same code, so what is compared is their contents and not two ways of reading
    // them.
    struct Store {
        PstReader reader;
        explicit Store(std::string_view bytes) : reader(bytes) {
            std::vector<std::string> problems;
            reader.ReadBTrees(problems);
        }
        const NbtInfo* Node(std::uint32_t nid) const {
            const auto it = reader.Nodes().find(nid);
            return it == reader.Nodes().end() ? nullptr : &it->second;
        }
        // Puts a table's shape into one string, so that a mismatch prints both layouts in full. A
        // node that is absent gives "missing", which can't equal a real layout. Column offsets are
        // left out on purpose, as they may differ.
        std::string Columns(std::uint32_t nid) const {
            const NbtInfo* node = Node(nid);
            if (node == nullptr)
                return "missing";
            const HeapReader heap(reader.ReadDataBlocks(node->bidData));
            const TableData table =
                ReadTableContext(reader, heap, reader.ReadSubnodes(node->bidSub));
            std::string out;
            for (const TcColumn& c : table.columns) {
                out += std::to_string(c.tag) + "/" + std::to_string(c.cb) + " ";
            }
            // rgib[3] is the end of the last part of a row, the bitmap of cells present, and
            // therefore the size of a whole row.
            return out + "rows " + std::to_string(table.rowIndex.size()) + " size " +
                   std::to_string(table.rgib[3]);
        }
    };
    const Store outlook(outlookBytes);
    const Store ours(sink.Bytes());
    for (std::uint32_t nid : {0x6B6U, 0x6D7U, 0x6F8U}) {
        ASSERT_NE(outlook.Node(nid), nullptr) << nid;
        EXPECT_EQ(ours.Columns(nid), outlook.Columns(nid)) << "node " << nid;
    }
    ASSERT_NE(ours.Node(0xC01), nullptr);
    EXPECT_EQ(ours.reader.ReadData(ours.Node(0xC01)->bidData),
              outlook.reader.ReadData(outlook.Node(0xC01)->bidData));
    EXPECT_EQ(CheckPst(sink.Bytes()), std::vector<std::string>{});
}

TEST(PstWriterTest, UnsentFlagIsNeverWritten) {
    MemorySink sink;
    PstWriter writer(sink);
    Message m = SimpleMessage("draft?");
    // Both flags are given, so the value that goes in does have the bit that must not come out.
    m.props.SetInt32(PidTagMessageFlags, mfUnsent | mfRead);
    writer.AddMessage(writer.CreateFolder(writer.TopOfPersonalFolders(), "X"), m);
    writer.Finish();
    PstReader reader(sink.Bytes());
    std::vector<std::string> problems;
    reader.ReadBTrees(problems);
    for (const auto& [nid, info] : reader.Nodes()) {
        if (NidType(nid) != kNidTypeNormalMessage)
            continue;
        const auto props = ReadPropertyContext(reader, reader.ReadDataBlocks(info.bidData),
                                               reader.ReadSubnodes(info.bidSub));
        // 0x0E07 is the id of PidTagMessageFlags. Only the unsent bit is masked out and tested;
        // at() throws, and so fails the test, if the property is absent.
        EXPECT_EQ(Get32(props.at(0x0E07).value, 0) & mfUnsent, 0U);
    }
}

TEST(FileSinkTest, FileAppearsOnlyWhenComplete) {
    TempDir dir;
    const std::filesystem::path path = dir / "out.pst";
    {
        FileSink sink(path);
        sink.WriteAt(0, "partial");
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(std::filesystem::exists(sink.TemporaryPath()));
        // A temporary file in the target's own folder lies on the same file system, so giving it
        // its final name need not copy any data.
        EXPECT_EQ(sink.TemporaryPath().parent_path(), dir.path());
    }
    // Dropped before Commit (a crash or a stop): nothing is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    {
        FileSink sink(path);
        sink.WriteAt(0, "done");
        sink.Commit();
    }
    EXPECT_EQ(testing::ReadFileBytes(path), "done");
    // One entry in the folder means that the temporary name is gone too, not just that the final
    // one has appeared.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The file sink buffers writes and writes them on a thread of its own; whatever the order of
// the writes, the file holds what the plain in-memory file holds after the same writes.
TEST(FileSinkTest, FileHoldsWhatTheWritesGaveInTheirOrder) {
    struct Write {
        std::uint64_t offset;
        std::size_t size;
    };
    const std::size_t MiB = 1 << 20;
    // Writes run in the listed order, and the later one wins where they overlap. In the
    // overlapping case the second write replaces the last 10 bytes of the first and adds 30 past
    // it. An empty list stands for the small pieces generated below.
    const struct {
        const char* name;
        std::vector<Write> writes;
        std::uint64_t resize;  // 0: none
    } cases[] = {
        {"appended in small pieces past several buffers", {}, 0},
        {"back to a place written buffers ago",
         {{0, 512}, {512, 9 * MiB}, {100, 64}, {9 * MiB + 512, 100}, {4 * MiB + 3, 4000}},
         0},
        {"overlapping rewrites inside and across a buffer",
         {{0, MiB - 10}, {MiB - 20, 40}, {5, 10}, {MiB - 30, 3 * MiB}, {2 * MiB, 7}},
         0},
        {"pieces of a buffer and more, with a gap", {{0, 100}, {3 * MiB, 2 * MiB}, {50, 1}}, 0},
        {"a resize past the end and one below it", {{0, 3 * MiB}, {10, 20}}, 5 * MiB},
        {"cut short", {{0, 3 * MiB + 5}}, MiB + 1},
    };
    std::uint32_t seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Write> writes = c.writes;
        // 4,160 does not divide a mebibyte, so pieces also lie across the whole-MiB offsets; 1,261
        // of them are needed to pass 5 MiB.
        if (writes.empty()) {
            for (std::uint64_t at = 0; at < 5 * MiB; at += 4096 + 64)
                writes.push_back({at, 4096 + 64});
        }
        TempDir dir;
        const std::filesystem::path path = dir / "out.pst";
        MemorySink memory;
        {
            FileSink sink(path);
            for (const Write& write : writes) {
                std::string bytes(write.size, '\0');
                for (char& byte : bytes) {
                    // The seed runs on through all writes and cases, so a stale piece of an
                    // earlier write does not look like the right one. The top byte is used because
                    // the low bits of such a generator repeat after a few steps.
                    seed = seed * 1103515245U + 12345U;
                    byte = static_cast<char>(seed >> 24);
                }
                sink.WriteAt(write.offset, bytes);
                memory.WriteAt(write.offset, bytes);
            }
            // The resize follows the writes, some of which may still be buffered, and the last
            // write ends exactly at the new end. In the "cut short" case it covers MiB - 2 to MiB
            // + 1, so data from beyond the cut must not come back.
            if (c.resize != 0) {
                sink.Resize(c.resize);
                memory.Resize(c.resize);
                sink.WriteAt(c.resize - 3, "end");
                memory.WriteAt(c.resize - 3, "end");
            }
            sink.Commit();
        }
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of bytes.
        EXPECT_TRUE(testing::ReadFileBytes(path) == memory.Bytes());
    }
}

// A disk that fills up: the file size limit makes the writes fail as ENOSPC would, in a child
// process so the limit does not touch the test runner.
TEST(FileSinkTest, WriteErrorGivesAClearErrorAndLeavesNoFile) {
    TempDir dir;
    const std::filesystem::path path = dir / "full.pst";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit, which runs neither the test runner's exit handlers nor the
    // destructor of `dir`; that folder belongs to the parent, which still has to look into it.
    if (child == 0) {
        // By default this signal would kill the child at the first write past the limit. Ignored,
        // it lets the write return an error, which is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024 * 1024, 1024 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code carries the result to the parent: 0 for the expected message, 4 for a
        // StoreError with another text, 3 if no error came at all.
        int code = 3;
        try {
            // The sink lives inside the try block, so unwinding destroys it before _exit is
            // reached. Declared outside, it would never be destroyed and its temporary file would
            // stay.
            FileSink sink(path);
            PstWriter writer(sink);
            Message m = SimpleMessage("big");
            // 4 MiB against a limit of 1 MiB: the file can't be completed, whatever the sink holds
            // back in its buffers.
            AddAttachment(m, "big.bin", Pattern(4 * 1024 * 1024));
            writer.AddMessage(writer.CreateFolder(writer.TopOfPersonalFolders(), "X"), m);
            writer.Finish();
        } catch (const StoreError& error) {
            code = std::string(error.what()).find("cannot write") != std::string::npos ? 0 : 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit status means something only if the child ended by itself; one killed by a signal
    // fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write error was not reported as such";
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a partial file was left behind";
}

// The number of a process that has ended (a child that exited and was reaped).
pid_t EndedProcess() {
    // Waiting for the child is what frees its number: until it is reaped, an ended child still
    // counts as an existing process. The caller relies on the system not giving the number out
    // again during the test.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(FileSinkTest, ANewRunRemovesPartialFilesOfKilledRunsIntoTheSameFile) {
    tarnwick::testing::TempDir dir;
    const pid_t dead = EndedProcess();
    // The parent is a process that is surely running yet is not this one, so its file stands for
    // another run still at work.
    const pid_t alive = ::getppid();
    const std::string deadText = std::to_string(dead);
    // A file may go only if all of its name fits: the leading dot, this output's name, a process
    // number and a counter, and if that process has ended. Each row that stays breaks one of these
    // conditions.
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".out.pst.tarnwick-" + deadText + "-0", true},
        {".out.pst.tarnwick-" + deadText + "-17", true},
        {".out.pst.tarnwick-" + std::to_string(alive) + "-0", false},  // its run may still write
        {".other.pst.tarnwick-" + deadText + "-0", false},             // another output's
        {".out.pst.tarnwick-" + deadText, false},                      // not a name we make
        {".out.pst.tarnwick-Ab3xYz", false},                           // cannot say whose it is
        {"out.pst.tarnwick-" + deadText + "-0", false},
    };
    for (const auto& c : cases)
        dir.Write(c.name, "left by a killed run");
    // The name fits in every respect and the process is dead, but it is a link and not a file a
    // run has written, so it has to stay.
    const std::string link = ".out.pst.tarnwick-" + deadText + "-5";
    std::filesystem::create_symlink(dir / "target", dir / link);
    dir.Write("target", "not ours to remove");
    {
        FileSink sink(dir / "out.pst");
        sink.WriteAt(0, "new");
        sink.Commit();
    }
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
    // is_symlink looks at the link itself, where exists would follow it and answer for the target.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / link));
    EXPECT_EQ(tarnwick::testing::ReadFileBytes(dir / "out.pst"), "new");
}

}  // namespace
}  // namespace tarnwick::store::pst
