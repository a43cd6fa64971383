/*
 * Checks the snapshot format and how a load copes with files that changed or were never sound.
 * Small helpers build the bytes by hand, so the layout is tested independently of SaveSnapshot,
 * and LoadSnapshot is fed both real and forged files. A save turns the scanned mailbox records
 * into one file; a load replaces the records, the tree and the message list with what the file
 * holds. Both go through the shared state and are expected to leave JobRunning at 0. LoadSnapshot
 * returns true only when nothing had to be left out, so false can still mean that some mailboxes
 * were loaded.
 */
#include "snapshot/Snapshot.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/AtomicFile.h"
#include "core/ScanJob.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::ReadFileBytes;
using testing::RecordingHost;
using testing::TempDir;

// Least significant byte first, whatever the machine's own order: 2 becomes 02 00 00 00.
std::string U32(std::uint32_t value) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
    return out;
}

std::string U64(std::uint64_t value) {
    std::string out;
    for (int shift = 0; shift < 64; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
    return out;
}

// One record as the format lays it out, the path given as UTF-16 code units.
std::string Record(std::u16string units, std::vector<std::uint64_t> offsets, char isImm = 0,
                   std::uint32_t pathLength = UINT32_MAX) {
    // UINT32_MAX as pathLength means the real number of units. The length counts UTF-16 units, not
    // bytes, so /x is stored as 2 followed by four bytes.
    std::string out =
        U32(pathLength == UINT32_MAX ? static_cast<std::uint32_t>(units.size()) : pathLength);
    for (char16_t unit : units) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    // The flag byte is followed by a second byte that is zero here. With the four length bytes, a
    // record without path or offsets is thus 4 + 1 + 1 + 8 = 14 bytes long.
    out += isImm;
    out += '\0';
    out += U64(offsets.size());
    for (std::uint64_t offset : offsets)
        out += U64(offset);
    return out;
}

struct SnapshotFixture : ::testing::Test {
    // The host keeps working on state, so state must be declared, and therefore constructed,
    // before it.
    SnapshotFixture() : host(state) {
        std::filesystem::create_directory(dir / "temp");
        state.ChosenTempPath = dir / "temp";
    }

    void Scan(const std::vector<std::filesystem::path>& files) {
        ASSERT_TRUE(ScanFiles(state, host, files));
    }

    // "<text> [data] check image" for every item in pre-order: the tree as a user sees it.
    std::vector<std::string> TreeDump() const {
        std::vector<std::string> lines;
        // Items with a parent are indented by one step, so a mailbox file and the item below it
        // can be told apart in the dump.
        for (TreeItem item = host.tree.GetRootItem(); item != kNoTreeItem;
             item = host.tree.GetNextItem(item)) {
            lines.push_back((host.tree.GetParentItem(item) ? "  " : "") +
                            host.tree.GetItemText(item) + " [" +
                            std::to_string(host.tree.GetItemData(item)) + "] " +
                            (host.tree.GetCheck(item) ? "checked" : "unchecked") +
                            (host.tree.IsExpanded(item) ? " expanded" : ""));
        }
        return lines;
    }

    TempDir dir;
    ConverterState state;
    RecordingHost host;
};

TEST_F(SnapshotFixture, WritesTheExactLayout) {
    const auto inbox = dir.Write("Inbox.mbox", "From a\nx\nFrom b\ny\nFrom c\nz\n");
    const auto empty = dir.Write("empty.mbox", "");
    Scan({inbox, empty});
    const auto snap = dir / "s.TARNBOXSNAP";
    ASSERT_TRUE(SaveSnapshot(state, host, snap));

    const std::u16string a(inbox.u16string()), b(empty.u16string());
    // Offsets mark the newline before each further "From " line: the first message takes 9 bytes
    // including its last newline, so the second starts at 8 and the third at 17. The last entry is
    // the file size, 27, which gives one entry more than there are messages. An empty mailbox
    // still has the single entry 0.
    const std::string expected = U32(2) + Record(a, {0, 8, 17, 27}) + Record(b, {0});
    const std::string written = ReadFileBytes(snap);
    // Each record adds the path length, two bytes per path unit, two single bytes, the offset
    // count and eight bytes per offset. Comparing the size first makes a layout mistake easier to
    // read than a difference between two binary strings.
    EXPECT_EQ(written.size(),
              4 + (4 + 2 * a.size() + 1 + 1 + 8 + 8 * 4) + (4 + 2 * b.size() + 1 + 1 + 8 + 8 * 1));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(host.logPane.back().rfind(" file is saving for Snapshot.    ", 0), 0u);
    EXPECT_EQ(state.JobRunning.load(), 0);
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries,
              (std::vector<std::string>{"Inbox.mbox", "empty.mbox", "s.TARNBOXSNAP", "temp"}))
        << "the snapshot is written under a temporary name that must be gone afterwards";
}

