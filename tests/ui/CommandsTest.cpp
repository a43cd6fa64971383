// The commands reached from the keyboard, Help and About.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "core/AppText.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CFileView.h"
#include "ui/COutputWnd.h"
#include "ui/CVeltraneToolsTopListCtrl.h"
#include "ui/Pickers.h"
#include "ui/Ribbon.h"

namespace tarnwick::testing {
namespace {

// Receives what the Help command asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    // Qt calls this slot by its name, given as "Open" to setUrlHandler, so renaming it breaks the
    // Help test without a compile error.
    void Open(const QUrl& url) { opened << url; }
};

// The command ids double as object names, which is how findChild reaches each button; the id also
// tells apart the two buttons captioned "Save".
TEST(CommandsTest, RibbonButtonsCarryTheirIdsCaptionsAndTooltips) {
    WindowFixture fixture;
    struct Expected {
        const char* id;
        const char* caption;
        const char* tooltip;
    };
    const Expected buttons[] = {
        {"313", "Open", "Open Mbox file"},      {"314", "Stop", "Stop running process"},
        {"315", "Save", "Save recovered data"}, {"317", "Load", "Load Snapshot"},
        {"318", "Save", "Save Snapshot"},       {"319", "Help", "Help for Tarnwick"},
        {"320", "About", "About Tarnwick"},
    };
    for (const Expected& b : buttons) {
        auto* button = fixture.frame->RibbonBar().findChild<QToolButton*>(b.id);
        // Stops the test here because the next lines use the pointer; the id is printed to show
        // which row failed.
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->text(), b.caption) << b.id;
        EXPECT_EQ(button->toolTip(), b.tooltip) << b.id;
        EXPECT_FALSE(button->icon().isNull()) << b.id;
    }
    // No job runs in a new window, so Stop has to start out disabled.
    EXPECT_FALSE(fixture.frame->RibbonBar().Button(314)->isEnabled());
    auto* title = fixture.frame->findChild<QLabel*>("121");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), kApplicationTitle);
}

// Goes through Ctrl+O, Ctrl+S and Escape in one window: first with nothing loaded, then with a
// loaded but idle mailbox, and last with a job running.
TEST(CommandsTest, KeysOpenSaveAndStop) {
    WindowFixture fixture;
    ModalDriver driver;
    ui::CMainFrame& frame = *fixture.frame;
    // Shortcuts belong to the active window; the offscreen platform activates none by itself,
    // nor again after a dialog has closed.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QApplication::setActiveWindow(&frame);
        // A failed assertion here leaves only the lambda, so the key is not sent but the test goes
        // on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, key, modifiers);
    };
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(driver.DialogsSeen(), 1);  // the file dialog opened (and was cancelled)
    EXPECT_EQ(frame.State().JobRunning, 0);
    // Nothing is loaded yet, so saving ends in a box that asks for a mailbox instead of the save
    // dialog.
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(driver.TakeBoxes(), QStringList{"Please select Mbox file to save data."});

    // Large enough for the list fill below to be still running when Escape arrives.
    const auto big = WriteGeneratedMailbox(fixture.dir, "Big.mbox", 30000);
    frame.OpenFiles({big});
    ASSERT_TRUE(
        WaitUntil([&] { return frame.State().JobRunning == 0 && !frame.WorkerRunning(); }, 60000));
    // Drops boxes shown during loading, so that the next check sees only what Escape caused.
    driver.TakeBoxes();
    press(Qt::Key_Escape);  // no job: nothing asked
    EXPECT_TRUE(driver.Boxes().isEmpty());

    // The tree's message for a click on the mailbox's label starts the list fill.
    frame.Send(WindowMessage::UM_TREE_ITEM_CHOSEN, kHitOnItemLabel,
               static_cast<std::int64_t>(frame.Tree().GetChildItem(frame.Tree().GetRootItem())));
    // Send has to mark the job as running before it returns; otherwise Escape would find nothing
    // to stop.
    ASSERT_EQ(frame.State().JobRunning, 1);
    // The answer is set before the key press because the question is modal and holds up the press
    // until it is closed.
    driver.AnswerNextQuestion(QMessageBox::Yes);
    press(Qt::Key_Escape);
    EXPECT_EQ(driver.TakeBoxes(), QStringList{"Are you sure to stop the running process?"});
    EXPECT_TRUE(WaitUntil([&] { return frame.State().JobRunning == 0 && !frame.WorkerRunning(); }));
    // Fewer rows than the 30000 messages shows that the fill was cut short, not that it finished
    // before the stop.
    EXPECT_LT(frame.MessageList().RowCount(), 30000u);
}

