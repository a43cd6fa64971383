// The structural checker: silent on every Outlook-made file of the corpus and on what the
// writer makes; names the fault when one invariant of a sound file is broken (the CRCs are
// re-fixed after each change so that only the named invariant breaks).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "store/pst/Crc.h"
#include "store/pst/PstChecker.h"
#include "store/pst/PstReader.h"
#include "store/pst/PstWriter.h"
#include "tests/support/TempDir.h"

namespace tarnwick::store::pst {
namespace {

using namespace mapi;

// Builds the sound store that the corruptions start from: an Inbox with three messages, each with
// one attachment. A body of 5000 characters takes 10,000 bytes in UTF-16 and the attachment
// 20,000, both too long for a heap item, so the values go to subnodes and the message's own block
// stays short enough to edit in place.
std::string WrittenStore() {
    MemorySink sink;
    PstWriter writer(sink);
    const auto inbox = writer.CreateFolder(writer.TopOfPersonalFolders(), "Inbox");
    for (int i = 0; i < 3; ++i) {
        Message m;
        m.props.SetString(PidTagSubject, "Message " + std::to_string(i));
        m.props.SetString(PidTagBody, std::string(5000, 'x'));
        // Importance and sensitivity must differ: ContentsRowCellsSwapped exchanges them, and with
        // equal values the swap would leave the file as it was.
        m.props.SetInt32(PidTagImportance, 2);
        m.props.SetInt32(PidTagSensitivity, 1);
        Attachment a;
        a.props.SetString(PidTagAttachLongFilename, "a.bin");
        a.props.SetBinary(PidTagAttachDataBinary, std::string(20000, 'y'));
        m.attachments.push_back(std::move(a));
        writer.AddMessage(inbox, m);
    }
    writer.Finish();
    return sink.Bytes();
}

// Repairs after a change, so that only the intended invariant is broken.
void FixHeader(std::string& f) {
    // The partial CRC at 4 covers bytes 8 to 478, the full one at 0x20C covers bytes 8 to 523.
    // Neither range holds a CRC field, so the order of the two lines does not matter. A change
    // from 0x200 on touches the full CRC only, but fixing both is harmless.
    Set32(f, 4, Crc(f.data() + 8, 471));
    Set32(f, 0x20C, Crc(f.data() + 8, 516));
}
void FixPage(std::string& f, std::uint64_t offset) {
    // The CRC covers the first 496 bytes of the 512-byte page and is kept in the trailer at 500.
    // Edits to the trailer itself (type at 496, signature at 498, BID at 504) therefore need no
    // call of this.
    Set32(f, offset + 500, Crc(f.data() + offset, 496));
}

// The B-trees must be read before Nodes(), Blocks() or Pages() are of use. Problems are dropped
// here because judging the file is left to CheckPst. The helpers below call this anew, so they see
// the bytes as edited so far.
PstReader Read(const std::string& f) {
    PstReader reader(f);
    std::vector<std::string> ignored;
    reader.ReadBTrees(ignored);
    return reader;
}

std::uint64_t NbtRoot(const std::string& f) {
    // The header's root structure starts at 0xB4. The BID of the NBT root page is at 36 within it
    // and the page's file offset at 44.
    return Get64(f, 0xB4 + 44);
}

// The trailer of the block holding `bid`.
std::uint64_t BlockTrailer(const std::string& f, std::uint64_t bid) {
    const PstReader reader = Read(f);
    const BbtInfo info = reader.Blocks().at(bid);
    // A block is its data, padding and a 16-byte trailer, rounded up to a multiple of 64. With cb
    // 48 the sum is exactly 64 and the trailer is at ib + 48; with cb 49 it is 65, rounded to 128,
    // and the trailer is at ib + 112.
    return info.ib + AlignUp(info.cb + 16, 64) - 16;
}

// Decodes the data block of node `nid`, lets `change` edit it, encodes it and fixes its CRC.
void EditNodeBlock(std::string& f, std::uint32_t nid,
                   const std::function<void(std::string&)>& change) {
    // Works on a node whose data is one data block. A longer value has a block of references in
    // that place, which is not encoded, so decoding it would give nonsense.
    const PstReader reader = Read(f);
    const std::uint64_t bid = reader.Nodes().at(nid).bidData;
    const BbtInfo info = reader.Blocks().at(bid);
    std::string payload = f.substr(info.ib, info.cb);
    auto* data = reinterpret_cast<unsigned char*>(payload.data());
    PermuteBytes(data, payload.size(), false);
    // The edit must keep the length: the payload goes back over the same cb bytes, and another
    // length would shift every offset after it.
    change(payload);
    PermuteBytes(data, payload.size(), true);
    f.replace(info.ib, info.cb, payload);
    // The CRC is taken over the encoded bytes, as they are in the file, and so comes after the
    // second permutation. It sits at 4 in the block trailer, after the size and the signature.
    Set32(f, BlockTrailer(f, bid) + 4, Crc(payload));
}

// The offset of the NBT leaf entry for `nid`.
std::uint64_t NbtEntry(const std::string& f, std::uint32_t nid) {
    const PstReader reader = Read(f);
    for (const BTreePage& page : reader.Pages()) {
        // Only leaf pages have 32-byte entries that begin with a node's NID; intermediate pages
        // have 24-byte entries that lead to other pages.
        if (page.ptype != kPtypeNbt || page.level != 0)
            continue;
        // The byte at 488 is the number of entries in use. Whatever lies after them in the page is
        // not searched.
        for (std::size_t i = 0; i < Get8(f, page.offset + 488); ++i) {
            if (Get64(f, page.offset + 32 * i) == nid)
                return page.offset + 32 * i;
        }
    }
    return 0;
}

std::uint32_t SomeMessage(const std::string& f) {
    const PstReader reader = Read(f);
    // Gives the first message node met, or 0 when the store has none, as in an empty store.
    // EditMessageBytes then leaves the file alone.
    for (const auto& [nid, info] : reader.Nodes()) {
        if (NidType(nid) == kNidTypeNormalMessage)
            return nid;
    }
    return 0;
}

std::uint32_t SomeFolderWithCount(const std::string& f) {
    const PstReader reader = Read(f);
    for (const auto& [nid, info] : reader.Nodes()) {
        // The root folder has the same node type as ordinary folders, so it is excluded by its
        // NID. The count itself is not looked at: FolderCount adds 5 to whatever is there, which
        // is wrong for an empty folder too.
        if (NidType(nid) == kNidTypeNormalFolder && nid != kNidRootFolder &&
            info.nidParent == kNidIpmSubtree)
            return nid;
    }
    return kNidDeletedItems;
}

// Replaces the first `from` in the message's own heap by `to` (of the same length).
void EditMessageBytes(std::string& f, std::string_view from, std::string_view to) {
    const std::uint32_t nid = SomeMessage(f);
    if (nid == 0)
        return;
    // Only the first match is changed, and exactly as many bytes as `to` has are overwritten, so
    // the block keeps its length. If nothing matches, the block is written back unchanged and the
    // case fails later because no problem is named.
    EditNodeBlock(f, nid, [&](std::string& b) {
        const auto at = b.find(from);
        if (at != std::string::npos)
            b.replace(at, to.size(), to);
    });
}

struct Corruption {
    // Used as the test's name, so it must be unique and made of letters and digits. The test on
    // Outlook's file also picks the cases to leave out by it.
    std::string name;
    // Edits the whole file's bytes in place. It has to fix the CRCs it disturbs itself, unless the
    // CRC is the invariant to break.
    std::function<void(std::string&)> apply;
    std::string expected;  // part of the problem line the checker must print
};

// Found by GoogleTest through the type's namespace; without it a failing case would be printed as
// raw bytes.
void PrintTo(const Corruption& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Corruption> Corruptions() {
    return {
        {"HeaderPartialCrc", [](std::string& f) { f[4] = static_cast<char>(f[4] ^ 1); },
         "dwCRCPartial mismatch"},
        {"HeaderFullCrc", [](std::string& f) { f[0x20C] = static_cast<char>(f[0x20C] ^ 1); },
         "dwCRCFull mismatch"},
        {"Version",
         [](std::string& f) {
             Set16(f, 0x0A, 24);
             FixHeader(f);
         },
         "wVer 24"},
        {"Sentinel",
         [](std::string& f) {
             f[0x200] = 0;
             FixHeader(f);
         },
         "bSentinel"},
        {"CryptMethod",
         [](std::string& f) {
             f[0x201] = 7;
             FixHeader(f);
         },
         "bCryptMethod 7"},
        {"FileEof",
         [](std::string& f) {
             Set64(f, 0xB4 + 4, f.size() - 512);
             FixHeader(f);
         },
         "ibFileEof"},
        {"AMapLast",
         [](std::string& f) {
             // AMaps stand at 0x4400 and then at fixed intervals, so 0x4600, one page further,
             // cannot be the last one.
             Set64(f, 0xB4 + 12, 0x4600);
             FixHeader(f);
         },
         "ibAMapLast"},
        {"BidNextB",
         [](std::string& f) {
             Set64(f, 0x204, 8);
             FixHeader(f);
         },
         "not below bidNextB"},
        {"NidCounter",
         [](std::string& f) {
             // The counters are 4 bytes each from 0x2C on, indexed by node type. Type 2 gives 0x2C
             // + 8 = 0x34, which is why the problem speaks of rgnid[2].
             Set32(f, 0x2C + 4 * kNidTypeNormalFolder, 0x100);
             FixHeader(f);
         },
         "rgnid[2]"},
        {"NbtPageCrc",
         [](std::string& f) {
             // Byte 493 is padding after the entries and their counts but still within the 496
             // bytes of the CRC, so no other invariant is touched. The page is left unfixed on
             // purpose.
             const auto p = NbtRoot(f);
             f[p + 493] = static_cast<char>(f[p + 493] ^ 0x55);
         },
         "page CRC mismatch"},
        // The root's second entry points back at the root itself (its BID and offset).
        {"NbtLoop",
         [](std::string& f) {
             // Intermediate entries are 24 bytes: key, BID at 8, offset at 16. Giving the true BID
             // of the root keeps the reference itself valid, so what is left to find is the
             // repeated visit.
             const auto p = NbtRoot(f);
             Set64(f, p + 24 + 8, Get64(f, 0xB4 + 36));
             Set64(f, p + 24 + 16, p);
             FixPage(f, p);
         },
         "referenced twice (a loop in the B-tree)"},
        {"NbtPageBid",
         [](std::string& f) {
             const auto p = NbtRoot(f);
             Set64(f, p + 504, Get64(f, p + 504) + 1);
         },
         "trailer BID"},
        {"NbtPageSignature",
         [](std::string& f) {
             const auto p = NbtRoot(f);
             // The signature is derived from the page's offset and BID. Flipping its low eight
             // bits gives a wrong value whatever it was before.
             Set16(f, p + 498, static_cast<std::uint16_t>(Get16(f, p + 498) ^ 0xFF));
         },
         "page signature mismatch"},
        {"ParentKeyDiffersFromChild",
         [](std::string& f) {
             const auto p = NbtRoot(f);  // an intermediate page: the store has more than 15 nodes
             Set64(f, p + 24, Get64(f, p + 24) + 1);
             FixPage(f, p);
         },
         "differs from the parent's btkey"},
        {"MandatoryNodeMissing",
         [](std::string& f) {
             const auto entry = NbtEntry(f, kNidNameToIdMap);
             Set64(f, entry, 0x63);
             // Pages are aligned to 512 bytes, so rounding the entry's offset down gives the start
             // of its page.
             FixPage(f, entry / 512 * 512);
         },
         "mandatory node 0x61 is missing"},
        {"BlockCrc",
         [](std::string& f) {
             const PstReader reader = Read(f);
             const BbtInfo info = reader.Blocks().begin()->second;
             f[info.ib] = static_cast<char>(f[info.ib] ^ 1);
         },
         "CRC mismatch"},
        {"BlockTrailerCb",
         [](std::string& f) {
             const PstReader reader = Read(f);
             const std::uint64_t bid = reader.Blocks().begin()->first;
             // The trailer is located by the size in the BBT entry, so lowering the size in the
             // trailer does not move it.
             const std::uint64_t t = BlockTrailer(f, bid);
             Set16(f, t, static_cast<std::uint16_t>(Get16(f, t) - 1));
         },
         "trailer cb"},
        {"BlockTrailerBid",
         [](std::string& f) {
             const PstReader reader = Read(f);
             const std::uint64_t bid = reader.Blocks().begin()->first;
             // Adding 4 leaves the two low bits of the BID, which are flags, as they were.
             Set64(f, BlockTrailer(f, bid) + 8, bid + 4);
         },
         "trailer BID"},
        {"ReferenceCount",
         [](std::string& f) {
             const PstReader reader = Read(f);
             for (const BTreePage& page : reader.Pages()) {
                 if (page.ptype == kPtypeBbt && page.level == 0) {
                     // The BBT entry itself counts as one reference, so a block that a node uses
                     // has at least 2, and 1 is too low.
                     Set16(f, page.offset + 18, 1);  // cRef of the page's first block
                     FixPage(f, page.offset);
                     return;
                 }
             }
         },
         "cRef 1"},
        {"AMapBitCleared",
         [](std::string& f) {
             // Each bit stands for 64 bytes, so each map byte stands for 512. Byte 0 covers the
             // AMap page itself, byte 1 the PMap and byte 2 the 512 bytes after them.
             f[kFirstAMap + 2] = 0;  // slots of the first data after the AMap and PMap
             FixPage(f, kFirstAMap);
         },
         "not marked allocated"},
        {"AMapMissing",
         [](std::string& f) {
             // Clears both copies of the page type. They are in the trailer, outside the CRC, so
             // the page merely stops being an AMap.
             f[kFirstAMap + 496] = 0;
             f[kFirstAMap + 497] = 0;
         },
         "AMap missing"},
        {"HeapSignature",
         [](std::string& f) {
             EditNodeBlock(f, kNidMessageStore, [](std::string& b) { b[2] = 0; });
         },
         "bSig"},
        {"FolderCount",
         [](std::string& f) {
             EditNodeBlock(f, SomeFolderWithCount(f), [](std::string& b) {
                 // A property record is the id, the type and, for a 4-byte integer, the value
                 // itself at 4. The length is given because the pattern ends in a zero byte that a
                 // plain literal would lose.
                 const auto at = b.find(std::string("\x02\x36\x03\x00", 4));
                 Set32(b, at + 4, Get32(b, at + 4) + 5);
             });
         },
         "PidTagContentCount"},
        // The message's importance and sensitivity trade places, so its contents row (which
        // repeats every value of the message) no longer agrees with it.
        {"ContentsRowCellsSwapped",
         [](std::string& f) {
             EditNodeBlock(f, SomeMessage(f), [](std::string& b) {
                 const auto importance = b.find(std::string("\x17\x00\x03\x00", 4));
                 const auto sensitivity = b.find(std::string("\x36\x00\x03\x00", 4));
                 const std::uint32_t value = Get32(b, importance + 4);
                 Set32(b, importance + 4, Get32(b, sensitivity + 4));
                 Set32(b, sensitivity + 4, value);
             });
         },
         "differs from the message in 0x170003"},
        // The subject is a long value (UTF-16 "Message 0"), the message size a 4-byte one: the
        // contents row keeps its copies, so each change is a difference in that column.
        {"ContentsRowSubject",
         [](std::string& f) {
             EditMessageBytes(f, std::string("M\0e\0s\0s\0a\0g\0e\0 \0", 16),
                              std::string("N\0e\0s\0s\0a\0g\0e\0 \0", 16));
         },
         "differs from the message in 0x37001F"},
        {"ContentsRowSize",
         [](std::string& f) {
             EditNodeBlock(f, SomeMessage(f), [](std::string& b) {
                 const auto at = b.find(std::string("\x08\x0E\x03\x00", 4));
                 Set32(b, at + 4, Get32(b, at + 4) + 1);
             });
         },
         "differs from the message in 0xE080003"},
    };
}

class CorruptedCopyTest : public ::testing::TestWithParam<Corruption> {};

void ExpectNamed(const std::filesystem::path& original, const Corruption& corruption) {
    testing::TempDir dir;
    // The change is made to a copy in memory, so the original can serve for the next corruption.
    std::string bytes = testing::ReadFileBytes(original);
    corruption.apply(bytes);
    const std::filesystem::path copy = dir / "copy.pst";
    testing::WriteFileBytes(copy, bytes);
    const std::vector<std::string> problems = CheckPstFile(copy);
    EXPECT_EQ(problems, CheckPst(bytes)) << "the file read and the bytes in memory agree";
    // One problem that holds the expected text is enough. Others may stand beside it, since a
    // single change can break what several checks look at.
    bool named = false;
    for (const std::string& problem : problems)
        named = named || problem.find(corruption.expected) != std::string::npos;
    EXPECT_TRUE(named) << "expected a problem naming \"" << corruption.expected << "\", got "
                       << ::testing::PrintToString(problems);
}

TEST_P(CorruptedCopyTest, CheckerNamesTheFaultInWrittenStore) {
    testing::TempDir dir;
    const auto path = dir.Write("written.pst", WrittenStore());
    // The untouched file has to pass first; otherwise a problem that was there before could be
    // taken for the one the corruption causes.
    ASSERT_EQ(CheckPstFile(path), std::vector<std::string>{});
    ExpectNamed(path, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Invariants, CorruptedCopyTest, ::testing::ValuesIn(Corruptions()),
                         [](const auto& test) { return test.param.name; });

// The same corruptions of Outlook's own empty store, except those that need messages or a
// deeper node tree than an empty store has.
TEST(PstCheckerTest, NamesEachFaultInACorruptedOutlookFile) {
    const std::filesystem::path corpus = testing::CorpusFolder();
    const std::filesystem::path empty = corpus / "pst" / "outlook-pst-rs-Empty.pst";
    if (corpus.empty() || !std::filesystem::exists(empty))
        GTEST_SKIP() << "the shared corpus is absent";
    for (const Corruption& corruption : Corruptions()) {
        // FolderCount and the ContentsRow cases edit what a message or its folder brings, and
        // ParentKeyDiffersFromChild needs a root that is an intermediate page.
        if (corruption.name == "FolderCount" || corruption.name == "ParentKeyDiffersFromChild" ||
            corruption.name.starts_with("ContentsRow"))
            continue;
        SCOPED_TRACE(corruption.name);
        ExpectNamed(empty, corruption);
    }
}

TEST(PstCheckerTest, OutlookMadeCorpusFilesPass) {
    const std::filesystem::path corpus = testing::CorpusFolder();
    if (corpus.empty() || !std::filesystem::exists(corpus / "pst"))
        GTEST_SKIP() << "the shared corpus is absent";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "pst")) {
        if (entry.path().extension() != ".pst")
            continue;
        ++files;
        EXPECT_EQ(CheckPstFile(entry.path()), std::vector<std::string>{}) << entry.path();
    }
    // Without this an empty folder would pass with nothing checked.
    EXPECT_GT(files, 0U);
}

TEST(PstCheckerTest, GarbageAndTruncatedFilesAreProblemsNotCrashes) {
    EXPECT_FALSE(CheckPst("not a pst at all").empty());
    const std::string store = WrittenStore();
    // The cuts fall just after the header, before the first AMap at 0x4400, shortly after the
    // first map pages, and in the middle of the data.
    for (std::size_t size :
         {std::size_t{600}, std::size_t{0x4300}, std::size_t{0x5000}, store.size() / 2}) {
        EXPECT_FALSE(CheckPst(std::string_view(store).substr(0, size)).empty()) << size;
        testing::TempDir dir;
        const auto path = dir.Write("cut.pst", std::string_view(store).substr(0, size));
        EXPECT_EQ(CheckPstFile(path), CheckPst(std::string_view(store).substr(0, size))) << size;
    }
    testing::TempDir dir;
    // A file that cannot be checked at all gives exactly one problem, not a series of follow-ups.
    EXPECT_EQ(CheckPstFile(dir.Write("empty.pst", "")).size(), 1U);
    EXPECT_EQ(CheckPstFile(dir / "absent.pst").size(), 1U);
}

TEST(PstCheckerTest, FilesThatAreNotRegularAreRefusedWithoutBlocking) {
    tarnwick::testing::TempDir dir;
    const auto fifo = dir / "pipe.pst";
    // Opening a FIFO for reading normally waits until someone opens it for writing, so a checker
    // that opened it that way would hang this test. Reading /dev/zero would never reach an end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::filesystem::path path;
    } cases[] = {{"FIFO nobody writes to", fifo}, {"folder", dir.path()}, {"device", "/dev/zero"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CheckPstFile(c.path),
                  std::vector<std::string>{c.path.string() + " is not a regular file"})
            << c.name;
    }
}

}  // namespace
}  // namespace tarnwick::store::pst
