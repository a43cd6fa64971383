/*
 * Checks the EML save from single functions up to whole runs. Tables of strings first cover the
 * bytes of one message and the date it is judged by; the tests on EmlFixture then scan real
 * mailboxes in a temporary folder and save them. Scan fills the shared state and has to come
 * before Save, which works from it, while the recording host keeps the lines shown to the user.
 * Between the two calls, or from the host's onSend hook in the middle of a save, the tests change
 * the mailbox, the destination or the outcome of a write.
 */
#include "output/EmlWriter.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "base/AtomicFile.h"
#include "content/MessageDate.h"
#include "core/ScanJob.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::ReadFileBytes;
using testing::RecordingHost;
using testing::TempDir;

TEST(EmlBytes, SeparatorsLineEndsAndContentType) {
    struct Case {
        const char* name;
        // The message as cut from its mailbox: it may begin with the line break at which it was
        // split from the one before, and that break is not part of the saved bytes.
        std::string raw;
        // Decides how much is rewritten. An IMM message keeps a leading From line and its content
        // type; an MBOX message loses the From line and may have its content type replaced by
        // HTML.
        bool isImm;
        std::string eml;
    };
    const std::vector<Case> cases = {
        {"first message: its From line goes", "From a@b Mon\r\nSubject: x\r\n\r\nbody\r\n", false,
         "Subject: x\r\n\r\nbody\r\n"},
        {"LF split point and From line go", "\nFrom a\r\nSubject: x\r\n\r\nb\r\n", false,
         "Subject: x\r\n\r\nb\r\n"},
        {"LF-only message gets CR LF", "\nFrom a\nSubject: x\n\nb\n", false,
         "Subject: x\r\n\r\nb\r\n"},
        {"CR-only message gets CR LF", "\rFrom a\rSubject: x\r\rb\r", false,
         "Subject: x\r\n\r\nb\r\n"},
        {"CR LF split point of an IMM message", "\r\nTo: a\r\nMIME-Version: 1.0\r\n\r\nb", true,
         "To: a\r\nMIME-Version: 1.0\r\n\r\nb"},
        {"IMM keeps a From line and its content type", "From x\r\nContent-Type: image/png\r\n\r\nb",
         true, "From x\r\nContent-Type: image/png\r\n\r\nb"},
        {"MBOX without a text type is declared HTML",
         "From x\r\nSubject: s\r\nContent-Type: text/enriched\r\n\r\nb", false,
         "Subject: s\r\nContent-Type: text/html; charset=\"ISO-8859-1\"\r\n\r\nb"},
        {"MBOX whose only part is an attachment keeps its structure",
         "From x\r\nSubject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: application/pdf\r\n\r\nP\r\n--b--\r\n",
         false,
         "Subject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: application/pdf\r\n\r\nP\r\n--b--\r\n"},
        {"a From header field is not a separator line", "From: a@b\nSubject: s\n\nb", false,
         "From: a@b\r\nSubject: s\r\n\r\nb"},
        {"empty message", "", false, ""},
        {"message that is only a From line", "\nFrom a", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EmlBytesOf(c.raw, c.isImm), c.eml) << c.name;
    }
}

TEST(MessageDate, ParsesTheDateField) {
    EXPECT_EQ(MessageDate("Subject: a\r\nDate: Thu, 01 Jan 2015 00:00:10 +0000\r\n\r\nb"),
              std::optional<std::time_t>(1420070410));
    // 01:00:10 at +0100 is 00:00:10 in UTC, the same second as above, so this also shows that the
    // zone is subtracted and that the continuation line is read.
    EXPECT_EQ(MessageDate("DATE: Thu, 01 Jan 2015\r\n 01:00:10 +0100\r\n\r\n"),
              std::optional<std::time_t>(1420070410))
        << "any case, folded";
    // The header ends at the first empty line, and the search for the field has to end there too.
    EXPECT_FALSE(MessageDate("Subject: a\r\n\r\nDate: Thu, 01 Jan 2015 00:00:10 +0000\r\n"))
        << "a Date line in the body is not the header field";
    EXPECT_FALSE(MessageDate("Subject: a\r\n\r\n"));
}

