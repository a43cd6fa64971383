// The launcher dialog on the offscreen platform, driven by real clicks and keys, starting real
// programs: two small scripts that each leave a marker file when they run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "launcher/CCarrowDlg.h"
#include "launcher/HelpPage.h"
#include "tests/support/TempDir.h"

namespace tarnwick::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::TempDir;

// A script at `script` that writes `marker` when it runs.
void WriteMarkerScript(const TempDir& dir, const std::string& script, const fs::path& marker) {
    // The marker path is put in single quotes so that the shell takes it as one word even if it
    // holds blanks.
    const fs::path path =
        dir.Write(script, "#!/bin/sh\necho started > '" + marker.string() + "'\n");
    // Without the execute permission the launcher would refuse the script, as the "not executable"
    // case below shows.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

bool AppearsWithin(const fs::path& file, std::chrono::milliseconds limit) {
    // The launched script runs on its own, so its marker turns up some time after the click and
    // has to be polled for. The steady clock keeps the limit right even if the system time is
    // changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(file)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, for a marker that appeared during the final sleep.
    return fs::exists(file);
}

class LauncherDialog : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Qt picks its platform when the application object is built, so this must come before it.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv instead of copies, so they are static and
        // live as long as it does.
        static int argc = 1;
        static char name[] = "launcher_tests";
        static char* argv[] = {name, nullptr};
        // Never destroyed: an application object torn down among the exit-time destructors
        // would outlive parts of Qt it still uses.
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
    }

    void SetUp() override {
        WriteMarkerScript(dir_, "builds/x86.sh", Marker32());
        WriteMarkerScript(dir_, "builds/x64.sh", Marker64());
        // The working folder holds a prog.inf of its own that must never be read.
        WriteMarkerScript(dir_, "cwd/decoy.sh", dir_ / "decoy.started");
        // A star separates the two paths, the 32-bit one first. The decoy is named on both sides,
        // so reading the wrong prog.inf would show up whichever choice is made.
        dir_.Write("cwd/prog.inf", Script("cwd/decoy.sh") + "*" + Script("cwd/decoy.sh"));
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString((dir_ / "cwd").string()));
    }

    // The current folder belongs to the whole process. It is set back here, before dir_ is
    // destroyed, so that later tests do not start in a folder that has gone.
    void TearDown() override { QDir::setCurrent(previousFolder_); }

    std::string Script(const std::string& name) const { return (dir_ / name).string(); }
    fs::path Marker32() const { return dir_ / "x86.started"; }
    fs::path Marker64() const { return dir_ / "x64.started"; }
    // This folder is handed to each dialog and is where it must look for prog.inf; it differs from
    // the current folder on purpose.
    QString LauncherFolder() const { return QString::fromStdString((dir_ / "launcher").string()); }
    void WriteProgInf(const std::string& bytes) const { dir_.Write("launcher/prog.inf", bytes); }
    void WriteStandardProgInf() const {
        WriteProgInf(Script("builds/x86.sh") + "*" + Script("builds/x64.sh"));
    }

    // Nothing at all was started: no marker appears, not even the decoy's.
    void ExpectNothingStarted() const {
        // That something does not happen cannot be polled for, so a program started by mistake is
        // given time to write its marker first.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(fs::exists(Marker32()));
        EXPECT_FALSE(fs::exists(Marker64()));
        EXPECT_FALSE(fs::exists(dir_ / "decoy.started"));
    }

    template <typename Control>
    static Control* Find(CCarrowDlg& dialog, const char* id) {
        // Controls are found by object name, which is the control's number written as text, such
        // as "1" for OK and "2" for Cancel. A missing control is recorded as a failure but the
        // test goes on, so a caller that uses the pointer has to check it.
        auto* control = dialog.findChild<Control*>(QString::fromLatin1(id));
        EXPECT_NE(control, nullptr) << "control " << id;
        return control;
    }

    static void Click(CCarrowDlg& dialog, const char* id) {
        // QAbstractButton is the common base of radio and push buttons, so one helper clicks both
        // kinds.
        QTest::mouseClick(Find<QAbstractButton>(dialog, id), Qt::LeftButton);
    }

    TempDir dir_;
    QString previousFolder_;
};

