// The source file dialog and the save dialog driven through their controls.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "core/WorkFolder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CSelectFilesDlg.h"
#include "ui/CVeltraneSaveRecDataDlg.h"
#include "ui/Pickers.h"

namespace tarnwick::testing {
namespace {

using ui::CSelectFilesDlg;

QString Q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The pickers answer with what the test put here; restored at the end of each test.
struct ScriptedPickers {
    // The lambdas read files and folder at the time of the call, so a test can change the answer
    // between clicks. They hold this, so the object must stay where it is while they are
    // installed.
    ScriptedPickers() : saved(ui::CurrentPickers()) {
        ui::CurrentPickers().openFiles = [this](QWidget*, const QString&) { return files; };
        ui::CurrentPickers().folder = [this](QWidget*, const QString&) { return folder; };
    }
    ~ScriptedPickers() { ui::CurrentPickers() = saved; }
    ui::Pickers saved;
    QStringList files;
    QString folder;
};

// The order of the members matters: state is built before the dialog that is given it, and the
// pickers and driver are in place before the dialog shows. Destruction runs the other way, so the
// dialog goes first and the folder last.
struct FileDialogFixture {
    FileDialogFixture() : dialog(state) { dialog.show(); }
    // Waits until the dialog is idle again, so the rows and status can be checked straight
    // afterwards. Tests that need the dialog while it is busy call ClickChild directly.
    void Click(const char* id) {
        ClickChild(dialog, id);
        EXPECT_TRUE(WaitUntil([&] { return !dialog.Busy(); }));
    }
    TempDir dir;
    ScriptedPickers pickers;
    ModalDriver driver;
    ConverterState state;
    CSelectFilesDlg dialog;
};

TEST(SelectFilesDialogTest, OpensWithTheSystemTemporaryPathAnEmptyListAndItsHint) {
    FileDialogFixture f;
    EXPECT_EQ(f.dialog.windowTitle(), "Select File");
    EXPECT_EQ(f.dialog.findChild<QLineEdit*>("1004")->text(), Q(SystemTempFolder()));
    EXPECT_TRUE(f.dialog.Rows().isEmpty());
    EXPECT_EQ(f.dialog.StatusText(), "Add files to continue the process.");
    EXPECT_FALSE(f.dialog.findChild<QProgressBar*>("1037")->isVisible());
    EXPECT_FALSE(f.dialog.findChild<QWidget*>("1005")->isVisible());
}

// The missing file sits between two good ones, which shows that it is reported once and does not
// stop the rest from being added.
TEST(SelectFilesDialogTest, AddSkipsDuplicatesIgnoringCaseAndReportsMissingFiles) {
    FileDialogFixture f;
    const auto a = f.dir.Write("Mail/a.mbox", "From x\n");
    const auto b = f.dir.Write("Mail/b.txt", "anything");
    // Differs from the first path only in letter case and only below the temporary folder:
    // "Mail/a.mbox" becomes "MAIL/A.MBOX".
    const QString upper = Q(a).replace("Mail/a.mbox", "MAIL/A.MBOX");
    f.pickers.files = {Q(a), Q(f.dir / "gone.mbox"), Q(b)};
    f.Click("1033");
    EXPECT_EQ(f.dialog.Rows(), (QStringList{Q(a), Q(b)}));
    EXPECT_EQ(f.driver.TakeBoxes(), QStringList{"Selected file is not valid."});
    EXPECT_EQ(f.dialog.StatusText(), "Total number of files: [2]");

    // The same paths again, one in other letter case: nothing new, and no message.
    f.pickers.files = {Q(a), upper};
    f.Click("1033");
    EXPECT_EQ(f.dialog.Rows(), (QStringList{Q(a), Q(b)}));
    EXPECT_TRUE(f.driver.TakeBoxes().isEmpty());
}

// Three files lie below the folder and one of them is already listed, so the search has to add two
// and leave three rows. The names "notes.doc" and "Inbox" show that it does not filter by
// extension.
TEST(SelectFilesDialogTest, SearchAddsEveryFileBelowTheFolderAndSkipsListedOnes) {
    FileDialogFixture f;
    const auto listed = f.dir.Write("tree/top.mbox", "x");
    f.dir.Write("tree/sub/deeper/notes.doc", "x");
    f.dir.Write("tree/sub/Inbox", "x");
    f.pickers.files = {Q(listed)};
    f.Click("1033");
    f.pickers.folder = "  " + Q(f.dir / "tree") + " ";  // white space around is trimmed
    f.Click("1039");
    // The found rows are checked with contains and count, because the order in which a folder is
    // walked is not fixed.
    QStringList rows = f.dialog.Rows();
    EXPECT_EQ(rows.size(), 3) << rows.join(", ").toStdString();
    EXPECT_EQ(rows.count(Q(listed)), 1);
    EXPECT_TRUE(rows.contains(Q(f.dir / "tree/sub/deeper/notes.doc")));
    EXPECT_TRUE(rows.contains(Q(f.dir / "tree/sub/Inbox")));
    EXPECT_EQ(f.dialog.StatusText(), "Total number of files: [3]");
    EXPECT_FALSE(f.dialog.findChild<QProgressBar*>("1037")->isVisible());

    // A search that finds nothing in an empty list leaves the status line empty.
    ClickChild(f.dialog, "1030");
    std::filesystem::create_directories(f.dir / "empty");
    f.pickers.folder = Q(f.dir / "empty");
    f.Click("1039");
    EXPECT_TRUE(f.dialog.Rows().isEmpty());
    EXPECT_EQ(f.dialog.StatusText(), "");
}

// Each case runs on a new dialog: it adds the given number of files, selects rows if asked, clicks
// one button and compares boxes, rows and status.
TEST(SelectFilesDialogTest, RemoveAndRemoveAllFollowTheirRules) {
    FileDialogFixture f;
    struct Case {
        const char* name;
        const char* button;
        int rows;
        bool select;
        QStringList boxes;
        int rowsAfter;
        QString status;
    };
    const Case cases[] = {
        {"remove from an empty list",
         "1010",
         0,
         false,
         {"No file(s) is present in the list to remove."},
         0,
         "Add files to continue the process."},
        {"remove with nothing selected",
         "1010",
         2,
         false,
         {"No file(s) selected to remove."},
         2,
         "Total number of files: [2]"},
        {"remove the selected rows", "1010", 3, true, {}, 1, "Total number of files: [1]"},
        {"remove all from an empty list",
         "1030",
         0,
         false,
         {"No file is present in the list to remove"},
         0,
         "Add files to continue the process."},
        {"remove all", "1030", 2, false, {}, 0, "Add files to continue the process."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSelectFilesDlg dialog(f.state);
        dialog.show();
        // Stands for a choice left from an earlier dialog; the "remove all" case below checks that
        // it is cleared.
        f.state.SelectedFiles = {"/left/over"};
        QStringList files;
        for (int i = 0; i < c.rows; ++i) {
            // The names repeat from case to case (f0, f1, ...), which is harmless because each new
            // dialog starts with an empty list.
            files << Q(f.dir.Write("f" + std::to_string(i), "x"));
        }
        if (!files.isEmpty()) {
            f.pickers.files = files;
            ClickChild(dialog, "1033");
            ASSERT_TRUE(WaitUntil([&] { return !dialog.Busy(); }));
        }
        auto* list = dialog.findChild<QTreeWidget*>("1003");
        // Adding may leave rows selected, and the case with nothing selected depends on there
        // being none.
        list->clearSelection();
        if (c.select) {  // the first and the last row
            list->topLevelItem(0)->setSelected(true);
            // With three rows this selects 0 and 2, so the removal has to cope with a gap and
            // leave only files[1].
            list->topLevelItem(c.rows - 1)->setSelected(true);
        }
        // Takes away boxes from the adding step, so the comparison covers just the button under
        // test.
        f.driver.TakeBoxes();
        ClickChild(dialog, c.button);
        EXPECT_EQ(f.driver.TakeBoxes(), c.boxes);
        EXPECT_EQ(dialog.Rows().size(), c.rowsAfter);
        EXPECT_EQ(dialog.StatusText(), c.status);
        if (c.select) {
            EXPECT_EQ(dialog.Rows(), QStringList{files[1]});
        }
        // Compares the full name, so "remove all from an empty list" is not included.
        if (std::string(c.name) == "remove all") {
            EXPECT_TRUE(f.state.SelectedFiles.empty());
        }
    }
}

// Tries OK with no files first, then changes the temporary folder, adds files and tries again;
// only the second OK closes the dialog and fills the state.
TEST(SelectFilesDialogTest, OkNeedsAnExistingTemporaryFolderAndAtLeastOneFile) {
    FileDialogFixture f;
    ClickChild(f.dialog, "3");
    EXPECT_EQ(f.driver.TakeBoxes(), QStringList{"Please select files to continue the process."});
    EXPECT_TRUE(f.dialog.isVisible());

    // Browse to a folder that does not exist: the path stays and the box says so only if the
    // shown path is missing; an existing pick replaces it.
    f.pickers.folder = Q(f.dir / "missing");
    ClickChild(f.dialog, "1006");
    EXPECT_TRUE(f.driver.TakeBoxes().isEmpty());
    EXPECT_EQ(f.dialog.findChild<QLineEdit*>("1004")->text(), Q(SystemTempFolder()));
    std::filesystem::create_directories(f.dir / "work");
    f.pickers.folder = Q(f.dir / "work");
    ClickChild(f.dialog, "1006");
    EXPECT_EQ(f.dialog.findChild<QLineEdit*>("1004")->text(), Q(f.dir / "work"));

    const auto a = f.dir.Write("a.mbox", "x");
    const auto b = f.dir.Write("b.mbox", "x");
    // Picked in reverse alphabetical order, so the last check can show that the state keeps the
    // order of picking and is not sorted.
    f.pickers.files = {Q(b), Q(a)};
    f.Click("1033");
    ClickChild(f.dialog, "3");
    EXPECT_FALSE(f.dialog.isVisible());
    EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(f.state.ChosenTempPath, f.dir / "work");
    EXPECT_EQ(f.state.SelectedFiles, (std::vector<std::filesystem::path>{b, a}));
}

// Closes the dialog in the middle of a search and checks that nothing is left running and nothing
// is stored.
TEST(SelectFilesDialogTest, ClosingWhileASearchRunsStopsItAndWaits) {
    FileDialogFixture f;
    // 40 folders of 100 files make 4000, enough to keep the search going during the next clicks.
    for (int d = 0; d < 40; ++d) {
        for (int i = 0; i < 100; ++i) {
            f.dir.Write("many/d" + std::to_string(d) + "/f" + std::to_string(i), "");
        }
    }
    f.pickers.folder = Q(f.dir / "many");
    // Not the fixture's Click, which would wait for the search to end.
    ClickChild(f.dialog, "1039");
    EXPECT_TRUE(f.dialog.Busy());
    // Add while busy is refused.
    ClickChild(f.dialog, "1033");
    EXPECT_EQ(f.driver.TakeBoxes(),
              QStringList{"Please stop the running process to add file(s) in the list."});
    f.dialog.reject();
    // Checked right after reject with no waiting, so reject itself has to stop the search and see
    // it end.
    EXPECT_FALSE(f.dialog.Busy());
    EXPECT_FALSE(f.dialog.isVisible());
    // Fewer than 4000 rows means that the search was really stopped and had not just finished.
    EXPECT_LT(f.dialog.Rows().size(), 4000);
    EXPECT_TRUE(f.state.SelectedFiles.empty());
}

// The save dialog: clicks follow the enable rules, Enter and Escape do nothing, OK stores.
TEST(SaveDialogTest, ControlsFollowTheClicksAndOkStoresTheChoice) {
    TempDir dir;
    ScriptedPickers pickers;
    ModalDriver driver;
    SaveOptions options;
    ui::CVeltraneSaveRecDataDlg dialog(options);
    dialog.show();
    // Looks controls up as QAbstractButton, which covers radio buttons and check boxes alike.
    auto button = [&](const char* id) { return dialog.findChild<QAbstractButton*>(id); };
    EXPECT_EQ(dialog.windowTitle(), "Save output");
    EXPECT_TRUE(button("1024")->isChecked());
    // These depend on the selected kind and are disabled while 1024 is selected.
    for (const char* id : {"1023", "1021", "1001"}) {
        EXPECT_FALSE(button(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(dialog.findChild<QWidget*>("1002")->isVisible());

    ClickChild(dialog, "1027");
    EXPECT_TRUE(button("1027")->isChecked());
    // Selecting 1027 also selects 1023 below it, without a click of its own.
    EXPECT_TRUE(button("1023")->isChecked());
    EXPECT_FALSE(button("1024")->isChecked());
    EXPECT_TRUE(button("1021")->isEnabled());
    EXPECT_TRUE(button("1001")->isEnabled());
    // Ticked while it is enabled, so that the check after the switch to 1029 can tell a kept tick
    // from one that was never set.
    ClickChild(dialog, "1001");
    ClickChild(dialog, "1024");
    ClickChild(dialog, "1029");
    EXPECT_TRUE(button("1029")->isChecked());
    // 1023 and 1021 belong to 1027, so they have to lose their marks along with it when another
    // kind is chosen.
    for (const char* id : {"1024", "1027", "1023", "1021"}) {
        EXPECT_FALSE(button(id)->isChecked()) << id;
    }
    EXPECT_FALSE(button("1001")->isEnabled());
    EXPECT_TRUE(button("1001")->isChecked());  // disabling keeps the tick

    // A plain QDialog would close on Escape, so a dialog that is still visible shows that the key
    // was held back.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(&dialog, key);
        EXPECT_TRUE(dialog.isVisible()) << key;
    }

    // No folder has been chosen yet, so OK is refused and the dialog stays open for the steps
    // below.
    ClickChild(dialog, "1");
    EXPECT_EQ(driver.TakeBoxes(),
              QStringList{"Please select valid folder path to save the recovered files."});
    pickers.folder = "";
    ClickChild(dialog, "1013");
    // A pick that is refused is reported at the browse button, with a wording of its own, before
    // OK is pressed.
    EXPECT_EQ(driver.TakeBoxes(), QStringList{"Please select valid folder path."});
    std::filesystem::create_directories(dir / "dest");
    // The spaces around the path have to be gone from the edit field.
    pickers.folder = " " + Q(dir / "dest") + " ";
    ClickChild(dialog, "1013");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("1051")->text(), Q(dir / "dest"));
    ClickChild(dialog, "1000");
    ClickChild(dialog, "1");
    EXPECT_FALSE(dialog.isVisible());
    // 1029 was the last kind selected, so the stored kind has to be Html.
    EXPECT_EQ(options.kind, SaveKind::Html);
    // The field shows the path without a slash at the end and the stored one has it: ".../dest"
    // becomes ".../dest/".
    EXPECT_EQ(options.destinationFolder.string(), (dir / "dest").string() + "/");
    EXPECT_TRUE(options.attachToProfile);
    EXPECT_TRUE(options.keepFolderHierarchy);
}

}  // namespace
}  // namespace tarnwick::testing
