// The list fill and the preview, driven through the host as the main window drives them.

#include <gtest/gtest.h>

#include "base/Unicode.h"
#include "content/ListFill.h"
#include "content/PreviewJob.h"
#include "core/ScanJob.h"
#include "core/WorkFolder.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/support/IconvText.h"
#include "tests/support/RecordingHost.h"

namespace tarnwick {
namespace {

using testing::RecordingHost;
using testing::TempDir;

// Runs the jobs in the order the window would: Scan fills the tree, ClickMailbox picks a tree item
// and fills the list, ClickRow picks a row and previews it. Each step works on what the one before
// left in state and host, so a test has to scan before it clicks a mailbox and fill the list
// before it clicks a row.
struct JobsFixture : ::testing::Test {
    JobsFixture() : host(state) {
        // The temp path points inside the test's own folder, so work files of one test cannot mix
        // with those of another, and WorkFiles can count them exactly.
        state.ChosenTempPath = dir / "temp";
        std::filesystem::create_directory(state.ChosenTempPath);
    }

    void Scan(const std::vector<std::filesystem::path>& files) {
        // A failed ASSERT returns from this helper only; the calling test goes on. The same holds
        // for the click helpers below, and it is why they all return void.
        ASSERT_TRUE(ScanFiles(state, host, files));
    }

    // Clicks the mailbox item of source file `n` (0-based) and runs the list fill.
    void ClickMailbox(int n) {
        // Source files are siblings at the top level and the mailbox item is a child of its
        // source. With n = 1 the loop steps once, to the second source, and the first child of
        // that source is chosen.
        TreeItem source = host.tree.GetRootItem();
        for (int i = 0; i < n; ++i) {
            source = host.tree.GetNextSiblingItem(source);
        }
        ASSERT_TRUE(TreeItemChosen(state, host, host.tree.GetChildItem(source)));
        ListFill(state, host);
    }

    void ClickRow(std::size_t row) {
        // The row has to be accepted before the preview runs: MessageChosen returns false while
        // JobRunning is set, and the assertion then leaves before PreviewJob.
        ASSERT_TRUE(MessageChosen(state, host, row));
        PreviewJob(state, host);
    }

    // The result is dereferenced without a check, so a work folder must be obtainable below
    // ChosenTempPath.
    std::filesystem::path WorkFolder() const { return *TempWorkFolder(state.ChosenTempPath); }

    std::vector<std::filesystem::path> WorkFiles() const {
        std::vector<std::filesystem::path> files;
        // Directory order is unspecified. Callers therefore compare the result with a single path
        // or look only at its size.
        for (const auto& entry : std::filesystem::directory_iterator(WorkFolder())) {
            files.push_back(entry.path());
        }
        return files;
    }

    // Members are built in declaration order and destroyed in reverse. The folder comes first so
    // that it outlives the others, and state precedes host because host is constructed from it.
    TempDir dir;
    ConverterState state;
    RecordingHost host;
};

TEST_F(JobsFixture, ListFillOfAnLfMailbox) {
    const auto mbox = dir / "Inbox.mbox";
    std::filesystem::copy_file(testing::ContentFixture("lf-only.mbox"), mbox);
    Scan({mbox});
    // Drops what the scan recorded, so the exact comparisons below see the output of the list fill
    // alone. The log is not cleared, which is why only its last three lines are compared.
    host.captions.clear();
    host.messageBoxes.clear();
    ClickMailbox(0);

    ASSERT_EQ(host.list.rows.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        // Row r carries r as its item data, so the three rows hold 0, 1 and 2.
        EXPECT_EQ(host.list.rows[r].itemData, static_cast<std::int64_t>(r));
        EXPECT_EQ(host.list.rows[r].fileName, "Inbox.mbox");
    }
    EXPECT_EQ(host.list.rows[0].from, "Alice <alice@example.org>");
    EXPECT_EQ(host.list.rows[0].date, "Tue, 14 May 2024 09:41:07 +0200");
    EXPECT_FALSE(host.list.rows[0].hasAttachments);
    EXPECT_EQ(host.list.rows[1].subject, "Re: First \xE2\x9C\x93");
    EXPECT_TRUE(host.list.rows[1].hasAttachments);
    // The concatenation is empty only if both fields are, so one check covers To and From.
    EXPECT_EQ(host.list.rows[2].to + host.list.rows[2].from, "");
    EXPECT_EQ(host.list.rows[2].subject, "Third, without To and From");

    // For three messages the caption shows the bare name, then the position out of the total for
    // 0, 1 and 2, and finally the total alone.
    EXPECT_EQ(host.captions,
              (std::vector<std::string>{"Inbox.mbox", "Inbox.mbox [0 / 3]", "Inbox.mbox [1 / 3]",
                                        "Inbox.mbox [2 / 3]", "Inbox.mbox [3]"}));
    EXPECT_EQ(host.messageBoxes,
              (std::vector<std::string>{"Click on emails items to see preview."}));
    const std::vector<std::string> tail(host.loggedLines.end() - 3, host.loggedLines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Please wait while Inbox.mbox folder is scanning....",
                                              "Displaying email items.",
                                              "Click on emails items to see preview."}));
    // The list ends scrolled to its last row, index 2 of three.
    EXPECT_EQ(host.list.visibleRow, 2u);
    EXPECT_EQ(state.JobRunning.load(), 0);
    EXPECT_EQ(state.CurrentMailboxPath, mbox);
}