TEST_F(SnapshotFixture, SavedLoadedAndSavedAgainIsByteIdentical) {
    const auto inbox = dir.Write("Inbox.mbox", "From a\nx\nFrom b\ny\nFrom c\nz\n");
    const auto empty = dir.Write("empty.mbox", "");
    std::filesystem::create_directory(dir / "Attachments");
    const auto imm =
        dir.Write("box.imm", "x\nMIME-Version: 1.0\n\nb\nTo: a\nMIME-Version: 1.0\n\nc\n");
    // This file is never created. It still gets a record and a place in the tree, and it does not
    // make the load return false.
    const auto gone = dir / "gone.mbox";
    Scan({inbox, empty, gone, imm});
    const std::vector<std::string> scannedTree = TreeDump();
    // Copies are taken because the load replaces the records they come from.
    std::vector<MessageOffsetTable> scannedTables;
    for (const MailboxRecord& record : state.MailboxRecords) {
        scannedTables.push_back(record.mailbox->offsets);
    }
    ASSERT_TRUE(SaveSnapshot(state, host, dir / "first.TARNBOXSNAP"));

    // Gives the load a row to remove; otherwise the check for an empty list would pass without
    // proving anything.
    host.list.rows.push_back({});  // a message list that was showing
    host.logPane.clear();
    host.messageBoxes.clear();
    ASSERT_TRUE(
        LoadSnapshot(state, host, dir / "first.TARNBOXSNAP", [&] { return dir / "blank.htm"; }));

    EXPECT_EQ(TreeDump(), scannedTree);
    // The two mailboxes before it take two lines each, the file and the item below it, so the
    // missing file is at index 4. Its data is 3 because it is the third record.
    EXPECT_EQ(TreeDump()[4], gone.string() + " [3] checked") << "no mailbox item below it";
    EXPECT_EQ(host.tree.GetItemImage(host.tree.GetRootItem()), 0) << "snapshot items: image 0";
    EXPECT_EQ(state.MailboxCounter, 4u);
    ASSERT_EQ(state.MailboxRecords.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(state.MailboxRecords[k].mailbox->offsets, scannedTables[k]) << k;
    }
    EXPECT_EQ(state.MailboxRecords[0].path, inbox);
    EXPECT_TRUE(state.MailboxRecords[3].isImm);
    EXPECT_TRUE(state.MailboxRecords[3].hasAttachmentsFolder);
    EXPECT_EQ(state.CurrentMailboxPath, imm) << "the current fields describe the last record";
    EXPECT_TRUE(host.list.rows.empty());
    EXPECT_EQ(host.previewPages, std::vector<std::filesystem::path>{dir / "blank.htm"});
    // Exactly these two lines: a load that leaves something out logs it between them.
    EXPECT_EQ(host.logPane, (std::vector<std::string>{"Loading Snapshot. ",
                                                      "Loading snapshot process completed."}));
    EXPECT_EQ(host.messageBoxes, std::vector<std::string>{"Loading snapshot process completed."});
    EXPECT_EQ(state.JobRunning.load(), 0);
    // Message numbers start at 0. Number 1 is bytes 8 up to 17 of the table 0 8 17 27, so it
    // begins with the newline that ends the message before it.
    const std::string text = state.MailboxRecords[0].mailbox->ReadMessageBytes(1).value();
    EXPECT_EQ(text, "\nFrom b\ny") << "the reader is open on the mailbox again";

    ASSERT_TRUE(SaveSnapshot(state, host, dir / "second.TARNBOXSNAP"));
    EXPECT_EQ(ReadFileBytes(dir / "second.TARNBOXSNAP"), ReadFileBytes(dir / "first.TARNBOXSNAP"));
}

