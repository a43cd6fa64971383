// `tarnwick convert` end to end, through the built program.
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

// A conversion as a newcomer runs it, through the real program.
TEST(ConvertCommand, ConvertsToEmlAndExitsWithTheRightStatus) {
    if (std::getenv("TARNWICK_CLI") == nullptr)
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    const auto inbox =
        dir.Write("Inbox.mbox", "From a\nSubject: one\n\nx\nFrom b\nSubject: two\n\ny\n");
    std::string printed;  // what the last run printed, both streams
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"convert", "--quiet"});
        const CommandResult result = RunTarnwick(arguments);
        printed = result.out + result.err;
        return result.exitStatus;
    };
    const std::string out = (dir / "out").string();
    EXPECT_EQ(run({"--to", "eml", "--dest", out, inbox.string()}), 0);
    EXPECT_EQ(ReadFileBytes(dir / "out/Inbox.mbox/2.eml"), "Subject: two\r\n\r\ny\r\n");
    EXPECT_EQ(run({"--to", "eml", "--dest", out, "--hierarchy", inbox.string()}), 0);
    EXPECT_TRUE(std::filesystem::exists(out + inbox.string() + "/1.eml"));
    EXPECT_EQ(run({"--to", "eml", "--dest", out, inbox.string(), (dir / "missing.mbox").string()}),
              1);
    EXPECT_EQ(run({"--to", "pst", "--dest", out, inbox.string()}), 2);
    EXPECT_NE(printed.find("--to pst is not available in this build"), std::string::npos);
    EXPECT_EQ(run({"--to", "eml", "--dest", (dir / "nowhere").string(), inbox.string()}), 2);
}

}  // namespace
}  // namespace tarnwick