TEST(CommandsTest, HelpOpensTheShippedGuideAndAboutShowsTheTitle) {
    WindowFixture fixture;
    ModalDriver driver;
    UrlCatcher catcher;
    // Takes over "file" URLs for the whole process, so Help hands its page to the catcher and no
    // browser starts.
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    ClickChild(fixture.frame->RibbonBar(), "319");
    // The catcher is a local object, so the handler is removed before it goes out of scope.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.opened.size(), 1);
    const std::filesystem::path page = catcher.opened.front().toLocalFile().toStdString();
    EXPECT_EQ(page.filename(), "user-guide.html");
    // Reading the page proves that the URL names a file that is really there, not just one with
    // the right name.
    EXPECT_NE(ReadFileBytes(page).find("<h1>Tarnwick: user guide</h1>"), std::string::npos);

    QString title, label;
    // Registered before the click, since About is modal and the click returns only after the
    // dialog has closed. The texts are copied out because the dialog is not at hand afterwards.
    driver.HandleNextDialog([&](QDialog& dialog) {
        title = dialog.windowTitle();
        // A missing label leaves the string empty, and the comparison at the end then fails
        // without a null pointer being used.
        if (auto* first = dialog.findChild<QLabel*>("1027")) {
            label = first->text();
        }
        for (const char* link : {"1002", "1003", "1010"}) {
            EXPECT_NE(dialog.findChild<QAbstractButton*>(link), nullptr) << link;
        }
        ClickChild(dialog, "1");
    });
    ClickChild(fixture.frame->RibbonBar(), "320");
    EXPECT_EQ(title, kApplicationTitle);
    EXPECT_EQ(label, kApplicationTitle);
}

TEST(CommandsTest, TabGoesFromTheRibbonToTheTreeTheListAndTheOutputPane) {
    WindowFixture fixture;
    ui::CMainFrame& frame = *fixture.frame;
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // Starts on the About button, from where a single Tab has to leave the ribbon.
    frame.RibbonBar().Button(ui::kAboutCommand)->setFocus();
    // Each Tab goes to the widget that has the focus at that moment, so repeated calls walk along
    // the chain.
    const auto next = [] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    EXPECT_EQ(next(), &frame.FileView().Tree());
    EXPECT_EQ(next(), &frame.View().List());
    QWidget* output = next();
    ASSERT_NE(output, nullptr);
    // Any widget inside the pane will do; on failure the class and object name tell where the
    // focus went instead.
    EXPECT_TRUE(frame.Output().isAncestorOf(output))
        << output->metaObject()->className() << " " << output->objectName().toStdString();
}

TEST(CommandsTest, SnapshotSaveAndLoadGoThroughTheirFileDialogs) {
    WindowFixture fixture;
    ModalDriver driver;
    ui::CMainFrame& frame = *fixture.frame;
    frame.OpenFiles({SampleMailbox()});
    // Two items are the root and its one mailbox; the worker must have ended as well, so that the
    // snapshot is taken from a complete tree.
    ASSERT_TRUE(WaitUntil([&] {
        return frame.State().JobRunning == 0 && !frame.WorkerRunning() &&
               frame.Tree().GetCount() == 2;
    }));
    // A copy of the global pickers, kept so that the replacements below can be undone.
    const ui::Pickers saved = ui::CurrentPickers();
    QString saveFilter;
    ui::CurrentPickers().saveFile = [&](QWidget*, const QString&, const QString& filter) {
        saveFilter = filter;
        // Answers without an extension, so the dialog's caller has to turn "kept" into
        // "kept.TARNBOXSNAP".
        return QString::fromStdString((fixture.dir / "kept").string());
    };
    ClickChild(frame.RibbonBar(), "318");
    EXPECT_TRUE(saveFilter.contains("*.TARNBOXSNAP"));
    const auto snapshot = fixture.dir / "kept.TARNBOXSNAP";  // the extension is added
    ASSERT_TRUE(std::filesystem::is_regular_file(snapshot));

    // Emptied so that the two items found after loading can only come from the snapshot.
    frame.Tree().DeleteAllItems();
    ui::CurrentPickers().openFile = [&](QWidget*, const QString&, const QString&) {
        return QString::fromStdString(snapshot.string());
    };
    ClickChild(frame.RibbonBar(), "317");
    // Both replacements refer to locals of this test, so the global pickers are put back once the
    // last click is done.
    ui::CurrentPickers() = saved;
    // Checked without waiting, so loading has to be complete when the click returns.
    ASSERT_EQ(frame.Tree().GetCount(), 2u);
    EXPECT_EQ(frame.Tree().GetItemText(frame.Tree().GetRootItem()), SampleMailbox().string());
    EXPECT_EQ(frame.Tree().GetItemText(frame.Tree().GetChildItem(frame.Tree().GetRootItem())),
              "Inbox.mbox(3)");
    EXPECT_EQ(frame.State().JobRunning, 0);
}

}  // namespace
}  // namespace tarnwick::testing

#include "CommandsTest.moc"
