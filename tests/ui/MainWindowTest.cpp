// The main window driven through its widgets with real mailbox files: open, list, preview,
// save, the refusals while a job runs, Stop, and the close sequence.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>

#include "core/AppText.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CFileView.h"
#include "ui/CMyCaptionBar.h"
#include "ui/COutputWnd.h"
#include "ui/CSelectFilesDlg.h"
#include "ui/CVeltraneToolsTopListCtrl.h"
#include "ui/Pickers.h"
#include "ui/Ribbon.h"

namespace tarnwick::testing {
namespace {

using ui::CMainFrame;

// Returns a copy of the pane's text in row order, so the positions found with indexOf can be
// compared to prove which line came first. Later log output does not change a list already taken.
QStringList LogLines(CMainFrame& frame) {
    QStringList lines;
    QListWidget& log = frame.Output().LogList();
    for (int i = 0; i < log.count(); ++i) {
        lines << log.item(i)->text();
    }
    return lines;
}

// A job counts as over when the frame's flag is cleared and its worker has stopped as well; one
// without the other keeps the waits going.
bool Idle(CMainFrame& frame) {
    return frame.State().JobRunning == 0 && !frame.WorkerRunning();
}

// The point a user clicks on the label of `item`, just right of its check box and icon.
QPoint LabelPoint(ui::CFileTreeCtrl& tree, QTreeWidgetItem* item) {
    // CheckBoxRect is used in viewport coordinates, the same ones the click is sent in. A point 40
    // pixels right of the box lands on the label, which lists the mailbox, whereas a hit on the
    // box itself toggles the check.
    const QRect box = tree.CheckBoxRect(item);
    return QPoint(box.right() + 40, box.center().y());
}

void ClickLabel(ui::CFileTreeCtrl& tree, TreeItem item) {
    QTreeWidgetItem* view = tree.ViewItem(item);
    // A failed ASSERT returns from this helper alone: the calling test records the failure but
    // carries on with its next line.
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, LabelPoint(tree, view));
}

void ClickCheckBox(ui::CFileTreeCtrl& tree, TreeItem item) {
    QTreeWidgetItem* view = tree.ViewItem(item);
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.CheckBoxRect(view).center());
}

void ClickRow(ui::CVeltraneToolsTopListCtrl& list, int row) {
    // Column 4 is the Subject column. The cell's rectangle is in viewport coordinates, so the
    // click has to go to the viewport and not to the list widget around it.
    const QRect cell = list.visualRect(list.model()->index(row, 4));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
}

// Opens `path` through the Open command's dialog, as a user adds a file and presses OK.
void OpenThroughDialog(CMainFrame& frame, ModalDriver& driver, const std::filesystem::path& path) {
    // The picker and the dialog handler must be in place before command 313 is clicked, since the
    // click brings up the dialog that uses them. The picker stays installed after this function
    // returns, so it holds its own copy of `path`.
    ui::CurrentPickers().openFiles = [path](QWidget*, const QString&) {
        return QStringList{QString::fromStdString(path.string())};
    };
    driver.HandleNextDialog([](QDialog& dialog) {
        ClickChild(dialog, "1033");
        auto& files = static_cast<ui::CSelectFilesDlg&>(dialog);
        // Adding the file can still be in progress after the first click, so OK is pressed once
        // the dialog is no longer busy.
        ASSERT_TRUE(WaitUntil([&] { return !files.Busy(); }));
        ClickChild(dialog, "3");
    });
    ClickChild(frame.RibbonBar(), "313");
    // Two tree items are the source file and the one mailbox below it, so this helper suits files
    // that yield a single mailbox. The count also keeps an idle window with an unfilled tree from
    // ending the wait.
    ASSERT_TRUE(WaitUntil([&] { return Idle(frame) && frame.Tree().GetCount() == 2; }));
}