// The moment a date range judges a message by; the expected seconds are from `date -u -d`.
TEST(SentOrReceivedDate, DateFieldElseNewestReceived) {
    struct Case {
        const char* name;
        // Written without the empty line that ends a header; the loop below adds it.
        const char* header;
        std::optional<std::time_t> expected;
    };
    const Case cases[] = {
        {"the Date field wins over Received",
         "Received: from a by b; Mon, 01 Jun 2020 10:00:00 +0000\r\n"
         "Date: Thu, 01 Jan 2015 00:00:10 +0000\r\n",
         1420070410},
        {"the newest Received, wherever it stands",
         "Received: from a by b; Sun, 31 May 2020 10:00:00 +0000\r\n"
         "Received: from c by d;\r\n Mon, 01 Jun 2020 10:00:00 +0000\r\n"
         "Received: from e by f; Sat, 30 May 2020 10:00:00 +0000\r\n",
         1591005600},
        {"a Date that does not parse falls back to Received",
         "Date: someday\r\nReceived: by b; Mon, 01 Jun 2020 10:00:00 +0000\r\n", 1591005600},
        {"a Received without a time stamp is passed over",
         "Received: from a by b\r\nReceived: by c; Sun, 31 May 2020 10:00:00 +0000\r\n",
         1590919200},
        {"neither", "Subject: x\r\nReceived: from a by b\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        // Each header gets an empty line and a body with a Received line from 2037. That is later
        // than the header dates, so a search running on into the body would return it wherever the
        // newest Received is wanted.
        const std::string message =
            std::string(c.header) + "\r\nReceived: by z; Mon, 01 Jun 2037 10:00:00 +0000\r\n";
        EXPECT_EQ(SentOrReceivedDate(message), c.expected)
            << c.name << " (a Received line in the body does not count)";
    }
}

struct EmlFixture : ::testing::Test {
    EmlFixture() : host(state) {
        std::filesystem::create_directory(dir / "temp");
        // This folder has to exist beforehand: the save creates a mailbox's folder inside the
        // destination but not a missing destination, as the test with the folder "gone" shows.
        std::filesystem::create_directory(dir / "out");
        state.ChosenTempPath = dir / "temp";
        options.destinationFolder = (dir / "out").string() + "/";
    }

    void Scan(const std::vector<std::filesystem::path>& files) {
        // A failed ASSERT leaves this method and not the test that called it. A missing file among
        // readable ones does not make the scan fail; the test with missing.mbox relies on that.
        ASSERT_TRUE(ScanFiles(state, host, files));
        // Drops the lines of the scan, so that tests can compare the whole pane with what the save
        // wrote.
        host.logPane.clear();
    }

    EmlSaveSummary Save() {
        // Set anew for each run, because a test may have cleared it from the onSend hook to stop
        // the save before.
        state.JobRunning = 1;
        EmlSaveSummary summary = SaveAsEml(state, host, options);
        state.JobRunning = 0;
        return summary;
    }

    std::filesystem::path Out(const std::string& name) const { return dir / "out" / name; }

    // Members are built in this order and destroyed in reverse. The host is constructed from the
    // state and so has to follow it, and the folder outlives both.
    TempDir dir;
    ConverterState state;
    RecordingHost host;
    SaveOptions options;
};

// Counted from one From line to the next, the messages take 61, 23 and 25 bytes, 109 in all. The
// line feed before a From line counts as the split point of the message that follows, so the first
// two are saved without a final line break and the third keeps its own.
const std::string kThree =
    "From a\nDate: Thu, 01 Jan 2015 00:00:10 +0000\nSubject: one\n\nx\n"
    "From b\nSubject: two\n\ny\n"
    "From c\nSubject: three\n\nz\n";

TEST_F(EmlFixture, AMailboxRewrittenDuringTheSaveLosesNoMessageToAnother) {
    // Same size, message 1 one byte longer and message 2 one shorter: the second message's
    // table entry now points into the middle of a line; the third still fits.
    const std::string moved =
        "From a\nDate: Thu, 01 Jan 2015 00:00:10 +0000\nSubject: one\n\nxx\n"
        "From b\nSubject: tw\n\ny\n"
        "From c\nSubject: three\n\nz\n";
    // Byte 60 held the line feed before "From b" and now holds the second x, while byte 83, the
    // line feed before "From c", is where it was. The equal size matters: a shorter file would be
    // found by its length, which is another case further down.
    ASSERT_EQ(moved.size(), kThree.size());
    const auto inbox = dir.Write("Inbox.mbox", kThree);
    Scan({inbox});
    bool rewritten = false;
    host.onSend = [&](const testing::SentMessage& sent) {
        // Acts on the first "Saving: " line alone, so the mailbox changes once, after the save has
        // begun.
        if (!rewritten && sent.text.starts_with("Saving: ")) {
            rewritten = true;
            // Opening for reading as well as writing keeps the old content and overwrites it in
            // place. With output alone the file would first be cut to nothing, and the save could
            // meet an empty mailbox.
            std::ofstream(inbox, std::ios::binary | std::ios::in | std::ios::out) << moved;
        }
    };
    const EmlSaveSummary summary = Save();
    EXPECT_FALSE(summary.Complete());
    EXPECT_EQ(summary.messagesSaved, 2u);
    EXPECT_EQ(summary.messagesNotSaved, 1u);
    EXPECT_FALSE(std::filesystem::exists(Out("Inbox.mbox/2.eml")));
    bool logged = false;
    for (const std::string& line : host.loggedLines) {
        logged |= line.find("2.eml") != std::string::npos &&
                  line.find("the mailbox changed since it was scanned") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST_F(EmlFixture, ThreeMessagesAndAnEmptyMailbox) {
    const auto inbox = dir.Write("Inbox.mbox", kThree);
    const auto empty = dir.Write("empty.mbox", "");
    Scan({inbox, empty});
    const EmlSaveSummary summary = Save();
    EXPECT_TRUE(summary.Complete());
    EXPECT_EQ(summary.messagesSaved, 3u);

    const std::string folder = Out("Inbox.mbox/").string();
    // The whole pane is compared, order included: one opening line for the run, then a first and a
    // last line for each mailbox, even for the empty one, which gets a folder too.
    EXPECT_EQ(host.logPane, (std::vector<std::string>{
                                "Saving process started.",
                                inbox.string() + " file selected for saving email items.",
                                "Saving: " + folder + "1.eml", "Saving: " + folder + "2.eml",
                                "Saving: " + folder + "3.eml",
                                "Saving process completed, destination folder path is: " + folder,
                                empty.string() + " file selected for saving email items.",
                                "Saving process completed, destination folder path is: " +
                                    Out("empty.mbox/").string()}));
    EXPECT_EQ(ReadFileBytes(folder + "1.eml"),
              "Date: Thu, 01 Jan 2015 00:00:10 +0000\r\nSubject: one\r\n\r\nx");
    // The last message has no split point after it, so its final line break stays, unlike that of
    // the first message above.
    EXPECT_EQ(ReadFileBytes(folder + "3.eml"), "Subject: three\r\n\r\nz\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(Out("empty.mbox")));
    EXPECT_EQ(std::filesystem::last_write_time(folder + "1.eml"),
              std::filesystem::file_time_type::clock::from_sys(
                  std::chrono::system_clock::from_time_t(1420070410)))
        << "the file keeps the message's date";
    EXPECT_EQ(host.progressHigh, 0) << "the last range was that of the empty mailbox";
    EXPECT_EQ(state.CurrentMailboxPath, empty) << "the current fields hold the last mailbox";
}

TEST_F(EmlFixture, OnlyCheckedMailboxesOnceEachAndFailedOpensPassedOver) {
    const auto a = dir.Write("a.mbox", "From a\n\nx\n");
    const auto b = dir.Write("b.mbox", "From b\n\ny\n");
    const auto c = dir.Write("c.mbox", "From c\n\nz\n");
    Scan({a, dir / "missing.mbox", b, c});
    // Unchecking b's mailbox item leaves its source-file item unchecked too.
    MailboxTree& tree = host.tree;
    // Top-level items stand for the source files and carry the path as their text; the mailbox
    // hangs below as a child, and it is the child that gets unchecked. The loop counts on the scan
    // having added an item for b.
    TreeItem bSource = tree.GetRootItem();
    while (tree.GetItemText(bSource) != b.string())
        bSource = tree.GetNextSiblingItem(bSource);
    tree.SetCheck(tree.GetChildItem(bSource), false);

    Save();
    std::vector<std::string> selected;
    for (const std::string& line : host.logPane) {
        if (line.find(" file selected for saving email items.") != std::string::npos) {
            // Takes the path up to the first blank, which works as long as the temporary folder
            // has no blank in its name.
            selected.push_back(line.substr(0, line.find(' ')));
        }
    }
    EXPECT_EQ(selected, (std::vector<std::string>{a.string(), c.string()}));
    EXPECT_TRUE(std::filesystem::exists(Out("a.mbox/1.eml")));
    EXPECT_FALSE(std::filesystem::exists(Out("b.mbox")));
    // The message has no header fields. Without its From line, the empty line that ends the header
    // comes first, followed by the body.
    EXPECT_EQ(ReadFileBytes(Out("c.mbox/1.eml")), "\r\nz\r\n");
}

TEST_F(EmlFixture, StopDuringTheSecondOfThreeMailboxes) {
    const auto a = dir.Write("a.mbox", kThree);
    const auto b = dir.Write("b.mbox", kThree);
    const auto c = dir.Write("c.mbox", kThree);
    Scan({a, b, c});
    // Clears the flag while the second message is being announced. That message is still written,
    // as the checks below show, so a stop takes effect between messages and leaves no half file.
    host.onSend = [&](const testing::SentMessage& sent) {
        if (sent.text == "Saving: " + Out("b.mbox/2.eml").string())
            state.JobRunning = 0;
    };
    const EmlSaveSummary summary = Save();
    EXPECT_TRUE(summary.stopped);
    EXPECT_FALSE(summary.Complete());
    EXPECT_TRUE(std::filesystem::exists(Out("b.mbox/2.eml")));
    EXPECT_FALSE(std::filesystem::exists(Out("b.mbox/3.eml")));
    EXPECT_FALSE(std::filesystem::exists(Out("c.mbox"))) << "the third mailbox is untouched";
    // A stopped mailbox still gets its closing line, after the one that names the messages left
    // out. Here just the third is missing, hence "3 to 3".
    const std::vector<std::string> tail(host.logPane.end() - 2, host.logPane.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Saving was stopped: messages 3 to 3 of this mailbox were not saved.",
                        "Saving process completed, destination folder path is: " +
                            Out("b.mbox/").string()}));
}

TEST_F(EmlFixture, MailboxTruncatedOrDeletedAfterTheScan) {
    const auto shrinking = dir.Write("shrinking.mbox", kThree);
    const auto deleted = dir.Write("deleted.mbox", kThree);
    Scan({shrinking, deleted});
    // Cuts the file from 109 to 99 bytes. The first two messages end before byte 84 and stay
    // whole; the third loses its end.
    std::filesystem::resize_file(shrinking, kThree.size() - 10);
    std::filesystem::remove(deleted);  // the open reader still holds the data

    const EmlSaveSummary summary = Save();
    // Two messages from the shortened mailbox and all three from the deleted one.
    EXPECT_EQ(summary.messagesSaved, 5u);
    EXPECT_EQ(summary.messagesNotSaved, 1u);
    EXPECT_FALSE(std::filesystem::exists(Out("shrinking.mbox/3.eml")));
    const std::string line = "Could not save " + Out("shrinking.mbox/3.eml").string() +
                             ": message 3 ends at byte " + std::to_string(kThree.size()) +
                             " but the mailbox file now has only " +
                             std::to_string(kThree.size() - 10) + " bytes";
    EXPECT_NE(std::find(host.logPane.begin(), host.logPane.end(), line), host.logPane.end());
    EXPECT_EQ(ReadFileBytes(Out("deleted.mbox/3.eml")), "Subject: three\r\n\r\nz\r\n");
}

TEST_F(EmlFixture, FullDiskKeepsEarlierFilesWholeAndTheNextRunWorks) {
    const auto inbox = dir.Write("Inbox.mbox", kThree);
    Scan({inbox});
    options.keepFolderHierarchy = true;  // both runs write into the same folder
    // Dropping the leading slash lets the full path be put below the destination:
    // /tmp/t/Inbox.mbox gives out/tmp/t/Inbox.mbox/. The empty name passed to Out leaves a slash
    // at the end.
    const std::string folder =
        Out("").string() + inbox.string().substr(1) + "/";  // destination + path below root
    std::filesystem::create_directories(folder);
    testing::WriteFileBytes(folder + "2.eml", "an earlier save");

    // The disk fills up after the first message: the write of every later one fails.
    SetWriteFaultForTesting([&](const std::filesystem::path& target, std::uint64_t) {
        // Zero lets the write go ahead; an errno value makes it fail with that error, here the "No
        // space left on device" of the line checked below. The target is the final name of the
        // file.
        return target.filename() == "1.eml" ? 0 : ENOSPC;
    });
    EmlSaveSummary summary = Save();
    // The hook is not tied to this fixture. Left in place, it would make the second save below
    // fail as well, and saves in later tests.
    SetWriteFaultForTesting({});
    EXPECT_EQ(summary.messagesSaved, 1u);
    EXPECT_EQ(summary.messagesNotSaved, 2u);
    EXPECT_EQ(ReadFileBytes(folder + "2.eml"), "an earlier save") << "not replaced by half a file";
    EXPECT_FALSE(std::filesystem::exists(folder + "3.eml"));
    // The two entries are the new 1.eml and the earlier 2.eml.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              2)
        << "no temporary file is left behind";
    EXPECT_NE(std::find(host.logPane.begin(), host.logPane.end(),
                        "Could not save " + folder + "3.eml: cannot write " + folder +
                            "3.eml: No space left on device"),
              host.logPane.end());

    summary = Save();
    EXPECT_TRUE(summary.Complete());
    EXPECT_EQ(ReadFileBytes(folder + "2.eml"), "Subject: two\r\n\r\ny");
}

// Whether `folder` holds nothing at all.
bool IsEmptyFolder(const std::filesystem::path& folder) {
    return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

TEST_F(EmlFixture, HierarchyRefusesALinkAlreadyInTheDestination) {
    const auto inbox = dir.Write("Inbox.mbox", kThree);
    Scan({inbox});
    options.keepFolderHierarchy = true;
    // The first folder of the hierarchy (the mailbox's top folder) is a link to elsewhere.
    const std::string top = inbox.string().substr(1, inbox.string().find('/', 1) - 1);
    std::filesystem::create_directory(dir / "elsewhere");
    // For a mailbox at /tmp/t/Inbox.mbox the top folder is tmp, so out/tmp leads to "elsewhere"
    // before the save starts. Going through it would put the messages outside the destination.
    std::filesystem::create_directory_symlink(dir / "elsewhere", Out(top));
    const EmlSaveSummary summary = Save();
    // The refusal comes before any message is written and counts against the mailbox as a whole.
    EXPECT_EQ(summary.mailboxesNotSaved, 1u);
    EXPECT_EQ(summary.messagesSaved, 0u);
    EXPECT_TRUE(IsEmptyFolder(dir / "elsewhere"));
    EXPECT_NE(host.logPane.back().find(Out(top).string() + ": it is a symbolic link"),
              std::string::npos)
        << host.logPane.back();
}

TEST_F(EmlFixture, AnOutputFolderSwappedForALinkMidRunKeepsTheRestInside) {
    const auto inbox = dir.Write("Inbox.mbox", kThree);
    Scan({inbox});
    std::filesystem::create_directory(dir / "elsewhere");
    bool swapped = false;
    host.onSend = [&](const testing::SentMessage& sent) {
        // Once is enough: on a second call the old name would belong to the link, and the rename
        // would move that instead of the folder.
        if (!swapped && sent.text.starts_with("Saving: ")) {
            swapped = true;
            // The test passes if the save holds on to the folder itself and does not look up its
            // path again for each file. Writes then follow the folder to "moved", and the link
            // that took over the name receives nothing.
            std::filesystem::rename(Out("Inbox.mbox"), Out("moved"));
            std::filesystem::create_directory_symlink(dir / "elsewhere", Out("Inbox.mbox"));
        }
    };
    const EmlSaveSummary summary = Save();
    EXPECT_TRUE(summary.Complete());
    EXPECT_TRUE(IsEmptyFolder(dir / "elsewhere"));
    for (const char* name : {"1.eml", "2.eml", "3.eml"}) {
        EXPECT_TRUE(std::filesystem::exists(Out("moved") / name)) << name;
    }
}

TEST_F(EmlFixture, HierarchyRerunSaysWhichFilesItReplacedAndWhichItLeft) {
    const auto inbox = dir.Write("Inbox.mbox", kThree);
    Scan({inbox});
    options.keepFolderHierarchy = true;
    const std::string folder = Out("").string() + inbox.string().substr(1) + "/";
    std::filesystem::create_directories(folder);
    // The mailbox has three messages, so 2.eml is replaced while 5.eml and 12.eml are left over.
    // They are reported by number, 5 before 12, where sorting by text would turn them round.
    // notes.txt is not a message file and is in neither list.
    for (const char* name : {"2.eml", "5.eml", "12.eml", "notes.txt"}) {
        testing::WriteFileBytes(folder + name, "an earlier save");
    }
    ASSERT_TRUE(Save().Complete());
    const auto logged = [&](const std::string& line) {
        return std::find(host.logPane.begin(), host.logPane.end(), line) != host.logPane.end();
    };
    EXPECT_TRUE(logged("The folder " + folder + " already held files; 1 were replaced: 2.eml."));
    EXPECT_TRUE(logged("The folder " + folder +
                       " still holds 2 files of an earlier run that this mailbox did not "
                       "replace: 5.eml, 12.eml."));

    // A folder of its own says nothing of the kind.
    host.logPane.clear();
    options.keepFolderHierarchy = false;
    ASSERT_TRUE(Save().Complete());
    for (const std::string& line : host.logPane) {
        EXPECT_EQ(line.find("already held files"), std::string::npos) << line;
    }
}

TEST_F(EmlFixture, HierarchyRerunRemovesTheUnfinishedFilesOfAKilledRun) {
    const auto inbox = dir.Write("Inbox.mbox", kThree);
    Scan({inbox});
    options.keepFolderHierarchy = true;
    const std::string folder = Out("").string() + inbox.string().substr(1) + "/";
    std::filesystem::create_directories(folder);
    const pid_t child = ::fork();
    // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
    // output buffers it inherited from the test program.
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);  // a process number that has ended
    // A leftover goes when its name has the full temporary form and the process in it has ended.
    // 9.eml shows that this does not depend on the mailbox having such a message, the parent
    // process is still running, and the last name lacks the leading dot.
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {TemporaryNameFor("2.eml", child, 0), true},
        {TemporaryNameFor("9.eml", child, 3), true},
        {TemporaryNameFor("2.eml", ::getppid(), 0), false},  // that run may still be writing
        {".2.eml.tarnwick-Ab3xYz", false},                   // cannot say whose it is
        {"2.eml.tarnwick-" + std::to_string(child) + "-0", false},
    };
    for (const auto& c : cases) {
        testing::WriteFileBytes(folder + c.name, "half a message");
        // Makes sure each file was there before the save, since a name that could not be created
        // would later look like one that was removed.
        ASSERT_TRUE(std::filesystem::exists(folder + c.name)) << c.name;
    }
    ASSERT_TRUE(Save().Complete());
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder + c.name), !c.removed) << c.name;
}

