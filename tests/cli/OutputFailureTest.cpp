// Runs that cannot deliver what they print: standard output on a full device, an activity log
// that stops taking lines half-way (a file size limit stands in for a full disk) or cannot be
// opened at all. None may end as if all were well.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::TempDir;

std::string ManyMessages(int count) {
    std::string bytes;
    for (int k = 0; k < count; ++k) {
        bytes +=
            "From a Mon Mar  4 09:12:00 2024\nSubject: message " + std::to_string(k) + "\n\nbody\n";
    }
    return bytes;
}

// Lowers the file size limit for the processes started while the object lives (a child keeps
// its parent's limits), with SIGXFSZ ignored so that a write past it fails with EFBIG instead
// of ending the process. The test process itself writes no file meanwhile.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit saved_ {};
    void (*previous_)(int) = SIG_DFL;
};

TEST(OutputFailure, StandardOutputOnAFullDeviceFailsTheRun) {
    TempDir dir;
    const auto mbox = dir.Write("box.mbox", ManyMessages(3)).string();
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"list", {"list", mbox}},
        {"list --json", {"list", "--json", mbox}},
        {"scan", {"scan", mbox}},
        {"show", {"show", mbox, "1"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"--quiet"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto run = testing::RunTarnwickWithStdoutTo(dir.path(), "/dev/full", arguments);
        EXPECT_EQ(run.exitStatus, 1) << c.name;
        EXPECT_EQ(run.err,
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
    testing::ProcessRun run;
    {
        // 4 KiB make the log refuse lines long before the run ends.
        const FileSizeLimit limit(4096);
        run = testing::RunTarnwickIn(
            dir.path(), {"--quiet", "--log-file", log.string(), "convert", "--to", "eml", "--dest",
                         (dir / "out").string(), mbox.string()});
    }
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("lines could not be written to the activity log " + log.string() +
                           ": File too large"),
              std::string::npos)
        << run.err;
    EXPECT_LE(std::filesystem::file_size(log), 4096u);
}

// A log the system will not open or lock is no mistake on the command line: status 1 with the
// reason, not 2 with the usage text.
TEST(OutputFailure, AnActivityLogThatCannotBeOpenedIsNoUsageError) {
    TempDir dir;
    const auto mbox = dir.Write("box.mbox", ManyMessages(1));
    const auto held = dir.Write("held.log", std::string("\xFF\xFE", 2));
    const int holder = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0) << "another run that writes this log";
    const struct {
        const char* name;
        std::string logFile;
        const char* reason;
    } cases[] = {
        {"missing folder", (dir / "no" / "such" / "log.txt").string(), "No such file or directory"},
        {"held by another run", held.string(), "the file is in use by another program"},
    };
    for (const auto& c : cases) {
        const auto result = testing::RunTarnwick({"--log-file", c.logFile, "scan", mbox.string()});
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_NE(result.err.find("cannot write the activity log " + c.logFile + ": " + c.reason),
                  std::string::npos)
            << c.name << ": " << result.err;
        EXPECT_EQ(result.err.find("usage:"), std::string::npos) << c.name;
    }
    ::close(holder);
}

}  // namespace
}  // namespace tarnwick