TEST_F(LauncherDialog, OpensWithItsControlsAndTheFirstChoiceChecked) {
    CCarrowDlg dialog(LauncherFolder());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "VeltraneTools Outlook Launcher");
    EXPECT_FALSE(dialog.windowIcon().isNull());
    // ASSERT here, because the next line uses the pointer.
    ASSERT_NE(dialog.findChild<QGroupBox*>(), nullptr);
    EXPECT_EQ(dialog.findChild<QGroupBox*>()->title(), "Outlook Version:");

    auto* choice32 = Find<QRadioButton>(dialog, "1000");
    auto* choice64 = Find<QRadioButton>(dialog, "1001");
    auto* link = Find<QPushButton>(dialog, "1004");
    auto* ok = Find<QPushButton>(dialog, "1");
    auto* cancel = Find<QPushButton>(dialog, "2");
    // Find does not stop the test, so this does, before a missing control is dereferenced below.
    ASSERT_TRUE(choice32 && choice64 && link && ok && cancel);
    EXPECT_EQ(choice32->text(), "32-bit(For 32 bit ms outlook install in system)");
    EXPECT_EQ(choice64->text(), "64-bit(For 64 bit ms outlook install in system)");
    EXPECT_EQ(link->text(), "how to get ms outlook version in system");
    EXPECT_EQ(link->toolTip(), "how to Know MS Outlook Version");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_TRUE(choice32->isChecked());
    EXPECT_FALSE(choice64->isChecked());
    // Laid out in the order of the dialog: the choices above the link, the buttons at the foot.
    EXPECT_LT(choice32->geometry().bottom(), choice64->geometry().top());
    EXPECT_LT(choice64->geometry().bottom(), link->geometry().top());
    EXPECT_LT(link->geometry().bottom(), ok->geometry().top());
    EXPECT_LT(ok->geometry().right(), cancel->geometry().left());
    // geometry() is given in the parent's coordinates. These comparisons mean something only while
    // the buttons, the choices and the group box are all placed directly in the dialog.
    EXPECT_TRUE(dialog.rect().contains(cancel->geometry()));
    for (QAbstractButton* control :
         {(QAbstractButton*)choice32, (QAbstractButton*)choice64, (QAbstractButton*)link}) {
        // A control narrower than its size hint would cut its text off; the long captions of these
        // three make that likely when the layout is changed.
        EXPECT_GE(control->width(), control->sizeHint().width())
            << "text cut: " << control->text().toStdString();
        EXPECT_TRUE(dialog.findChild<QGroupBox*>()->geometry().contains(control->geometry()));
    }
}

TEST_F(LauncherDialog, TheTwoChoicesAreExclusive) {
    CCarrowDlg dialog(LauncherFolder());
    dialog.show();
    auto* choice32 = Find<QRadioButton>(dialog, "1000");
    auto* choice64 = Find<QRadioButton>(dialog, "1001");
    ASSERT_TRUE(choice32 && choice64);
    Click(dialog, "1001");
    EXPECT_FALSE(choice32->isChecked());
    EXPECT_TRUE(choice64->isChecked());
    // A second click on the same choice must not clear it, or the dialog could be left with no
    // choice at all.
    Click(dialog, "1001");
    EXPECT_TRUE(choice64->isChecked()) << "clicking the checked choice keeps it";
    Click(dialog, "1000");
    EXPECT_TRUE(choice32->isChecked());
    EXPECT_FALSE(choice64->isChecked());
}

