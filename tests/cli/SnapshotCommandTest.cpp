// `tarnwick snapshot` end to end, through the built program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::CommandResult;
using testing::ReadFileBytes;
using testing::RunTarnwick;
using testing::TempDir;

// The command a newcomer runs: save, load, save again, through the real program.
TEST(SnapshotCommand, SaveLoadSaveThroughTheCommandLine) {
    if (std::getenv("TARNWICK_CLI") == nullptr)
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    // Two lines that begin with "From " make two messages, which is where the 2 in the expected
    // load output comes from.
    const auto inbox = dir.Write("Inbox.mbox", "From a\nx\nFrom b\ny\n");
    // Takes its arguments by value so that it can put the subcommand and the flag in front of
    // them: {"load", x} runs as snapshot --quiet load x.
    const auto snapshot = [](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"snapshot", "--quiet"});
        return RunTarnwick(arguments);
    };
    ASSERT_EQ(snapshot({"save", (dir / "1.snap").string(), inbox.string()}).exitStatus, 0);
    const CommandResult load = snapshot({"load", (dir / "1.snap").string()});
    ASSERT_EQ(load.exitStatus, 0);
    EXPECT_EQ(load.out, "2\t" + inbox.string() + "\n");
    ASSERT_EQ(snapshot({"save", (dir / "2.snap").string(), inbox.string()}).exitStatus, 0);
    // The two saves differ in output name and in time, so equal bytes mean that neither finds its
    // way into the snapshot.
    EXPECT_EQ(ReadFileBytes(dir / "2.snap"), ReadFileBytes(dir / "1.snap"));
    // Four 0xFF bytes are no snapshot, and load has to answer with exit status 1.
    dir.Write("bad.snap", std::string("\xff\xff\xff\xff", 4));
    EXPECT_EQ(snapshot({"load", (dir / "bad.snap").string()}).exitStatus, 1);
}

}  // namespace
}  // namespace tarnwick
