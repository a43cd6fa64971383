/*
 * Runs the command line and checks its exit status, standard output and standard error separately.
 * The scan tests cover one row per path, the JSON form, the activity log and the escaping of odd
 * file names, which the check command must share. Status 1 means that a path could not be read or
 * failed its check, and 2 that the command line itself was wrong. Each test that needs files
 * writes them to its own temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::RunTarnwick;
using testing::TempDir;

TEST(ScanCommand, PrintsCountsAndMarksWhatCannotBeRead) {
    TempDir dir;
    // Separators without a date, and without a blank line before them, still count: two messages.
    const auto inbox = dir.Write("Inbox.mbox", "From a\nx\nFrom b\ny\n");
    const auto result = RunTarnwick(
        {"scan", "--verbose", inbox.string(), (dir / "gone.mbox").string(), dir.path().string()});
    EXPECT_EQ(result.exitStatus, 1);
    // Rows keep the order of the arguments, and a path that cannot be read gets "-" in place of a
    // count without ending the run.
    EXPECT_EQ(result.out, "2\t" + inbox.string() + "\n-\t" + (dir / "gone.mbox").string() +
                              "\n-\t" + dir.path().string() + "\n");
    EXPECT_NE(result.err.find("Total number of emails found: (2)"), std::string::npos);
    EXPECT_NE(result.err.find(dir.path().string() + ": a folder, not a mailbox file"),
              std::string::npos);
}

TEST(ScanCommand, JsonAndActivityLogFile) {
    TempDir dir;
    // There is no "From " line here, yet the .imm file must count as one message.
    const auto box = dir.Write("box.imm", "x\nMIME-Version: 1.0\n\nbody\n");
    const auto result =
        RunTarnwick({"--quiet", "scan", "--json", "--log-file", dir.path().string(), box.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "") << "--quiet prints no log lines";
    EXPECT_NE(result.out.find("\"imm\": true"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"messages\": 1"), std::string::npos) << result.out;
    bool logWritten = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        // Given a folder, --log-file makes a file of its own naming inside it. rfind with position
        // 0 matches only at the start of the name.
        logWritten |= entry.path().filename().string().rfind("VeltraneTarnboxConv_log_", 0) == 0;
    }
    EXPECT_TRUE(logWritten);
}

TEST(CommandLine, VersionIsTheProjectVersion) {
    const auto result = RunTarnwick({"--version"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, std::string("tarnwick ") + TARNWICK_PROJECT_VERSION + "\n");
    EXPECT_EQ(result.err, "");
}

TEST(ScanCommand, UsageErrorsExitWithTwo) {
    // In order: no command, no path, an unknown option, an unknown command, and an option without
    // its value.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"scan"}, {"scan", "--bogus", "x"}, {"frobnicate"}, {"scan", "--temp"}};
    for (const auto& arguments : cases) {
        const auto result = RunTarnwick(arguments);
        EXPECT_EQ(result.exitStatus, 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_FALSE(result.err.empty());
    }
}

TEST(ScanCommand, PathsThatWouldBreakTheOutputAreEscaped) {
    TempDir dir;
    // A raw tab or line break in a name would add a column or a row to the output.
    const auto odd = dir.Write("a\tb\nc.mbox", "From a\nx\n");
    const auto latin1 = dir.Write("caf\xE9\\.mbox", "From a\nx\n");
    const std::string folder = dir.path().string();

    const auto tsv = RunTarnwick({"--quiet", "scan", odd.string(), latin1.string()});
    EXPECT_EQ(tsv.exitStatus, 0) << tsv.err;
    // Tab, line break and backslash are escaped, while the byte E9 passes through unchanged.
    EXPECT_EQ(tsv.out, "1\t" + folder + "/a\\tb\\nc.mbox\n1\t" + folder + "/caf\xE9\\\\.mbox\n");

    // JSON text has to be valid UTF-8, which a lone E9 byte is not, so here it must be spelled
    // out.
    const auto json = RunTarnwick({"--quiet", "scan", "--json", latin1.string()});
    EXPECT_EQ(json.exitStatus, 0) << json.err;
    // In the JSON text: the byte as \xE9 and the backslash doubled, each backslash escaped.
    EXPECT_NE(json.out.find("\"path\": \"" + folder + "/caf\\\\xE9\\\\\\\\.mbox\""),
              std::string::npos)
        << json.out;

    const auto check = RunTarnwick({"check", odd.string()});
    EXPECT_EQ(check.exitStatus, 1);
    // A raw line break from the name would make this count two.
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 1) << check.out;
    EXPECT_TRUE(check.out.starts_with(folder + "/a\\tb\\nc.mbox: ")) << check.out;
}

}  // namespace
}  // namespace tarnwick