TEST_F(EmlFixture, UnwritableDestinationIsLoggedWithItsReason) {
    const auto inbox = dir.Write("Inbox.mbox", kThree);
    Scan({inbox});
    options.destinationFolder = (dir / "gone").string() + "/";
    const EmlSaveSummary summary = Save();
    EXPECT_EQ(summary.mailboxesNotSaved, 1u);
    // The reason names the mailbox's folder inside the destination, because creating that is the
    // step that fails when its parent is missing.
    EXPECT_EQ(host.logPane.back(), "Could not save " + inbox.string() +
                                       ": cannot create the folder " + (dir / "gone").string() +
                                       "/Inbox.mbox: No such file or directory; its messages are "
                                       "not saved.");
}

TEST_F(EmlFixture, ReadOnlyDestinationIsLoggedWithItsReason) {
    Scan({dir.Write("Inbox.mbox", kThree)});
    // Replaces the whole mode. Without the write bit no entry can be created in the folder, while
    // the execute bit still lets paths through it be looked up.
    std::filesystem::permissions(
        dir / "out", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root writes into read-only folders; save as an unprivileged user instead (the mailbox is
    // already open, which is all the save needs of it).
    const bool root = ::geteuid() == 0;
    if (root) {
        // Changes the effective user alone; the real user stays root, which is what allows the way
        // back below.
        ASSERT_EQ(::seteuid(65534), 0);
    }
    const EmlSaveSummary summary = Save();
    if (root) {
        // Has to come before the checks, or a failure there or a later test would go on as the
        // unprivileged user.
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_EQ(summary.mailboxesNotSaved, 1u);
    EXPECT_NE(host.logPane.back().find("Permission denied"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