// Asks the page for its text until it holds `expected` (the page may still be rendering).
bool PageTextContains(QWebEngineView& view, const QString& expected) {
    // Answers may come after this function has returned: they write to a shared string.
    auto text = std::make_shared<QString>();
    // toPlainText answers through a callback, so a poll normally tests the text delivered for an
    // earlier one. The request is repeated because an early answer may describe a page that is not
    // rendered yet.
    const bool found = WaitUntil(
        [&] {
            view.page()->toPlainText([text](const QString& plain) { *text = plain; });
            return text->contains(expected);
        },
        10000);
    if (!found) {
        ADD_FAILURE() << "page text: " << text->toStdString();
    }
    return found;
}

// Takes the first child of the first source, so the tree must already be filled by a finished
// scan.
TreeItem MailboxItem(CMainFrame& frame) {
    return frame.Tree().GetChildItem(frame.Tree().GetRootItem());
}

TEST(MainWindowTest, OpensListsPreviewsAndSavesTheSampleThroughTheWindow) {
    WindowFixture fixture;
    ModalDriver driver;
    CMainFrame& frame = *fixture.frame;
    EXPECT_EQ(frame.windowTitle(), QString(kApplicationTitle));
    EXPECT_EQ(frame.CaptionBar().Text(), "Select Mbox file to continue the conversion process.");
    EXPECT_FALSE(frame.ProgressBar().isVisible());

    OpenThroughDialog(frame, driver, SampleMailbox());
    TreePort& tree = frame.Tree();
    const TreeItem source = tree.GetRootItem();
    EXPECT_EQ(tree.GetItemText(source), SampleMailbox().string());
    // The label is the mailbox name followed by its message count; the same 3 returns in the log
    // line, in the list's row count and in the number of saved files.
    EXPECT_EQ(tree.GetItemText(MailboxItem(frame)), "Inbox.mbox(3)");
    EXPECT_TRUE(tree.GetCheck(source));
    EXPECT_TRUE(LogLines(frame).contains("Total number of emails found: (3)"));
    EXPECT_TRUE(driver.TakeBoxes().contains(
        "Scanning process completed for selected file, click on folder to see recovered email "
        "items."));

    auto& files = static_cast<ui::CFileView&>(frame.FileView()).Tree();
    ClickLabel(files, MailboxItem(frame));
    ASSERT_TRUE(WaitUntil([&] { return Idle(frame) && frame.MessageList().RowCount() == 3; }));
    auto& list = frame.View().List();
    const auto& rows = list.Model().Rows();
    EXPECT_EQ(rows[0].subject, "Minutes of Monday's meeting");
    // The first subject has a plain apostrophe and this one U+2019, so this row shows whether text
    // beyond ASCII survives on its way to the list.
    EXPECT_EQ(rows[1].subject, "Re: Minutes of Monday\u2019s meeting");
    EXPECT_NE(rows[1].from.find("bob@example.org"), std::string::npos);
    EXPECT_FALSE(rows[0].hasAttachments);
    EXPECT_TRUE(rows[1].hasAttachments);
    EXPECT_EQ(
        ShownToolTip(list.model()->data(list.model()->index(1, 4), Qt::ToolTipRole).toString()),
        QString::fromUtf8("Re: Minutes of Monday\u2019s meeting"));

    // A spy records just the signals emitted after its creation, so it has to exist before the
    // click that starts the preview.
    QSignalSpy shown(&frame.Output().Viewer().Browser(), &ui::CVeltraneToolsWebBrowser::PageShown);
    ClickRow(list, 1);
    // The header fields and attachments are checked as soon as the job ends; the page itself loads
    // on its own time and gets a separate wait below.
    ASSERT_TRUE(WaitUntil([&] { return Idle(frame); }));
    ui::CVeltraneStaticViewer& viewer = frame.Output().Viewer();
    EXPECT_EQ(viewer.Subject(), QString::fromUtf8("Re: Minutes of Monday\u2019s meeting"));
    EXPECT_TRUE(viewer.From().contains("bob@example.org"));
    EXPECT_TRUE(viewer.To().contains("alice@example.org"));
    EXPECT_EQ(viewer.LayoutMode(), 0);
    ASSERT_EQ(viewer.AttachmentStrip().count(), 1);
    EXPECT_EQ(viewer.AttachmentStrip().item(0)->text(), "agenda.txt");
    EXPECT_FALSE(viewer.AttachmentStrip().item(0)->icon().isNull());
    EXPECT_EQ(frame.Output().Tabs().currentIndex(), 1);
    // The blank page comes first, the message's page last; either may be the one shown when a
    // load ends, so the wait is for the message's page.
    ASSERT_TRUE(WaitUntil([&] {
        // The empty check comes first because last() needs an element. The signal's first argument
        // tells whether the load succeeded.
        return !shown.isEmpty() && shown.last().at(0).toBool() &&
               viewer.Browser().url().toLocalFile().endsWith(".mht");
    })) << viewer.Browser().url().toString().toStdString();
    EXPECT_TRUE(PageTextContains(viewer.Browser(), "The agenda is attached."));

    const std::filesystem::path destination = fixture.dir / "out";
    std::filesystem::create_directories(destination);
    driver.HandleNextDialog([&](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("1051");
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QString::fromStdString(destination.string()));
        ClickChild(dialog, "1");
    });
    // Drops the boxes collected so far, so that the single box awaited below can only come from
    // the save.
    driver.TakeBoxes();
    ClickChild(frame.RibbonBar(), "315");
    // The condition reads Boxes() and not TakeBoxes(), because it runs repeatedly and taking would
    // empty the list before the check that follows.
    ASSERT_TRUE(WaitUntil([&] { return Idle(frame) && driver.Boxes().size() == 1; }));
    EXPECT_EQ(driver.Boxes().front(),
              QString::fromStdString("Log file path is : " + frame.LogFilePath().string()));
    // Messages are saved in a folder named after the mailbox and numbered from 1, while list rows
    // count from 0: row 1, the reply with the attachment, becomes 2.eml.
    for (const char* name : {"1.eml", "2.eml", "3.eml"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(destination / "Inbox.mbox" / name)) << name;
    }
    const std::string second = ReadFileBytes(destination / "Inbox.mbox" / "2.eml");
    EXPECT_NE(second.find("Message-ID: <minutes-2@example.org>"), std::string::npos);
    EXPECT_NE(second.find("filename=\"agenda.txt\""), std::string::npos);
}