TEST_F(LauncherDialog, OkStartsTheChosenBuildAndCloses) {
    struct Case {
        const char* name;
        std::vector<const char*> clicks;
        bool starts64;
    };
    // The third case goes there and back again, to show that the choice held when OK is pressed
    // decides, not the first one clicked.
    const Case cases[] = {
        {"choices untouched", {}, false},
        {"64-bit chosen", {"1001"}, true},
        {"64-bit, then 32-bit again", {"1001", "1000"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Markers from the previous case have to go, or AppearsWithin would succeed at once
        // without a new start.
        fs::remove(Marker32());
        fs::remove(Marker64());
        WriteStandardProgInf();
        CCarrowDlg dialog(LauncherFolder());
        dialog.show();
        for (const char* id : c.clicks) {
            Click(dialog, id);
        }
        Click(dialog, "1");
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const fs::path started = c.starts64 ? Marker64() : Marker32();
        const fs::path other = c.starts64 ? Marker32() : Marker64();
        EXPECT_TRUE(AppearsWithin(started, std::chrono::seconds(10)));
        // The right program is known to have run by now; the short wait gives a second one,
        // started in error, time to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(fs::exists(other));
        EXPECT_FALSE(fs::exists(dir_ / "decoy.started"));
    }
}

TEST_F(LauncherDialog, EnterPressesOk) {
    WriteStandardProgInf();
    CCarrowDlg dialog(LauncherFolder());
    dialog.show();
    // The key goes to the dialog and not to the button, so this works only because OK is the
    // default button.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(AppearsWithin(Marker32(), std::chrono::seconds(10)));
}

TEST_F(LauncherDialog, CancelEscapeAndTheCloseBoxStartNothing) {
    WriteStandardProgInf();
    const std::pair<const char*, void (*)(CCarrowDlg&)> ways[] = {
        {"Cancel", [](CCarrowDlg& dialog) { Click(dialog, "2"); }},
        {"Escape", [](CCarrowDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"close box", [](CCarrowDlg& dialog) { dialog.close(); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        CCarrowDlg dialog(LauncherFolder());
        dialog.show();
        // A choice is made first, to show that choosing alone starts nothing when the dialog is
        // then left without OK.
        Click(dialog, "1001");
        close(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // One check after the loop covers all three ways, since none of them may have left a marker.
    ExpectNothingStarted();
}

// prog.inf contents that start nothing: the dialog closes as after a start, silently, and
// stderr says why.
TEST_F(LauncherDialog, WhatCannotBeStartedClosesTheDialogAndIsExplainedOnStderr) {
    // Written without the execute permission, so the path is full and the file exists, and only
    // the permission is wrong.
    const fs::path notExecutable = dir_.Write("builds/plain.txt", "not a program\n");
    struct Case {
        const char* name;
        std::string progInf;  // empty: no prog.inf at all
        bool choose64;
        std::string said;
    };
    // Each case breaks one thing and names the part of the message that tells it from the others.
    // In the line-break case the second path is everything after the star, so the file looked for
    // is "x64.sh" plus a newline, which does not exist; the message shows that newline as \n.
    const Case cases[] = {
        {"no prog.inf", "", false, "cannot read"},
        {"no star", Script("builds/x86.sh") + " " + Script("builds/x64.sh"), false,
         "holds no \"*\""},
        {"empty first path", "*" + Script("builds/x64.sh"), false,
         "no program is named for this choice (the 32-bit choice"},
        {"line break after the second path",
         Script("builds/x86.sh") + "*" + Script("builds/x64.sh") + "\n", true,
         "x64.sh\\n\": no such file (the 64-bit choice"},
        {"relative path", "builds/x86.sh*builds/x64.sh", false, "is not a full path"},
        {"not executable", Script("builds/x86.sh") + "*" + notExecutable.string(), true,
         "it is not executable"},
        {"a folder", Script("builds/x86.sh") + "*" + Script("builds"), true, "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the previous case, so that an empty progInf really means that no
        // file is there.
        fs::remove(dir_ / "launcher/prog.inf");
        if (!c.progInf.empty()) {
            WriteProgInf(c.progInf);
        }
        CCarrowDlg dialog(LauncherFolder());
        dialog.show();
        if (c.choose64) {
            Click(dialog, "1001");
        }
        ::testing::internal::CaptureStderr();
        // The capture is switched on just before this click and read right after it, so the text
        // holds only what pressing OK wrote.
        Click(dialog, "1");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(dialog.isVisible());
        // Accepted says only that OK was pressed; a caller cannot tell from it whether a program
        // was started.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Must match at position 0, so every message begins with the program's name.
        EXPECT_EQ(said.rfind("enginepick: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("nothing was started"), std::string::npos) << said;
    }
    ExpectNothingStarted();
}

TEST_F(LauncherDialog, TheLineBreakSpoilsOnlyTheSecondPath) {
    // The same contents as in the line-break case above, but now with the first choice: that path
    // ends at the star and is not touched by the newline.
    WriteProgInf(Script("builds/x86.sh") + "*" + Script("builds/x64.sh") + "\n");
    CCarrowDlg dialog(LauncherFolder());
    dialog.show();
    Click(dialog, "1");
    EXPECT_TRUE(AppearsWithin(Marker32(), std::chrono::seconds(10)));
}

// The path is the program, never a command line: blanks, quotes and ";" stay in the name.
TEST_F(LauncherDialog, APathIsNeverReadAsACommandLine) {
    // If this name went through a shell, the part after the semicolon and the part in $( ) would
    // each create a file. Taken as a plain file name, it just runs the script.
    const std::string tricky = "builds/conv 64; touch INJECTED 'q' $(touch INJECTED2)";
    WriteMarkerScript(dir_, tricky, Marker64());
    WriteProgInf(Script("builds/x86.sh") + "*" + Script(tricky));
    CCarrowDlg dialog(LauncherFolder());
    dialog.show();
    Click(dialog, "1001");
    Click(dialog, "1");
    EXPECT_TRUE(AppearsWithin(Marker64(), std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A stray touch would write into the folder its shell ran in, so the current folder, the
    // script's folder and the launcher's folder are all searched.
    for (const char* folder : {"cwd", "builds", "launcher"}) {
        EXPECT_FALSE(fs::exists(dir_ / folder / "INJECTED")) << folder;
        EXPECT_FALSE(fs::exists(dir_ / folder / "INJECTED2")) << folder;
    }
    EXPECT_FALSE(fs::exists(Marker32()));
}

TEST(LauncherHelpPage, ShippedBesideTheBuiltLauncher) {
    // The folder is fixed at build time and points into the build tree, so this passes only if the
    // help page has been put beside the launcher there.
    const QUrl page = HelpPageUrl(QStringLiteral(TARNWICK_BINARY_DIR "/launcher"));
    ASSERT_TRUE(page.isLocalFile()) << page.toString().toStdString();
    const std::string text = testing::ReadFileBytes(page.toLocalFile().toStdString());
    EXPECT_NE(text.find("32-bit or 64-bit"), std::string::npos);
    EXPECT_EQ(fs::path(page.toLocalFile().toStdString()).filename(), "outlook-version.html");
}

TEST(LauncherHelpPage, NoneWhereNoPageLies) {
    // The new folder is empty, and the missing page is reported as an empty URL, which callers can
    // test for before opening anything.
    TempDir dir;
    EXPECT_TRUE(HelpPageUrl(QString::fromStdString(dir.path().string())).isEmpty());
}

}  // namespace
}  // namespace tarnwick::launcher
