/*
 * Runs the save command and the EML worker against a scanned mailbox in a temporary folder, with a
 * recording host in place of the windows. SaveCommand first checks that a save is possible, then
 * asks the dialog callback for options, and returns which worker is to run; it does not save the
 * messages itself. EmlWorker is then called with the same state, host and options. A test
 * therefore scans first, then calls SaveCommand, then the worker.
 */
#include "output/SaveJob.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/ScanJob.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::ReadFileBytes;
using testing::RecordingHost;
using testing::TempDir;

struct SaveJobFixture : ::testing::Test {
    // The host is built from state, so state must stay declared before it: members are constructed
    // in declaration order, whatever the initialiser list says.
    SaveJobFixture() : host(state) {
        std::filesystem::create_directory(dir / "temp");
        std::filesystem::create_directory(dir / "out");
        state.ChosenTempPath = dir / "temp";
    }

    // Clears what the scan logged, so that later checks see the lines and boxes of the save alone.
    void Scan(const std::vector<std::filesystem::path>& files) {
        ASSERT_TRUE(ScanFiles(state, host, files));
        host.logPane.clear();
        host.messageBoxes.clear();
    }

    // Stands in for a user who presses OK. Each call is counted in dialogs, which lets a test
    // prove that the dialog never opened. The folder ends in a slash, the form PressOk stores.
    std::function<bool(SaveOptions&)> Dialog(SaveKind kind) {
        return [this, kind](SaveOptions& chosen) {
            ++dialogs;
            chosen.kind = kind;
            chosen.destinationFolder = (dir / "out").string() + "/";
            return true;
        };
    }

    TempDir dir;
    ConverterState state;
    RecordingHost host;
    SaveOptions options;
    int dialogs = 0;
};

TEST_F(SaveJobFixture, ChecksBeforeTheDialog) {
    EXPECT_EQ(SaveCommand(state, host, options, Dialog(SaveKind::Eml)), SaveStart::Nothing);
    EXPECT_EQ(host.messageBoxes.back(), "Please select Mbox file to save data.");

    Scan({dir.Write("a.mbox", "From a\n\nx\n")});
    host.tree.SetCheck(host.tree.GetRootItem(), false);
    EXPECT_EQ(SaveCommand(state, host, options, Dialog(SaveKind::Eml)), SaveStart::Nothing);
    EXPECT_EQ(host.messageBoxes.back(), "Please select folder(s) to save.");

    // With the root checked again, the running job is the one remaining reason to refuse.
    host.tree.SetCheck(host.tree.GetRootItem(), true);
    state.JobRunning = 1;
    EXPECT_EQ(SaveCommand(state, host, options, Dialog(SaveKind::Eml)), SaveStart::Nothing);
    EXPECT_EQ(host.messageBoxes.back(), "Please stop the running process to continue the process.");
    state.JobRunning = 0;
    EXPECT_EQ(dialogs, 0);
}

TEST_F(SaveJobFixture, CancelLeavesTheWorkFolderAndOkClearsIt) {
    Scan({dir.Write("a.mbox", "From a\n\nx\n")});
    // A file from an earlier save in the work folder under the chosen temp path. It must outlive a
    // cancelled dialog and be gone once OK was given, even though no worker has run yet.
    const auto leftover = dir.Write("temp/VeltraneTarnboxCon/old.eml", "x");
    EXPECT_EQ(SaveCommand(state, host, options, [](SaveOptions&) { return false; }),
              SaveStart::Nothing);
    EXPECT_TRUE(std::filesystem::exists(leftover));

    EXPECT_EQ(SaveCommand(state, host, options, Dialog(SaveKind::Html)), SaveStart::StoreWorker);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(host.outputTabs.back(), 0);
    EXPECT_EQ(SaveCommand(state, host, options, Dialog(SaveKind::Eml)), SaveStart::EmlWorker);
}

TEST_F(SaveJobFixture, EmlWorkerReportsAtTheEnd) {
    Scan({dir.Write("a.mbox", "From a\n\nx\n")});
    ASSERT_EQ(SaveCommand(state, host, options, Dialog(SaveKind::Eml)), SaveStart::EmlWorker);
    bool runningDuringSave = false;
    // JobRunning is 0 again when the worker returns, so it has to be sampled from inside, each
    // time the host receives a message.
    host.onSend = [&](const testing::SentMessage&) {
        runningDuringSave |= state.JobRunning.load() == 1;
    };
    const EmlSaveSummary summary = EmlWorker(state, host, options, "/home/u/Desktop/log.txt");
    EXPECT_TRUE(summary.Complete());
    EXPECT_TRUE(runningDuringSave);
    EXPECT_EQ(state.JobRunning.load(), 0);
    EXPECT_FALSE(host.progressVisible);
    const std::vector<std::string> tail(host.logPane.end() - 2, host.logPane.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"Saving Process Completed. destination folder path is: " +
                                            (dir / "out").string() + "/",
                                        "Log file path is : /home/u/Desktop/log.txt"}));
    EXPECT_EQ(host.messageBoxes,
              std::vector<std::string>{"Log file path is : /home/u/Desktop/log.txt"});
}

TEST_F(SaveJobFixture, APartialSaveSaysSoBeforeTheReport) {
    const auto a = dir.Write("a.mbox", "From a\n\nx\nFrom b\n\ny\n");
    Scan({a});
    // Cutting the file to 5 bytes after the scan leaves the offset table pointing past its end, so
    // neither of the two messages can be read.
    std::filesystem::resize_file(a, 5);
    ASSERT_EQ(SaveCommand(state, host, options, Dialog(SaveKind::Eml)), SaveStart::EmlWorker);
    EXPECT_FALSE(EmlWorker(state, host, options, "").Complete());
    // The two closing report lines come last, which puts the warning third from the end.
    EXPECT_EQ(*(host.logPane.end() - 3),
              "Not everything was saved: 2 message(s) and 0 mailbox(es) could not be saved; the "
              "lines above say why.");
}

}  // namespace
}  // namespace tarnwick