TEST(MainWindowTest, CommandsAreRefusedWhileAListFillRunsAndStopEndsIt) {
    WindowFixture fixture;
    ModalDriver driver;
    CMainFrame& frame = *fixture.frame;
    // The mailbox must be large enough for the list fill to outlast all the clicks below. If the
    // fill ended early, commands would be carried out instead of refused.
    constexpr int kMessages = 30000;
    const auto big = WriteGeneratedMailbox(fixture.dir, "Big.mbox", kMessages);
    frame.OpenFiles({big});
    ASSERT_TRUE(WaitUntil([&] { return Idle(frame) && frame.Tree().GetCount() == 2; }, 60000));
    QToolButton* stop = frame.RibbonBar().Button(ui::kStopCommand);
    // The button's state follows the end of the job with some delay, so it is waited for and not
    // tested at once.
    EXPECT_TRUE(WaitUntil([&] { return !stop->isEnabled(); }));
    driver.TakeBoxes();

    auto& tree = frame.FileView().Tree();
    ClickLabel(tree, MailboxItem(frame));
    // The flag is expected directly after the click, with no wait. The refusals below mean nothing
    // without a running job, hence the ASSERT.
    ASSERT_EQ(frame.State().JobRunning, 1);
    const QString busy = "Please stop the running process to continue the process.";
    // Taking the boxes empties the list, so each command has to produce exactly one refusal of its
    // own. 313 and 315 are the open and save commands used in the first test.
    for (const char* command : {"313", "315", "317", "318", "319", "320"}) {
        ClickChild(frame.RibbonBar(), command);
        EXPECT_EQ(driver.TakeBoxes(), QStringList{busy}) << command;
    }
    // The refusal comes before a command opens its dialog; a dialog closed again afterwards would
    // still be counted here.
    EXPECT_EQ(driver.DialogsSeen(), 0);
    ClickLabel(tree, tree.GetRootItem());
    EXPECT_EQ(driver.TakeBoxes(), QStringList{busy});
    EXPECT_EQ(tree.GetSelectedItem(), tree.GetRootItem());  // the clicked item stays selected
    frame.close();
    EXPECT_EQ(driver.TakeBoxes(),
              QStringList{"Please stop the running process to close the application."});
    EXPECT_FALSE(fixture.terminated);

    ASSERT_TRUE(WaitUntil([&] { return stop->isEnabled(); }));
    // The answer is prepared first because click() does not return until the question has been
    // dealt with; the box is therefore already recorded on the next line.
    driver.AnswerNextQuestion(QMessageBox::Yes);
    stop->click();
    EXPECT_EQ(driver.TakeBoxes(), QStringList{"Are you sure to stop the running process?"});
    ASSERT_TRUE(WaitUntil([&] { return Idle(frame); }));
    const std::size_t rows = frame.MessageList().RowCount();
    // A stopped fill keeps the rows it has already delivered: more than none, fewer than the 30000
    // in the mailbox.
    EXPECT_GT(rows, 0u);
    EXPECT_LT(rows, static_cast<std::size_t>(kMessages));
    EXPECT_TRUE(WaitUntil([&] { return !stop->isEnabled(); }));
}

