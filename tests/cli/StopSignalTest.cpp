// Ctrl-C (SIGINT) and SIGTERM work as Stop for the long commands: the run ends early with exit
// 1 and its summary, and leaves neither a half-written output (no hidden ".partial" file, no
// snapshot) nor its private working folder.

#include <gtest/gtest.h>

#include <signal.h>

#include "tests/cli/CliProcess.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::RunTarnwickIn;
using testing::SignalWhen;
using testing::TempDir;

namespace fs = std::filesystem;

// Lists one folder without going into subfolders. The iterator gives names in no fixed order, so
// they are sorted before a test compares them with a literal list. Hidden names are included,
// which is what lets the tests notice a leftover ".partial" file.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Builds an mbox of numbered messages, counting from 1. Each has a "From x" separator, a subject,
// an empty line and a body of 100 times 'y', so a message that was cut short can be told by its
// ending.
std::string ManyMessages(int count) {
    std::string mbox;
    for (int k = 1; k <= count; ++k) {
        mbox +=
            "From x\nSubject: message " + std::to_string(k) + "\n\n" + std::string(100, 'y') + "\n";
    }
    return mbox;
}

struct StopCase {
    const char* name;
    int signal;
};

// Each test runs once per signal, with a fresh folder each time, and expects the same result from
// both.
const StopCase kSignals[] = {{"Ctrl-C", SIGINT}, {"SIGTERM", SIGTERM}};

TEST(StopSignals, ConvertStopsAfterTheMessageItWritesAndStillSummarizes) {
    for (const StopCase& stop : kSignals) {
        SCOPED_TRACE(stop.name);
        TempDir dir;
        dir.Write("big.mbox", ManyMessages(3000));
        // Writing the .keep files creates the two folders. They also give the later check a known
        // content: a temp folder that lists just ".keep" has no working folder left in it.
        dir.Write("out/.keep", "");
        dir.Write("temp/.keep", "");
        // The run has to be interrupted while messages are being saved, hence the large mailbox
        // and a signal tied to the "Saving: " text.
        const auto run = RunTarnwickIn(
            dir.path(),
            {"--verbose", "--temp", "temp", "convert", "--to", "eml", "--dest", "out", "big.mbox"},
            SignalWhen{"Saving: ", stop.signal});
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_NE(run.err.find("Saving was stopped: messages "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("stopped before the end, the rest was not saved."),
                  std::string::npos)
            << run.err;
        // A count strictly between 0 and 3000 shows that the stop came in the middle of the work.
        // The files are numbered from 1, so the count is also the name of the last one: with 7
        // files that is 7.eml.
        const std::size_t saved = NamesIn(dir / "out/big.mbox").size();
        EXPECT_GT(saved, 0U);
        EXPECT_LT(saved, 3000U);
        // Every file that is there is whole: the last one written ends as its message does.
        const std::string last =
            testing::ReadFileBytes(dir / "out/big.mbox" / (std::to_string(saved) + ".eml"));
        // The mbox had LF line ends and the saved file has CR LF. It ends with the 100th 'y',
        // without the line break that came before the next separator.
        EXPECT_TRUE(last.ends_with("\r\n\r\n" + std::string(100, 'y'))) << last.substr(0, 60);
        EXPECT_EQ(NamesIn(dir / "temp"), std::vector<std::string>{".keep"})
            << "the private working folder is removed";
    }
}

// A PST is one output for the whole input, so a stopped import leaves nothing behind, unlike
// convert, which keeps the files it has finished.
TEST(StopSignals, EmlToPstLeavesNoPstAndNoPartialFile) {
    for (const StopCase& stop : kSignals) {
        SCOPED_TRACE(stop.name);
        TempDir dir;
        for (int k = 1; k <= 2000; ++k) {
            dir.Write("mail/" + std::to_string(k) + ".eml",
                      "Subject: " + std::to_string(k) + "\r\n\r\ntext\r\n");
        }
        dir.Write("temp/.keep", "");
        const auto run = RunTarnwickIn(
            dir.path(), {"--verbose", "--temp", "temp", "eml-to-pst", "out.pst", "mail"},
            SignalWhen{"Imported: ", stop.signal});
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_NE(run.err.find("of 2000 messages; no PST was written."), std::string::npos)
            << run.err;
        // The folder then holds just what the test put there. The listing shows dot files too, so
        // a hidden partial file would make the lists differ.
        EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"mail", "temp"}))
            << "neither out.pst nor a hidden partial file";
        EXPECT_EQ(NamesIn(dir / "temp"), std::vector<std::string>{".keep"});
    }
}

// Stops between input files rather than inside one: 300 mailboxes of two messages each leave
// plenty to scan after the first "Processing File: " text.
TEST(StopSignals, SnapshotSaveDuringTheScanWritesNoSnapshot) {
    for (const StopCase& stop : kSignals) {
        SCOPED_TRACE(stop.name);
        TempDir dir;
        std::vector<std::string> arguments = {"--verbose", "--temp", "temp",
                                              "snapshot",  "save",   "all.snap"};
        for (int k = 1; k <= 300; ++k) {
            const std::string name = "box" + std::to_string(k) + ".mbox";
            dir.Write("boxes/" + name, ManyMessages(2));
            arguments.push_back("boxes/" + name);
        }
        dir.Write("temp/.keep", "");
        const auto run =
            RunTarnwickIn(dir.path(), arguments, SignalWhen{"Processing File: ", stop.signal});
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_NE(run.err.find("Stopped during the scan; no snapshot was written."),
                  std::string::npos)
            << run.err;
        // "all.snap" would sort before "boxes" here if a snapshot had been written from the part
        // already scanned.
        EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"boxes", "temp"}));
        EXPECT_EQ(NamesIn(dir / "temp"), std::vector<std::string>{".keep"});
    }
}

}  // namespace
}  // namespace tarnwick