TEST_F(JobsFixture, CrLfMailboxListsEveryMessage) {
    // Messages after the first start with the LF of the CR LF in front of their "From " line.
    Scan({dir.Write("crlf.mbox",
                    "From a\r\nSubject: one\r\n\r\nbody\r\nFrom b\r\n"
                    "Subject: two\r\nTo: x@y\r\n\r\nbody\r\n")});
    ClickMailbox(0);
    ASSERT_EQ(host.list.rows.size(), 2u);
    EXPECT_EQ(host.list.rows[0].subject, "one");
    EXPECT_EQ(host.list.rows[1].subject, "two");
    // To follows Subject in the second message, so a correct value shows that header parsing gets
    // past the leading LF.
    EXPECT_EQ(host.list.rows[1].to, "x@y");
}

TEST_F(JobsFixture, SourceItemClickAndBusyStateLeaveTheListAlone) {
    const auto mbox = dir.Write("a.mbox", "From x\nSubject: one\n\nbody\n");
    Scan({mbox});
    ClickMailbox(0);
    ASSERT_EQ(host.list.rows.size(), 1u);

    // Choosing a source item is accepted, yet the fill that follows neither clears nor adds rows.
    // JobRunning must still return to 0, or later clicks would be refused.
    ASSERT_TRUE(TreeItemChosen(state, host, host.tree.GetRootItem()));
    ListFill(state, host);
    EXPECT_EQ(host.list.rows.size(), 1u) << "a source-file item lists nothing";
    EXPECT_EQ(state.JobRunning.load(), 0);

    // Sets the flag by hand to act as a running job. Both kinds of click must then be refused, and
    // the tree click also tells the user why.
    state.JobRunning = 1;
    host.messageBoxes.clear();
    EXPECT_FALSE(TreeItemChosen(state, host, host.tree.GetChildItem(host.tree.GetRootItem())));
    EXPECT_EQ(
        host.messageBoxes,
        (std::vector<std::string>{"Please stop the running process to continue the process."}));
    EXPECT_FALSE(MessageChosen(state, host, 0));
}

TEST_F(JobsFixture, StopEndsTheLoopAndKeepsRows) {
    std::string mbox;
    for (int i = 0; i < 5; ++i) {
        mbox += "From x\nSubject: m" + std::to_string(i) + "\n\nbody\n";
    }
    Scan({dir.Write("five.mbox", mbox)});
    // The hook is called during the fill, when progress position 2 is sent. Clearing JobRunning
    // there is the stop request, and the loop must notice it before it adds a third of the five
    // rows.
    host.onSend = [&](const testing::SentMessage& sent) {
        if (sent.message == WindowMessage::UM_PROGRESS_POS && sent.wParam == 2) {
            state.JobRunning = 0;
        }
    };
    ClickMailbox(0);
    EXPECT_EQ(host.list.rows.size(), 2u);
}