TEST(MainWindowTest, TreeCheckBoxesToggleWithoutListingAndLabelsList) {
    WindowFixture fixture;
    ModalDriver driver;
    CMainFrame& frame = *fixture.frame;
    frame.OpenFiles({SampleMailbox()});
    ASSERT_TRUE(WaitUntil([&] { return Idle(frame) && frame.Tree().GetCount() == 2; }));
    auto& tree = frame.FileView().Tree();
    const TreeItem source = tree.GetRootItem();
    const TreeItem mailbox = MailboxItem(frame);

    // Boxes are checked after a scan, so this first click clears the mailbox. The click on the
    // source then checks both, and the space key clears the mailbox again.
    ClickCheckBox(tree, mailbox);
    EXPECT_FALSE(tree.GetCheck(mailbox));
    EXPECT_FALSE(tree.GetCheck(source));  // its only descendant is unchecked
    EXPECT_EQ(tree.ViewItem(source)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(frame.State().JobRunning, 0);  // a click on the box lists nothing
    EXPECT_EQ(frame.MessageList().RowCount(), 0u);

    ClickCheckBox(tree, source);
    EXPECT_TRUE(tree.GetCheck(mailbox));
    EXPECT_EQ(tree.ViewItem(mailbox)->checkState(0), Qt::Checked);

    // The key press needs the focus in the tree and acts on the selected item, so both are set
    // before it.
    tree.setFocus();
    tree.SelectItem(mailbox);
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_FALSE(tree.GetCheck(mailbox));

    // The mailbox is unchecked at this point and is still listed: the check has no say in what a
    // label click shows.
    ClickLabel(tree, mailbox);
    ASSERT_TRUE(WaitUntil([&] { return Idle(frame) && frame.MessageList().RowCount() == 3; }));
    // The already selected item lists again.
    ClickLabel(tree, mailbox);
    // The list already holds 3 rows from the first click, so the row count cannot prove a second
    // listing; the job flag right after the click does.
    EXPECT_EQ(frame.State().JobRunning, 1);
    ASSERT_TRUE(WaitUntil([&] { return Idle(frame) && frame.MessageList().RowCount() == 3; }));
    EXPECT_TRUE(driver.TakeBoxes().filter("stop the running").isEmpty());
}

TEST(MainWindowTest, MessageListColumnsAndClicksBelowTheLastRow) {
    WindowFixture fixture;
    ModalDriver driver;
    CMainFrame& frame = *fixture.frame;
    auto& list = frame.View().List();
    QHeaderView* header = list.horizontalHeader();
    const QStringList titles{"", "", "To", "From", "Subject", "Arrival Date/Time"};
    const int widths[] = {24, 24, 300, 300, 300, 200};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(list.model()->headerData(c, Qt::Horizontal).toString(), titles[c]) << c;
        EXPECT_EQ(header->sectionSize(c), widths[c]) << c;
        // The two untitled columns and To keep their width; From, Subject and the date can be
        // resized by the user.
        EXPECT_EQ(header->sectionResizeMode(c),
                  c < 3 ? QHeaderView::Fixed : QHeaderView::Interactive)
            << c;
    }
    frame.OpenFiles({SampleMailbox()});
    ASSERT_TRUE(WaitUntil([&] { return Idle(frame) && frame.Tree().GetCount() == 2; }));
    ClickLabel(frame.FileView().Tree(), MailboxItem(frame));
    ASSERT_TRUE(WaitUntil([&] { return Idle(frame) && frame.MessageList().RowCount() == 3; }));
    const QRect last = list.visualRect(list.model()->index(2, 4));
    // Row 2 is the last of three. Going 60 pixels down from its centre leaves the row as long as
    // rows are less than 120 pixels high.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, last.center() + QPoint(0, 60));
    EXPECT_EQ(frame.State().JobRunning, 0);
    EXPECT_TRUE(frame.Output().Viewer().Subject().isEmpty());
}

