// Start-up: one converter per machine, and the look kept in the settings.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QStyle>

#include "tests/ui/UiTestSupport.h"
#include "ui/AppLook.h"
#include "ui/SingleInstance.h"
#include "ui/Startup.h"

namespace tarnwick::testing {
namespace {

using ui::SingleInstanceGuard;

// Both guards live in one process, so the lock has to tell guard objects apart and not just
// processes. A refused guard stays usable: the same object succeeds once the first has been
// destroyed.
TEST(SingleInstanceTest, ASecondGuardIsRefusedUntilTheFirstIsGone) {
    TempDir dir;
    auto first = std::make_unique<SingleInstanceGuard>(dir.path());
    ASSERT_EQ(first->Acquire(), SingleInstanceGuard::Outcome::First);
    EXPECT_EQ(first->LockPath(), dir / "{ZOVUVEREREDOVUVURODOZAVE_ZAZ}.lock");
    SingleInstanceGuard second(dir.path());
    EXPECT_EQ(second.Acquire(), SingleInstanceGuard::Outcome::AnotherRuns);
    first.reset();
    EXPECT_EQ(second.Acquire(), SingleInstanceGuard::Outcome::First);
}

// SIGKILL lets no destructor run in the child, so the lock must be one that the system itself
// gives up when the process ends. A mere check that the file exists would refuse every later
// start.
TEST(SingleInstanceTest, AKilledInstanceReleasesTheGuard) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstanceGuard guard(dir.path());
        // The byte is sent only after the child has tried the lock, and the child then pauses with
        // its guard alive. The parent's read blocks until that byte arrives; otherwise the parent
        // might take the lock first.
        const char answer = guard.Acquire() == SingleInstanceGuard::Outcome::First ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    SingleInstanceGuard mine(dir.path());
    EXPECT_EQ(mine.Acquire(), SingleInstanceGuard::Outcome::AnotherRuns);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for by now, so its open files are closed and the result does not
    // depend on timing.
    EXPECT_EQ(mine.Acquire(), SingleInstanceGuard::Outcome::First);
    ::close(ready[0]);
    ::close(ready[1]);
}

// The outcome must be Unusable, different from AnotherRuns, and the linked file must keep its
// content, so it was neither emptied nor written to.
TEST(SingleInstanceTest, ALinkPlantedInPlaceOfTheLockFileIsNotFollowed) {
    TempDir dir;
    const auto target = dir.Write("victim", "keep me");
    std::filesystem::create_symlink(target, dir / "{ZOVUVEREREDOVUVURODOZAVE_ZAZ}.lock");
    SingleInstanceGuard guard(dir.path());
    EXPECT_EQ(guard.Acquire(), SingleInstanceGuard::Outcome::Unusable);
    EXPECT_EQ(ReadFileBytes(target), "keep me");
}

// The guard held here shares its lock folder with the start under test. Top-level widgets include
// hidden ones, so the loop also finds a main window that was created but not shown.
TEST(StartupTest, ASecondStartShowsTheMessageAndEndsWithoutAWindow) {
    TempDir dir;
    SingleInstanceGuard running(dir.path());
    ASSERT_EQ(running.Acquire(), SingleInstanceGuard::Outcome::First);
    ModalDriver driver;
    ui::StartupOptions options;
    options.lockFolder = dir.path();
    bool started = false;
    options.started = [&](ui::CMainFrame&) { started = true; };
    EXPECT_EQ(ui::RunConverter({}, options), 1);
    EXPECT_EQ(driver.Boxes(), QStringList{"Another instance of application is already running"});
    EXPECT_FALSE(started);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<ui::CMainFrame*>(widget), nullptr);
    }
}

TEST(StartupTest, TheFirstStartOpensTheFilesOfItsCommandLine) {
    TempDir dir;
    ModalDriver driver;
    ui::StartupOptions options;
    options.lockFolder = dir.path();
    options.frame.logFolder = dir.path();
    std::string label;
    options.started = [&](ui::CMainFrame& frame) {
        // Two tree items are the root and the one mailbox. The label is copied into a string here
        // because the window may be gone once RunConverter returns.
        WaitUntil([&] { return frame.State().JobRunning == 0 && frame.Tree().GetCount() == 2; });
        label = frame.Tree().GetItemText(frame.Tree().GetChildItem(frame.Tree().GetRootItem()));
        // 7 is a status the start-up code would hardly return by itself, so getting it back shows
        // that the event loop's exit code is passed on.
        QApplication::exit(7);
    };
    EXPECT_EQ(ui::RunConverter({QString::fromStdString(SampleMailbox().string())}, options), 7);
    EXPECT_EQ(label, "Inbox.mbox(3)");
}

TEST(AppLookTest, TheBlueLookIsTheDefaultAndAChosenLookIsKeptAndApplied) {
    // Without a stored look the first window has to fall back on the default, whatever earlier
    // tests chose.
    ui::ProgramSettings().remove(ui::kLookKey);
    ui::ProgramSettings().sync();
    QPalette blue;
    {
        WindowFixture fixture;
        EXPECT_EQ(ui::CurrentLook(), 215);
        EXPECT_EQ(ui::ProgramSettings().value(ui::kLookKey).toInt(), 215);
        blue = QApplication::palette();
        fixture.frame->OnCommand(216);
        EXPECT_EQ(ui::ProgramSettings().value(ui::kLookKey).toInt(), 216);
        EXPECT_NE(QApplication::palette().color(QPalette::Window), blue.color(QPalette::Window));
    }
    const QPalette black = QApplication::palette();
    // With the blue palette back in place, the dark window colour seen below can only come from
    // the new window applying the stored 216.
    QApplication::setPalette(blue);
    {
        WindowFixture fixture;  // a new start applies the stored look
        EXPECT_EQ(ui::CurrentLook(), 216);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), black.color(QPalette::Window));
    }
    // Every look differs from every other in its colours or its style.
    QStringList seen;
    // Style and two colours together must be unique. Looks 215 and 217, for example, share the
    // Fusion style and the highlight colour, so only the window colour separates them.
    for (int id = ui::kFirstLook; id <= ui::kLastLook; ++id) {
        ui::ApplyLook(id);
        const QString signature = QApplication::style()->name() + " " +
                                  QApplication::palette().color(QPalette::Window).name() + " " +
                                  QApplication::palette().color(QPalette::Highlight).name();
        EXPECT_FALSE(seen.contains(signature)) << id;
        seen << signature;
    }
    // ApplyLook changes the application and the settings for the whole run, so the default is put
    // back for the tests that follow.
    ui::ApplyLook(215);
}

}  // namespace
}  // namespace tarnwick::testing