TEST_F(JobsFixture, ImmMailboxUsesFallbacksAndReferences) {
    // Two reference forms are covered: one with dashes after the marker and one without. The
    // second path climbs out of its folder, and only the file of the first is created below.
    const std::string imm =
        "MIME-Version: 1.0\r\nSubject:Hello\r\n\r\nSee file\r\n"
        "[%ImFilePath%]--0001\\report.pdf\r\n[%ImFilePath%]0001\\..\\..\\secret.txt\r\n";
    const auto path = dir.Write("mail/Inbox.imm", imm);
    dir.Write("mail/Attachments/0001/report.pdf", "%PDF-1.4");
    Scan({path});
    ClickMailbox(0);
    ASSERT_EQ(host.list.rows.size(), 1u);
    EXPECT_TRUE(host.list.rows[0].hasAttachments);
    // The references found while listing must not pile up in the mailbox: the list is empty after
    // the fill and again after the preview.
    EXPECT_TRUE(state.CurrentMailbox->ImmAttachmentRefs.empty());

    ClickRow(0);
    // The shown name is the last component of the reference, so 0001\..\..\secret.txt appears as
    // secret.txt.
    EXPECT_EQ(host.viewer.attachments, (std::vector<std::string>{"report.pdf", "secret.txt"}))
        << "names are shown; only reading a file is refused";
    EXPECT_TRUE(state.CurrentMailbox->ImmAttachmentRefs.empty());
}

TEST_F(JobsFixture, ImmSubjectFallbackKeepsTheCr) {
    // The parser finds no header in front of the Subject line, so the raw search supplies it.
    const auto path = dir.Write("Box.imm", "not a header line\r\nSubject:Hello\r\n\r\nbody\r\n");
    Scan({path});
    ClickMailbox(0);
    ASSERT_EQ(host.list.rows.size(), 1u);
    // The raw value runs up to the LF, so the CR in front of it stays in the subject.
    EXPECT_EQ(host.list.rows[0].subject, "Hello\r");
}

TEST_F(JobsFixture, PreviewWritesOnePageWithHeadersAndAttachments) {
    const auto mbox = dir / "Inbox.mbox";
    std::filesystem::copy_file(testing::ContentFixture("lf-only.mbox"), mbox);
    Scan({mbox});
    ClickMailbox(0);
    host.previewPages.clear();

    ClickRow(1);
    EXPECT_EQ(host.viewer.subject, "Re: First \xE2\x9C\x93");
    EXPECT_EQ(host.viewer.from, "Bob <bob@example.net>");
    EXPECT_EQ(host.viewer.to, "Alice <alice@example.org>");
    EXPECT_EQ(host.viewer.date, "Tue, 14 May 2024 10:00:00 +0200");
    EXPECT_EQ(host.viewer.attachments, (std::vector<std::string>{"notes.pdf"}));
    ASSERT_EQ(host.previewPages.size(), 2u) << "blank page, then the message";
    EXPECT_EQ(host.previewPages[0].extension(), ".html");
    EXPECT_EQ(host.previewPages[1].extension(), ".mht");
    EXPECT_EQ(WorkFiles(), (std::vector<std::filesystem::path>{host.previewPages[1]}))
        << "the blank page was cleared away, only this preview's page is left";
    const std::string page = testing::ReadFileBytes(host.previewPages[1]);
    EXPECT_NE(page.find("Content-Type: multipart/related; type=\"text/html\""), std::string::npos);
    EXPECT_EQ(state.JobRunning.load(), 0);

    // Copies the path, because the next click adds to previewPages and could invalidate a
    // reference into it.
    const auto first = host.previewPages[1];
    ClickRow(2);
    EXPECT_FALSE(std::filesystem::exists(first)) << "each preview clears the previous one";
    // The third message has no attachments, so the names shown for the second must be cleared, not
    // left standing.
    EXPECT_TRUE(host.viewer.attachments.empty());
    EXPECT_EQ(WorkFiles().size(), 1u);
}

TEST_F(JobsFixture, BlankPreviewPageIsUtf16WithByteOrderMark) {
    const auto page = MakeBlankPreviewPage(state);
    ASSERT_FALSE(page.empty());
    const std::string expected =
        "\xFF\xFE" +
        testing::Utf16LeByIconv("<html><head><title></title></head><body></body></html>");
    EXPECT_EQ(testing::ReadFileBytes(page), expected);
    // The markup has 54 characters at two bytes each, plus two bytes for the byte order mark: 108
    // + 2 = 110.
    EXPECT_EQ(expected.size(), 110u);
    EXPECT_EQ(page.parent_path(), WorkFolder().parent_path());
}

}  // namespace
}  // namespace tarnwick