// After a scan the log pane gets what each mailbox holds, read in the background; the activity
// log file keeps only the steps of the scan.
TEST(MainWindowTest, ScanIsFollowedByTheReportInTheLogPane) {
    WindowFixture fixture;
    ModalDriver driver;
    CMainFrame& frame = *fixture.frame;
    const std::filesystem::path mailbox =
        fixture.dir.Write("Report.mbox",
                          "From a@example.com Thu Mar  4 05:06:07 2021\n"
                          "From: Ann <ann@example.com>\nSubject: dated\n"
                          "Date: Thu, 04 Mar 2021 06:06:07 +0100\n\nplain\n\n"
                          "From a@example.com Tue Jun  1 10:00:00 2021\n"
                          "From: Ann <ann@example.com>\nSubject: undated, with a file\n"
                          "Received: by b; Tue, 01 Jun 2021 10:00:00 +0000\nMIME-Version: 1.0\n"
                          "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
                          "--b\nContent-Type: text/plain\n\nsee the file\n"
                          "--b\nContent-Type: application/octet-stream; name=\"hello.bin\"\n"
                          "Content-Transfer-Encoding: base64\n\naGVsbG8gd29ybGQ=\n--b--\n");
    frame.OpenFiles({mailbox});
    // The report is read after the scan, so its own closing line is the sign that it is complete.
    ASSERT_TRUE(WaitUntil([&] { return LogLines(frame).contains("Pre-flight report completed."); }))
        << LogLines(frame).join("\n").toStdString();
    const QStringList lines = LogLines(frame);
    const qsizetype scanned = lines.indexOf(
        "Scanning process completed for selected file, click on folder to see recovered email "
        "items.");
    const qsizetype heading = lines.indexOf(
        "Pre-flight report of 1 mailbox (read in the background; you can go on working):");
    // indexOf gives -1 for a missing line. With `scanned` at 0 or more, the next check proves both
    // that the heading exists and that it follows the scan.
    ASSERT_GE(scanned, 0);
    ASSERT_GT(heading, scanned);
    // Ten lines from the heading on: the heading itself, the path, seven figures and the closing
    // line, with nothing after them.
    ASSERT_EQ(lines.size(), heading + 10) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[heading + 1], QString::fromStdString(mailbox.string()));
    EXPECT_EQ(lines[heading + 2], "  messages: 2");
    // The first message's 06:06:07 +0100 is 05:06:07 in UTC. The second has no Date header, yet
    // its time still sets the end of the range.
    EXPECT_EQ(lines[heading + 3], "  dates: 2021-03-04 05:06:07 UTC to 2021-06-01 10:00:00 UTC");
    EXPECT_EQ(lines[heading + 4], "  without Date: 1");
    EXPECT_TRUE(lines[heading + 5].startsWith("  total size: "))
        << lines[heading + 5].toStdString();
    // The size is that of the decoded content: 16 base64 characters make 12 bytes, less one for
    // the single padding sign.
    EXPECT_EQ(lines[heading + 6], "  attachments: 1, 11 bytes");
    EXPECT_TRUE(lines[heading + 7].startsWith("  largest message: number 2, "))
        << lines[heading + 7].toStdString();
    EXPECT_TRUE(lines[heading + 8].startsWith("  estimated PST size: about "))
        << lines[heading + 8].toStdString();

    // A new scan drops the report of the mailboxes it replaces: one report, of the new ones.
    frame.OpenFiles({SampleMailbox()});
    ASSERT_TRUE(
        WaitUntil([&] { return LogLines(frame).contains("Pre-flight report completed."); }));
    const QStringList again = LogLines(frame);
    // Had the first report stayed in the pane, the wait above could have ended on its closing
    // line. A count of one and the absence of the old path rule that out.
    EXPECT_EQ(again.count("Pre-flight report completed."), 1);
    EXPECT_TRUE(again.contains(QString::fromStdString(SampleMailbox().string())));
    EXPECT_FALSE(again.contains(QString::fromStdString(mailbox.string())));
    EXPECT_TRUE(again.contains("  messages: 3"));

    const std::string bytes = ReadFileBytes(frame.LogFilePath());
    // The file holds two bytes per character, so the length passed is half the byte count.
    const QString file = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size() / 2));
    EXPECT_FALSE(file.contains("Pre-flight report")) << file.toStdString();
}

