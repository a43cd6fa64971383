#include "output/SaveJob.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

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
    SaveJobFixture() : host(state) {
        std::filesystem::create_directory(dir / "temp");
        std::filesystem::create_directory(dir / "out");
        state.ChosenTempPath = dir / "temp";
    }

    void Scan(const std::vector<std::filesystem::path>& files) {
        ASSERT_TRUE(ScanFiles(state, host, files));
        host.logPane.clear();
        host.messageBoxes.clear();
    }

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

    host.tree.SetCheck(host.tree.GetRootItem(), true);
    state.JobRunning = 1;
    EXPECT_EQ(SaveCommand(state, host, options, Dialog(SaveKind::Eml)), SaveStart::Nothing);
    EXPECT_EQ(host.messageBoxes.back(), "Please stop the running process to continue the process.");
    state.JobRunning = 0;
    EXPECT_EQ(dialogs, 0);
}

TEST_F(SaveJobFixture, CancelLeavesTheWorkFolderAndOkClearsIt) {
    Scan({dir.Write("a.mbox", "From a\n\nx\n")});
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
    std::filesystem::resize_file(a, 5);
    ASSERT_EQ(SaveCommand(state, host, options, Dialog(SaveKind::Eml)), SaveStart::EmlWorker);
    EXPECT_FALSE(EmlWorker(state, host, options, "").Complete());
    EXPECT_EQ(*(host.logPane.end() - 3),
              "Not everything was saved: 2 message(s) and 0 mailbox(es) could not be saved; the "
              "lines above say why.");
}

// A conversion as a newcomer runs it, through the real program.
TEST(ConvertCommand, ConvertsToEmlAndExitsWithTheRightStatus) {
    const char* cli = std::getenv("TARNWICK_CLI");
    if (cli == nullptr)
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    const auto inbox =
        dir.Write("Inbox.mbox", "From a\nSubject: one\n\nx\nFrom b\nSubject: two\n\ny\n");
    const auto run = [&](const std::string& arguments) {
        const std::string command = std::string(cli) + " convert --quiet " + arguments + " > " +
                                    (dir / "stdout").string() + " 2>&1";
        return WEXITSTATUS(std::system(command.c_str()));
    };
    const std::string out = (dir / "out").string();
    EXPECT_EQ(run("--to eml --dest " + out + " " + inbox.string()), 0);
    EXPECT_EQ(ReadFileBytes(dir / "out/Inbox.mbox/2.eml"), "Subject: two\r\n\r\ny\r\n");
    EXPECT_EQ(run("--to eml --dest " + out + " --hierarchy " + inbox.string()), 0);
    EXPECT_TRUE(std::filesystem::exists(out + inbox.string() + "/1.eml"));
    EXPECT_EQ(run("--to eml --dest " + out + " " + inbox.string() + " " +
                  (dir / "missing.mbox").string()),
              1);
    EXPECT_EQ(run("--to msg --dest " + out + " " + inbox.string()), 2);
    EXPECT_NE(ReadFileBytes(dir / "stdout").find("--to msg is not available in this build"),
              std::string::npos);
    EXPECT_EQ(run("--to eml --dest " + (dir / "nowhere").string() + " " + inbox.string()), 2);
}

}  // namespace
}  // namespace tarnwick
