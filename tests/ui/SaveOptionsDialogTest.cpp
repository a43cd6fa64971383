// "Save options", the dialog behind the save dialog's "Options…" button, driven through its
// controls: what OK stores in the SaveOptions, what it refuses, that Cancel and Escape change
// nothing, and that the choices reach the save only with the save dialog's OK.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "tests/ui/UiTestSupport.h"
#include "ui/CVeltraneSaveRecDataDlg.h"
#include "ui/Pickers.h"
#include "ui/SaveOptionsDlg.h"

namespace tarnwick::testing {
namespace {

// Every moment here is written in UTC, so the expected values hold whatever time zone the machine
// running the tests is set to.
constexpr std::time_t k2020Jan31 = 1580428800;       // 2020-01-31 00:00:00 UTC
constexpr std::time_t k2020Mar1At0830 = 1583051400;  // 2020-03-01 08:30:00 UTC
constexpr std::time_t k2021Jun1 = 1622505600;        // 2021-06-01 00:00:00 UTC
constexpr std::time_t k2021Jul1At10 = 1625133600;    // 2021-07-01 10:00:00 UTC
// Being 64 bits wide matters: 2 * 1024 * kMiB is 2147483648, one more than a 32-bit int can hold.
constexpr std::uint64_t kMiB = 1024 * 1024;

// Searches all levels below root for a widget with both this object name and this type. A miss is
// recorded as a failure with the name, but the test goes on and gets null back, so a caller that
// uses the result at once relies on the widget being there.
template <typename T>
T* Child(QWidget& root, const char* name) {
    T* widget = root.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Replaces the text of an edit box as a user does: select all, then type.
void TypeInto(QWidget* edit, const QString& text) {
    // The keys go to the widget itself, so a line edit and the text part of a spin box are both
    // filled this way. Clearing first matters, since the boxes may already show a stored value
    // that the typed text would otherwise join.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Compares field by field with expectations that don't stop the test, so one run reports every
// field that differs. A field added to SaveOptions has to be added here too, or the tests for
// Cancel would not notice it changing.
void ExpectSame(const SaveOptions& actual, const SaveOptions& expected) {
    EXPECT_EQ(actual.selection.after, expected.selection.after);
    EXPECT_EQ(actual.selection.before, expected.selection.before);
    EXPECT_EQ(actual.selection.skipDuplicates, expected.selection.skipDuplicates);
    EXPECT_EQ(actual.labelsAsFolders, expected.labelsAsFolders);
    EXPECT_EQ(actual.mailFolderTree, expected.mailFolderTree);
    EXPECT_EQ(actual.pstSplitBytes, expected.pstSplitBytes);
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_EQ(actual.destinationFolder, expected.destinationFolder);
}

// One dialog goes through two refusals and then an accepted OK. After each refusal it must still
// be open with nothing stored, which shows that the dates are checked before any of the options
// are written.
TEST(SaveOptionsDialogTest, OkStoresTheChoicesAfterRefusingBadDates) {
    ModalDriver driver;
    SaveOptions options;
    ui::SaveOptionsDlg dialog(options, /*pstKind=*/true);
    dialog.show();
    auto* afterEdit = Child<QLineEdit>(dialog, "AfterEdit");
    auto* beforeEdit = Child<QLineEdit>(dialog, "BeforeEdit");
    auto* splitSize = Child<QSpinBox>(dialog, "SplitSize");
    auto* splitUnit = Child<QComboBox>(dialog, "SplitUnit");
    // The options start without dates or a split size, so the boxes that go with those check boxes
    // begin disabled.
    EXPECT_FALSE(afterEdit->isEnabled());
    EXPECT_FALSE(beforeEdit->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "SplitCheck")->isEnabled());
    EXPECT_FALSE(splitSize->isEnabled());
    // Looked up directly because the label must be missing here; Child would report that as a
    // failure.
    EXPECT_EQ(dialog.findChild<QLabel*>("SplitNote"), nullptr);

    ClickChild(dialog, "AfterCheck");
    ASSERT_TRUE(afterEdit->isEnabled());
    // The text has the right shape, but February 2021 has 28 days, so only a check against the
    // calendar can refuse it.
    TypeInto(afterEdit, "2021-02-30");  // no such day
    ClickChild(dialog, "OkButton");
    // The click on OK returns only after the driver has answered the message box. Taking the boxes
    // also empties the list, so the next check sees just the box of its own click.
    EXPECT_EQ(
        driver.TakeBoxes(),
        QStringList{"\"From\" is not a date. Enter it as YYYY-MM-DD, for example 2020-01-31."});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(options.selection.after.has_value());

    TypeInto(afterEdit, "2021-06-01");
    ClickChild(dialog, "BeforeCheck");
    // Equal bounds are the edge case: a range that starts and ends at the same moment holds no
    // message, so it is refused like a reversed one.
    TypeInto(beforeEdit, "2021-06-01");
    ClickChild(dialog, "OkButton");
    EXPECT_EQ(driver.TakeBoxes(), QStringList{"The date range is empty: \"From\" must be earlier "
                                              "than \"Before\", or no message would be saved."});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(options.selection.after.has_value());
    EXPECT_FALSE(options.selection.before.has_value());

    // 12:00 at two hours ahead of UTC is 10:00 UTC, the value of k2021Jul1At10 expected below. The
    // offset has to be applied, not dropped.
    TypeInto(beforeEdit, "2021-07-01T12:00+02:00");
    ClickChild(dialog, "SkipDuplicatesCheck");
    ClickChild(dialog, "MailFolderTreeCheck");
    ClickChild(dialog, "SplitCheck");
    ASSERT_TRUE(splitSize->isEnabled());
    // No split size was stored, so ticking the box offers the default of 10 GB.
    EXPECT_EQ(splitSize->value(), 10);
    EXPECT_EQ(splitUnit->currentText(), "GB");
    TypeInto(splitSize, "700");
    splitUnit->setFocus();
    // The Up key selects the entry before the current one, which takes the unit from GB to MB.
    QTest::keyClick(splitUnit, Qt::Key_Up);
    EXPECT_EQ(splitUnit->currentText(), "MB");
    QTest::keyClick(beforeEdit, Qt::Key_Return);  // Enter presses OK
    EXPECT_TRUE(driver.TakeBoxes().isEmpty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(options.selection.after, k2021Jun1);
    EXPECT_EQ(options.selection.before, k2021Jul1At10);
    EXPECT_TRUE(options.selection.skipDuplicates);
    EXPECT_TRUE(options.mailFolderTree);
    EXPECT_FALSE(options.labelsAsFolders);
    // 700 MB is stored as 700 * 1048576 = 734003200 bytes; the units count in steps of 1024.
    EXPECT_EQ(options.pstSplitBytes, 700 * kMiB);
}

// Both ways out run over the same options. If the first round leaked a change, the second would
// fail already at its opening checks, because its new dialog is filled from those options.
TEST(SaveOptionsDialogTest, CancelAndEscapeChangeNothing) {
    ModalDriver driver;
    SaveOptions options;
    options.selection.after = k2020Jan31;
    options.selection.before = k2020Mar1At0830;
    options.selection.skipDuplicates = true;
    options.pstSplitBytes = 2 * 1024 * kMiB;
    const SaveOptions before = options;
    for (const bool escape : {false, true}) {
        ui::SaveOptionsDlg dialog(options, /*pstKind=*/true);
        dialog.show();
        // What was chosen before is shown, in a form the boxes take back.
        EXPECT_TRUE(Child<QCheckBox>(dialog, "AfterCheck")->isChecked());
        EXPECT_EQ(Child<QLineEdit>(dialog, "AfterEdit")->text(), "2020-01-31");
        // A moment at midnight UTC is shown as a bare date, as in the line above, while one with a
        // time of day needs the full form to keep its 08:30.
        EXPECT_EQ(Child<QLineEdit>(dialog, "BeforeEdit")->text(), "2020-03-01T08:30:00Z");
        EXPECT_TRUE(Child<QCheckBox>(dialog, "SkipDuplicatesCheck")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(dialog, "SplitCheck")->isChecked());
        // 2147483648 bytes divide evenly into the larger unit, so they appear as 2 GB and not as
        // 2048 MB.
        EXPECT_EQ(Child<QSpinBox>(dialog, "SplitSize")->value(), 2);
        EXPECT_EQ(Child<QComboBox>(dialog, "SplitUnit")->currentText(), "GB");

        ClickChild(dialog, "AfterCheck");
        // The new date is valid and later than the old one, so a dialog that stored its fields on
        // the way out would change the options and be caught by ExpectSame.
        TypeInto(Child<QLineEdit>(dialog, "BeforeEdit"), "2030-01-01");
        ClickChild(dialog, "SkipDuplicatesCheck");
        ClickChild(dialog, "SplitCheck");
        if (escape) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            ClickChild(dialog, "CancelButton");
        }
        EXPECT_FALSE(dialog.isVisible()) << escape;
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        ExpectSame(options, before);
    }
    EXPECT_TRUE(driver.TakeBoxes().isEmpty());
}

// With pstKind false the split controls are disabled even though a size is set. OK must still
// store the other choices and leave that size alone instead of clearing it.
TEST(SaveOptionsDialogTest, WithoutPstTheSplitSizeIsNotOfferedAndKeptAsItWas) {
    ModalDriver driver;
    SaveOptions options;
    options.pstSplitBytes = 700 * kMiB;
    ui::SaveOptionsDlg dialog(options, /*pstKind=*/false);
    dialog.show();
    EXPECT_FALSE(Child<QCheckBox>(dialog, "SplitCheck")->isEnabled());
    EXPECT_FALSE(Child<QSpinBox>(dialog, "SplitSize")->isEnabled());
    EXPECT_EQ(Child<QLabel>(dialog, "SplitNote")->text(), "Splitting applies to Save as PST only.");
    ClickChild(dialog, "SkipDuplicatesCheck");
    ClickChild(dialog, "OkButton");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(options.selection.skipDuplicates);
    EXPECT_EQ(options.pstSplitBytes, 700 * kMiB);
}

// Through the save dialog: "Options…" opens the dialog over a copy; the choices reach the
// SaveOptions with OK of the save dialog (not before, not on Cancel) and are offered again by
// the next save dialog over the same options.
TEST(SaveOptionsDialogTest, ChoicesReachTheSaveWithTheSaveDialogsOk) {
    TempDir dir;
    std::filesystem::create_directories(dir / "dest");
    ModalDriver driver;
    // The pickers are shared by the whole program and the replacement refers to this test's local
    // folder, so the saved ones must be put back before the test ends.
    ui::Pickers saved = ui::CurrentPickers();
    ui::CurrentPickers().folder = [&](QWidget*, const QString&) {
        return QString::fromStdString((dir / "dest").string());
    };
    SaveOptions options;
    const SaveOptions untouched = options;
    const auto chooseOptions = [&](ui::CVeltraneSaveRecDataDlg& dialog) {
        // The handler is queued before the click because the click does not return until the
        // options dialog has closed. With no handler waiting, the driver would reject the dialog.
        driver.HandleNextDialog([](QDialog& shown) {
            EXPECT_EQ(shown.windowTitle(), "Save options");
            ClickChild(shown, "SkipDuplicatesCheck");
            ClickChild(shown, "BeforeCheck");
            TypeInto(shown.findChild<QLineEdit*>("BeforeEdit"), "2021-06-01");
            ClickChild(shown, "SplitCheck");
            ClickChild(shown, "OkButton");
        });
        // The expectations inside the handler run only if a dialog opens, so the count proves that
        // exactly one did.
        const int seen = driver.DialogsSeen();
        ClickChild(dialog, "OptionsButton");
        EXPECT_EQ(driver.DialogsSeen(), seen + 1);
    };
    {
        ui::CVeltraneSaveRecDataDlg dialog(options);
        dialog.show();
        EXPECT_EQ(Child<QLabel>(dialog, "OptionsSummary")->text(), "No options chosen");
        chooseOptions(dialog);
        EXPECT_EQ(Child<QLabel>(dialog, "OptionsSummary")->text(),
                  "Before 2021-06-01; Skip duplicate messages");  // the split is for PST only
        ExpectSame(options, untouched);
        ClickChild(dialog, "2");  // Cancel
        ExpectSame(options, untouched);
    }
    {
        // The first round was cancelled, so this dialog starts from untouched options and the same
        // clicks tick the boxes again instead of clearing them.
        ui::CVeltraneSaveRecDataDlg dialog(options);
        dialog.show();
        ClickChild(dialog, "1027");  // Save as PST
        chooseOptions(dialog);
        EXPECT_EQ(Child<QLabel>(dialog, "OptionsSummary")->text(),
                  "Before 2021-06-01; Skip duplicate messages; Split PST files at 10 GB");
        ExpectSame(options, untouched);
        ClickChild(dialog, "1013");
        ClickChild(dialog, "1");  // OK
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(options.kind, SaveKind::SeparatePst);
    EXPECT_FALSE(options.selection.after.has_value());
    EXPECT_EQ(options.selection.before, k2021Jun1);
    EXPECT_TRUE(options.selection.skipDuplicates);
    // The handler only ticked the split box, so the default of 10 GB arrives as 10 * 1024 *
    // 1048576 = 10737418240 bytes.
    EXPECT_EQ(options.pstSplitBytes, 10 * 1024 * kMiB);
    {
        // The next save shows them again; its own Cancel keeps them.
        ui::CVeltraneSaveRecDataDlg dialog(options);
        dialog.show();
        driver.HandleNextDialog([](QDialog& shown) {
            EXPECT_TRUE(shown.findChild<QCheckBox*>("SkipDuplicatesCheck")->isChecked());
            EXPECT_EQ(shown.findChild<QLineEdit*>("BeforeEdit")->text(), "2021-06-01");
            ClickChild(shown, "CancelButton");
        });
        ClickChild(dialog, "OptionsButton");
        ClickChild(dialog, "2");
    }
    EXPECT_EQ(options.selection.before, k2021Jun1);
    EXPECT_TRUE(options.selection.skipDuplicates);
    ui::CurrentPickers() = saved;
}

}  // namespace
}  // namespace tarnwick::testing