TEST(MainWindowTest, CloseSequenceKeepsEverythingOnNoAndRemovesTheWorkFolderOnYes) {
    WindowFixture fixture;
    ModalDriver driver;
    CMainFrame& frame = *fixture.frame;
    frame.OpenFiles({SampleMailbox()});
    ASSERT_TRUE(WaitUntil([&] { return Idle(frame) && frame.Tree().GetCount() == 2; }));
    const std::filesystem::path work = fixture.dir / "VeltraneTarnboxCon";
    ASSERT_TRUE(std::filesystem::is_directory(work));
    // A file two folders deep shows that removal has to go through the whole folder tree, and
    // gives the declined close something to preserve.
    fixture.dir.Write("VeltraneTarnboxCon/nested/deeper/left.tmp", "x");
    driver.TakeBoxes();

    ASSERT_TRUE(std::filesystem::exists(work / "nested" / "deeper" / "left.tmp"));
    driver.AnswerNextQuestion(QMessageBox::No);
    frame.close();
    EXPECT_EQ(driver.TakeBoxes(), QStringList{"Do you want to close the application?"});
    EXPECT_FALSE(fixture.terminated);
    // Declining must leave the work folder, the tree and the mailbox records as they were, so that
    // the user can go on working.
    EXPECT_TRUE(std::filesystem::exists(work / "nested" / "deeper" / "left.tmp"));
    EXPECT_EQ(frame.Tree().GetCount(), 2u);
    EXPECT_EQ(frame.State().MailboxRecords.size(), 1u);

    driver.AnswerNextQuestion(QMessageBox::Yes);
    frame.close();
    // The fixture records the termination and its code instead of ending the process, which is why
    // the frame can still be examined after closing.
    EXPECT_TRUE(fixture.terminated);
    EXPECT_EQ(fixture.terminatedWith, -1);
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_TRUE(frame.State().MailboxRecords.empty());
    const QStringList boxes = driver.TakeBoxes();
    // The first box is the closing question, the second names the log file. The size is asserted
    // because boxes[1] is read next.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1],
              QString::fromStdString("Log file path is : " + frame.LogFilePath().string()));
    // The log file on the "desktop" ends with the closing line (UTF-16LE, CR LF).
    EXPECT_EQ(frame.LogFilePath().parent_path(), fixture.logFolder);
    const std::string bytes = ReadFileBytes(frame.LogFilePath());
    ASSERT_GE(bytes.size(), 2u);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size() / 2));
    // The closing line follows the scan's lines directly, so the declined close left no entry in
    // the log.
    EXPECT_TRUE(
        text.endsWith("Total number of emails found: (3)\r\n"
                      "Scanning process completed for selected file, click on folder to "
                      "see recovered email items.\r\nApplication has been closed.\r\n"))
        << text.right(200).toStdString();
}

}  // namespace
}  // namespace tarnwick::testing
