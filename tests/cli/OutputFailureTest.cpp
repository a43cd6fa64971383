// Runs that cannot deliver what they print: standard output on a full device, an activity log
// that stops taking lines half-way (a file size limit stands in for a full disk) or cannot be
// opened at all. None may end as if all were well.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::CommandResult;
using testing::ReadFileBytes;
using testing::TempDir;

std::string Quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs tarnwick through sh with `setup` before it (ulimit, traps) and stdout sent to `out`.
CommandResult RunInShell(const std::string& setup, const std::string& arguments,
                         const std::string& out, const TempDir& dir) {
    const std::string err = (dir / "stderr.txt").string();
    const std::string script = setup + "; exec " + Quote(std::getenv("TARNWICK_CLI")) + " " +
                               arguments + " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
    const int status = std::system(("sh -c " + Quote(script)).c_str());
    CommandResult result;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadFileBytes(err);
    return result;
}

std::string ManyMessages(int count) {
    std::string bytes;
    for (int k = 0; k < count; ++k) {
        bytes +=
            "From a Mon Mar  4 09:12:00 2024\nSubject: message " + std::to_string(k) + "\n\nbody\n";
    }
    return bytes;
}

TEST(OutputFailure, StandardOutputOnAFullDeviceFailsTheRun) {
    TempDir dir;
    const auto mbox = dir.Write("box.mbox", ManyMessages(3));
    const struct {
        const char* name;
        std::string arguments;
    } cases[] = {
        {"list", "list " + Quote(mbox.string())},
        {"list --json", "list --json " + Quote(mbox.string())},
        {"scan", "scan " + Quote(mbox.string())},
        {"show", "show " + Quote(mbox.string()) + " 0"},
    };
    for (const auto& c : cases) {
        const CommandResult result = RunInShell("true", "--quiet " + c.arguments, "/dev/full", dir);
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_EQ(result.err,
                  "tarnwick: the output could not be written to standard output: No space left "
                  "on device\n")
            << c.name;
    }
}

TEST(OutputFailure, LinesTheActivityLogLosesFailTheRun) {
    TempDir dir;
    const auto mbox = dir.Write("box.mbox", ManyMessages(200));
    const auto log = dir / "run.log";
    std::filesystem::create_directories(dir / "out");
    // A size limit of 4 KiB makes the log refuse lines long before the run ends; SIGXFSZ is
    // ignored so that the write fails instead of ending the process.
    const CommandResult result =
        RunInShell("trap '' XFSZ; ulimit -f 4",
                   "--quiet --log-file " + Quote(log.string()) + " convert --to eml --dest " +
                       Quote((dir / "out").string()) + " " + Quote(mbox.string()),
                   (dir / "stdout.txt").string(), dir);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("lines could not be written to the activity log " + log.string() +
                              ": File too large"),
              std::string::npos)
        << result.err;
    EXPECT_LE(std::filesystem::file_size(log), 4096u);
}

TEST(OutputFailure, AnActivityLogThatCannotBeOpenedIsNoUsageError) {
    TempDir dir;
    const auto mbox = dir.Write("box.mbox", ManyMessages(1));
    const struct {
        const char* name;
        std::string logFile;
        const char* reason;
    } cases[] = {
        {"full device", "/dev/full", "No space left on device"},
        {"missing folder", (dir / "no" / "such" / "log.txt").string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        const CommandResult result =
            testing::RunTarnwick({"--log-file", c.logFile, "scan", mbox.string()});
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_NE(result.err.find("cannot write the activity log " + c.logFile + ": " + c.reason),
                  std::string::npos)
            << c.name << ": " << result.err;
        EXPECT_EQ(result.err.find("usage:"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
