/*
 * Runs whole scans over real files in a temporary folder and reads the results back from two
 * places: the records in the shared state, and the tree, log, captions and message boxes that the
 * recording host collected. The scan has finished when Open returns, so tests can look at both at
 * once. To act in the middle of a scan, a test hooks onSend and waits for a certain progress
 * position. The job flag in the state links the tests for opening and stopping: a running job
 * refuses a new one, and a scan has to give the flag back on success, cancel and refusal alike.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "core/ScanJob.h"
#include "core/WorkFolder.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::RecordingHost;
using testing::TempDir;

// The same text ends the log and fills the closing message box, so both are compared with this one
// constant.
constexpr const char* kCompleted =
    "Scanning process completed for selected file, click on folder to see recovered email items.";

struct ScanFixture : ::testing::Test {
    ScanFixture() : host(state) {
        // The scan places its working folder below this path, which is why the path is set and the
        // folder created before any test opens a file.
        state.ChosenTempPath = dir / "temp";
        std::filesystem::create_directory(dir / "temp");
    }

    // The Open command with `files` chosen in the dialog, then the scan worker.
    bool Open(const std::vector<std::filesystem::path>& files) {
        // The result tells whether the scan ran, not whether each file could be read: a missing
        // file still gives true, a refused working folder gives false.
        return ScanFiles(state, host, files);
    }

    // The order of these members matters. They are built from top to bottom and host is given
    // state, so state has to come first; on the way out the folder goes last.
    TempDir dir;
    ConverterState state;
    RecordingHost host;
};

TEST_F(ScanFixture, EachFileGetsItemsRecordAndLogLines) {
    // Three lines starting with "From " make three messages. The empty file makes none, but it can
    // be read, so it still gets a mailbox item with the count 0.
    const auto inbox = dir.Write("Inbox.mbox", "From a\nx\nFrom b\ny\nFrom c\nz\n");
    const auto empty = dir.Write("empty.mbox", "");
    ASSERT_TRUE(Open({inbox, empty}));

    ASSERT_EQ(state.MailboxRecords.size(), 2u);
    EXPECT_EQ(state.MailboxCounter, 2u);
    // A flag left at 1 would make the next Open command refuse to run.
    EXPECT_EQ(state.JobRunning.load(), 0);
    EXPECT_TRUE(state.SelectedFiles.empty());

    MailboxTree& tree = host.tree;
    const TreeItem first = tree.GetRootItem();
    EXPECT_EQ(tree.GetItemText(first), inbox.string());
    EXPECT_EQ(tree.GetItemImage(first), 1);
    // Item data is the number of the record counted from 1, and a source and its mailbox carry the
    // same number: 1 and 1 for the first file, 2 for the second.
    EXPECT_EQ(tree.GetItemData(first), 1u);
    const TreeItem firstMailbox = tree.GetChildItem(first);
    EXPECT_EQ(tree.GetItemText(firstMailbox), "Inbox.mbox(3)");
    EXPECT_EQ(tree.GetItemImage(firstMailbox), 0);
    EXPECT_EQ(tree.GetItemData(firstMailbox), 1u);
    EXPECT_TRUE(tree.IsExpanded(first));
    const TreeItem second = tree.GetNextSiblingItem(first);
    EXPECT_EQ(tree.GetItemText(tree.GetChildItem(second)), "empty.mbox(0)");
    EXPECT_EQ(tree.GetItemData(second), 2u);
    EXPECT_EQ(tree.GetCheckedCount(), 4u);

    const std::vector<std::string> expectedTail = {
        "Processing File: " + inbox.string(), "Total number of emails found: (3)",
        "Processing File: " + empty.string(), "Total number of emails found: (0)", kCompleted};
    // Two heading lines and the five above make 7. ASSERT is needed because the next lines index
    // into the log.
    ASSERT_EQ(host.logPane.size(), 2 + expectedTail.size());
    // Searching backwards from position 0 can only match at the start, so this checks the
    // beginning of the line and leaves the rest of it open.
    EXPECT_EQ(host.logPane[0].rfind("VeltraneTools MBOX to PST Conversion process starts.  ", 0),
              0u);
    EXPECT_EQ(host.logPane[1], " File is selected for conversion....")
        << "the first scan has no previous mailbox path";
    EXPECT_EQ(std::vector<std::string>(host.logPane.begin() + 2, host.logPane.end()), expectedTail);
    EXPECT_EQ(host.captions, std::vector<std::string>{""});
    EXPECT_EQ(host.messageBoxes, std::vector<std::string>{kCompleted});
    EXPECT_FALSE(host.progressVisible);
}

TEST_F(ScanFixture, UnreadableFilesKeepTheirRecordWithoutMailboxItem) {
    const auto good = dir.Write("good.mbox", "From a\nx\n");
    const auto folder = dir / "a-folder.mbox";
    std::filesystem::create_directory(folder);
    // The two bad entries come after a good one, and the scan must get through all three and still
    // report that it ran.
    ASSERT_TRUE(Open({good, dir / "missing.mbox", folder}));

    ASSERT_EQ(state.MailboxRecords.size(), 3u);
    EXPECT_EQ(state.MailboxCounter, 3u);
    // A record keeps its mailbox object even when nothing could be read; the empty offset table is
    // what marks it.
    EXPECT_TRUE(state.MailboxRecords[1].mailbox->offsets.empty());
    EXPECT_TRUE(state.MailboxRecords[2].mailbox->offsets.empty());
    const TreeItem missingItem = host.tree.GetNextSiblingItem(host.tree.GetRootItem());
    EXPECT_EQ(host.tree.GetChildItem(missingItem), kNoTreeItem);
    // Three sources and a single mailbox, that of the readable file.
    EXPECT_EQ(host.tree.GetCount(), 4u);
    EXPECT_EQ(host.logPane[4],
              "Cannot open " + (dir / "missing.mbox").string() + ": No such file or directory");
    EXPECT_EQ(host.logPane[5], "Cannot open " + folder.string() +
                                   ": a folder, not a mailbox file (name the mailbox files in it)");
}

TEST_F(ScanFixture, ImmRuleOnlyForLowerCaseExtension) {
    // No line here starts with "From ", so the number of messages shows which rule was used: 2
    // under the imm rule, 1 when read as MBOX.
    const std::string imm = "x\nMIME-Version: 1.0\n\nb\nTo: a\nMIME-Version: 1.0\n\nc\n";
    std::filesystem::create_directory(dir / "Attachments");
    const auto lower = dir.Write("box.imm", imm);
    const auto upper = dir.Write("box.IMM", imm);
    ASSERT_TRUE(Open({lower, upper}));
    EXPECT_TRUE(state.MailboxRecords[0].isImm);
    EXPECT_TRUE(state.MailboxRecords[0].hasAttachmentsFolder);
    // The expected path ends in a separator, and path comparison takes that into account, so
    // "Attachments" without it would not be equal.
    EXPECT_EQ(state.MailboxRecords[0].mailbox->ImmAttachmentFolder, dir / "Attachments/");
    EXPECT_EQ(state.MailboxRecords[0].mailbox->MessageCount(), 2u);
    EXPECT_FALSE(state.MailboxRecords[1].isImm);
    EXPECT_EQ(state.MailboxRecords[1].mailbox->MessageCount(), 1u) << "scanned as MBOX";
}

TEST_F(ScanFixture, CancelLeavesThePreviousScanAndANewScanReplacesIt) {
    const auto first = dir.Write("first.mbox", "From a\nx\n");
    ASSERT_TRUE(Open({first}));
    const std::size_t itemsBefore = host.tree.GetCount();

    // A dialog that returns false stands for Cancel. The tree and records must stay as they were,
    // and the job flag must be back at 0.
    EXPECT_FALSE(OpenCommand(state, host, [] { return false; }));
    EXPECT_EQ(state.JobRunning.load(), 0);
    EXPECT_EQ(host.tree.GetCount(), itemsBefore);
    EXPECT_EQ(state.MailboxRecords.size(), 1u);

    // A leftover row, put there only to see that the new scan empties the list.
    host.list.rows.push_back({});
    const auto second = dir.Write("second.mbox", "From a\nx\n");
    ASSERT_TRUE(Open({second}));
    EXPECT_TRUE(host.list.rows.empty());
    EXPECT_EQ(state.MailboxRecords.size(), 1u);
    EXPECT_EQ(state.MailboxRecords[0].path, second);
    EXPECT_EQ(host.tree.GetCount(), 2u);
    // Index 1 is a heading again, so the log starts afresh with each scan. The path in this line,
    // and in the caption, is that of the previous scan's mailbox, not of the file just opened.
    EXPECT_EQ(host.logPane[1], first.string() + " File is selected for conversion....");
    EXPECT_EQ(host.captions.back(), first.string());
}

TEST_F(ScanFixture, RefusedWhileAJobRuns) {
    state.JobRunning = 1;
    bool dialogShown = false;
    // The assignment also yields true, so if the dialog were shown, the lambda would both record
    // it and accept it.
    EXPECT_FALSE(OpenCommand(state, host, [&] { return dialogShown = true; }));
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(host.messageBoxes,
              std::vector<std::string>{"Please stop the running process to continue the process."});
}

TEST_F(ScanFixture, StopDuringAFileSkipsTheRest) {
    std::string big;
    for (int k = 0; k < 5000; ++k) {
        big += "From x\nline\n";
    }
    const auto a = dir.Write("a.mbox", big);
    const auto b = dir.Write("b.mbox", "From a\nx\n");
    // The hook runs inside the scan's own Send, so the stop arrives while a.mbox is being read. No
    // answer is queued in the host, and its question is then answered with Yes.
    host.onSend = [&](const testing::SentMessage& m) {
        if (m.message == WindowMessage::UM_PROGRESS_POS && m.wParam == 500) {
            StopCommand(state, host);
        }
    };
    ASSERT_TRUE(Open({a, b}));
    ASSERT_EQ(state.MailboxRecords.size(), 1u);
    const std::uint64_t found = state.MailboxRecords[0].mailbox->MessageCount();
    // Only the bounds are checked, as the exact number depends on how far the scan is when it
    // notices the stop. What was found by then is kept and shown in the label, while b.mbox gets
    // no record at all.
    EXPECT_GT(found, 0u);
    EXPECT_LT(found, 5000u);
    EXPECT_EQ(host.tree.GetItemText(host.tree.GetChildItem(host.tree.GetRootItem())),
              "a.mbox(" + std::to_string(found) + ")");
    EXPECT_EQ(host.logPane.back(), kCompleted);
}

TEST_F(ScanFixture, AFileThatShrinksWhileScannedKeepsWhatWasRead) {
    // Each round adds 12 bytes, 2400000 in all. Cutting the file at 1500000 falls exactly between
    // two messages and leaves 1500000 / 12 = 125000 of them.
    std::string bytes;
    for (int k = 0; k < 200000; ++k) {
        bytes += "From x\nline\n";
    }
    // Shrinks while the first block is being looked at, to a length past that block.
    const auto file = dir.Write("shrinking.mbox", bytes);
    host.onSend = [&](const testing::SentMessage& m) {
        if (m.message == WindowMessage::UM_PROGRESS_POS && m.wParam == 100) {
            std::filesystem::resize_file(file, 1500000);
        }
    };
    ASSERT_TRUE(Open({file}));
    const MailboxFile& mailbox = *state.MailboxRecords[0].mailbox;
    EXPECT_EQ(mailbox.offsets.back(), 1500000u) << "the table ends where the data ended";
    EXPECT_EQ(mailbox.MessageCount(), 125000u);
    // Reading the last message proves that its end offset lies within the shortened file.
    EXPECT_TRUE(mailbox.ReadMessageBytes(mailbox.MessageCount() - 1));
    EXPECT_NE(std::find_if(host.logPane.begin(), host.logPane.end(),
                           [](const std::string& line) {
                               return line.find("became shorter while it was scanned") !=
                                      std::string::npos;
                           }),
              host.logPane.end());
}

TEST_F(ScanFixture, UnsafeWorkingFolderIsRefusedWithAReason) {
    const auto victim = dir / "victim";
    std::filesystem::create_directory(victim);
    dir.Write("victim/precious.txt", "keep me");
    // The link stands where the scan wants its working folder. Emptying that folder through the
    // link would delete precious.txt, so the scan has to refuse before it touches anything.
    std::filesystem::create_directory_symlink(victim, dir / "temp" / kWorkFolderName);
    const auto mailbox = dir.Write("m.mbox", "From a\n");
    EXPECT_FALSE(Open({mailbox}));
    EXPECT_EQ(state.JobRunning.load(), 0);
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_NE(host.messageBoxes[0].find("is not a folder of its own"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(victim / "precious.txt"));
}

TEST(FileNameOf, TakesTheTextAfterTheLastSeparator) {
    EXPECT_EQ(FileNameOf("/home/u/Mail/Inbox.mbox"), "Inbox.mbox");
    // Without a separator the result is empty, not the whole text, and the label below shrinks to
    // the bare count. Callers therefore pass full paths.
    EXPECT_EQ(FileNameOf("Inbox.mbox"), "");
    EXPECT_EQ(FileNameOf("/folder/"), "");
    EXPECT_EQ(MailboxLabel("Inbox.mbox", 3), "(3)");
    EXPECT_EQ(MailboxLabel("/x/empty.mbox", 0), "empty.mbox(0)");
    EXPECT_EQ(ImmAttachmentFolderFor("box.imm"), std::filesystem::path("/Attachments/"));
}

}  // namespace
}  // namespace tarnwick