TEST_F(SnapshotFixture, FlagsFollowTheDiskAtLoadTime) {
    const auto imm = dir.Write("box.imm", "x\nMIME-Version: 1.0\n\nb\n");
    // The table matches the 23 bytes on disk, so the flag byte is the only thing in which snapshot
    // and file disagree.
    const std::string bytes = U32(1) + Record(imm.u16string(), {0, 23}, /*isImm=*/0);
    const auto snap = dir.Write("s.TARNBOXSNAP", bytes);
    ASSERT_TRUE(LoadSnapshot(state, host, snap));
    EXPECT_TRUE(state.MailboxRecords[0].isImm) << "the flag byte in the file is ignored";
    // No Attachments folder was made beside the file in this test.
    EXPECT_FALSE(state.MailboxRecords[0].hasAttachmentsFolder);
}

// Snapshots are outside input: whatever the bytes say, the load takes what is sound, says
// what it left out, and never allocates by a count the file cannot hold.
TEST_F(SnapshotFixture, HostileSnapshotsLoadWhatIsSound) {
    const auto good = dir.Write("good.mbox", "From a\nx\n");
    const std::string goodRecord = Record(good.u16string(), {0, 9});
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t records;
        const char* logged;  // the start of the line that says what was left out
    };
    // Each count is checked against the bytes that are left. In the offset case the record is cut
    // after 4 + 4 + 1 + 1 = 10 bytes, just before its count, and 2^61 is put there: times 8 bytes
    // that is 2^64, which wraps to 0 in 64 bits, so a check that multiplies would let it through.
    // The cut at 9 bytes ends the file between the two single bytes. A bad path costs only its own
    // record, because its length still tells where the next one starts.
    const std::vector<Case> cases = {
        {"empty file", "", 0, "The snapshot is 0 bytes long"},
        {"record count in the billions", U32(4'000'000'000u) + goodRecord, 1,
         "The snapshot says it holds 4000000000 mailboxes, but the rest of the file has room for "
         "at most "},
        {"path length beyond the file", U32(2) + goodRecord + U32(0x7FFFFFFF) + "ab", 1,
         "The snapshot's record 2 of 2 gives a path of 2147483647 characters"},
        {"offset count beyond the file",
         U32(2) + goodRecord + Record(u"/x", {}).substr(0, 10) + U64(1ull << 61), 1,
         "The snapshot's record 2 of 2 gives 2305843009213693952 offsets"},
        {"ends inside a record", U32(2) + goodRecord + Record(u"/x", {0}).substr(0, 9), 1,
         "The snapshot ends inside record 2 of 2"},
        {"unpaired surrogate in a path, the next record still loads",
         U32(2) + Record(u"/a\xD800", {0}) + goodRecord, 1,
         "The snapshot's record 1 of 2 has a path that is not valid UTF-16"},
        {"bytes after the last record", U32(1) + goodRecord + "junk", 1,
         "The snapshot has 4 bytes after its last record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto snap = dir.Write("hostile.TARNBOXSNAP", c.bytes);
        host.logPane.clear();
        // State and host carry over from case to case, so the record counts below also prove that
        // a load drops what the previous one left.
        EXPECT_FALSE(LoadSnapshot(state, host, snap));
        EXPECT_EQ(state.MailboxRecords.size(), c.records);
        EXPECT_EQ(state.MailboxCounter, c.records);
        // At least the opening line, one complaint and the closing line; the first complaint is
        // therefore at index 1.
        ASSERT_GE(host.logPane.size(), 3u);
        EXPECT_EQ(host.logPane[1].rfind(c.logged, 0), 0u) << host.logPane[1];
        EXPECT_EQ(host.logPane.back(), "Loading snapshot process completed.");
        if (c.records == 1) {
            EXPECT_EQ(state.MailboxRecords[0].path, good);
            EXPECT_EQ(state.MailboxRecords[0].mailbox->MessageCount(), 1u);
        }
        EXPECT_EQ(state.JobRunning.load(), 0);
    }
}

TEST_F(SnapshotFixture, TablesThatNoLongerFitTheMailboxAreCutBack) {
    const std::string mbox = "From a\nx\nFrom b\ny\nFrom c\nz\n";  // table 0 8 17 26
    const auto shrunk = dir.Write("shrunk.mbox", mbox.substr(0, 20));
    const auto backwards = dir.Write("backwards.mbox", mbox);
    // The first table was sound until the file was cut to 20 bytes: entry 3 is 26, so the entries
    // 0 8 17 stay and give two messages. In the second, entry 2 is 8 after 17, so only 0 17 stays,
    // although the 26 behind it would be in order again.
    const std::string bytes = U32(2) + Record(shrunk.u16string(), {0, 8, 17, 26}) +
                              Record(backwards.u16string(), {0, 17, 8, 26});
    ASSERT_FALSE(LoadSnapshot(state, host, dir.Write("s.TARNBOXSNAP", bytes)));

    MailboxFile& first = *state.MailboxRecords[0].mailbox;
    EXPECT_EQ(first.offsets, (MessageOffsetTable{0, 8, 17}));
    EXPECT_EQ(first.ReadMessageBytes(1).value(), "\nFrom b\ny");
    EXPECT_FALSE(first.ReadMessageBytes(2).ok());
    // The number in the label counts the messages after the cut, not those the snapshot promised.
    EXPECT_EQ(host.tree.GetItemText(host.tree.GetChildItem(host.tree.GetRootItem())),
              "shrunk.mbox(2)");
    EXPECT_EQ(state.MailboxRecords[1].mailbox->offsets, (MessageOffsetTable{0, 17}));
    EXPECT_EQ(host.logPane[1], "The snapshot does not fit " + shrunk.string() +
                                   " as it is now: its offset table points past the end of the "
                                   "file (20 bytes now) at entry 3, so only its first 2 messages "
                                   "are loaded; scan the file again to see the rest.");
    EXPECT_EQ(host.logPane[2], "The snapshot does not fit " + backwards.string() +
                                   " as it is now: its offset table runs backwards at entry 2, so "
                                   "only its first 1 messages are loaded; scan the file again to "
                                   "see the rest.");
}

TEST_F(SnapshotFixture, AnUnreadableSnapshotEmptiesTheStateAndSaysWhy) {
    // Something must be loaded beforehand, or the checks for an empty state would hold anyway. The
    // single expected log line shows that a file that cannot be read yields neither the opening
    // nor the closing line.
    Scan({dir.Write("a.mbox", "From a\nx\n")});
    host.logPane.clear();
    EXPECT_FALSE(LoadSnapshot(state, host, dir / "missing.TARNBOXSNAP"));
    EXPECT_TRUE(state.MailboxRecords.empty());
    EXPECT_EQ(host.tree.GetCount(), 0u);
    EXPECT_EQ(host.logPane, std::vector<std::string>{"Cannot read the snapshot " +
                                                     (dir / "missing.TARNBOXSNAP").string() +
                                                     ": No such file or directory"});
    EXPECT_EQ(state.JobRunning.load(), 0);
}

TEST_F(SnapshotFixture, SaveRefusalsAndFailures) {
    EXPECT_FALSE(SaveSnapshot(state, host, dir / "s.TARNBOXSNAP"));
    EXPECT_EQ(host.messageBoxes, std::vector<std::string>{"Please select file to recover data."});

    Scan({dir.Write("a.mbox", "From a\nx\n")});
    const std::size_t logged = host.logPane.size();
    // No path stands for a cancelled dialog: false is returned, but nothing is logged.
    EXPECT_FALSE(SaveSnapshot(state, host, std::nullopt)) << "the dialog was cancelled";
    EXPECT_EQ(host.logPane.size(), logged);
    EXPECT_EQ(state.JobRunning.load(), 0);

    state.JobRunning = 1;
    EXPECT_FALSE(SaveSnapshot(state, host, dir / "s.TARNBOXSNAP"));
    EXPECT_EQ(host.messageBoxes.back(), "Please stop the running process to continue the process.");
    state.JobRunning = 0;

    EXPECT_FALSE(SaveSnapshot(state, host, dir / "no-such-folder" / "s.TARNBOXSNAP"));
    EXPECT_EQ(host.logPane.back().rfind("The snapshot was not saved: cannot create a file in ", 0),
              0u)
        << host.logPane.back();

    // A save that fails half-way leaves the earlier snapshot of that name as it was.
    const auto snap = dir.Write("kept.TARNBOXSNAP", "earlier");
    // The hook is shared by the whole process, so it has to be taken out again right after the
    // save, before other tests write files. ENOSPC makes the write fail as it would on a full
    // disk.
    SetWriteFaultForTesting([](const std::filesystem::path&, std::uint64_t) { return ENOSPC; });
    EXPECT_FALSE(SaveSnapshot(state, host, snap));
    SetWriteFaultForTesting({});
    EXPECT_EQ(ReadFileBytes(snap), "earlier");
    EXPECT_EQ(host.logPane.back(), "The snapshot was not saved: cannot write " + snap.string() +
                                       ": No space left on device");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              3)
        << "no temporary file is left behind (temp, a.mbox, kept and nothing else)";
}

}  // namespace
}  // namespace tarnwick
