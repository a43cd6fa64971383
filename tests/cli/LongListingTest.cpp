// Messages too big for the memory a run has left: a message that does not fit is skipped with
// its reason instead of ending the run.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::TempDir;

extern "C" char** environ;

// Starts the built program with stdout and stderr on the descriptors given and, when asked,
// its address space limited, the way a user's `ulimit -v` would.
pid_t Start(const std::vector<std::string>& arguments, int out, int err,
            std::optional<rlim_t> addressSpace = std::nullopt) {
    const char* program = std::getenv("TARNWICK_CLI");
    if (program == nullptr) {
        ADD_FAILURE() << "TARNWICK_CLI is not set (run the tests through ctest)";
        return -1;
    }
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec.
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (addressSpace) {
            const struct rlimit limit = {*addressSpace, *addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execve(program, argv.data(), environ);
        ::_exit(127);
    }
    return child;
}

int ExitStatusOf(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A message that needs more memory than the process may still take is skipped with a line
// that says so, and the run goes on to the next message and ends with status 1; without the
// check the allocation failed and the run ended on a signal with nothing printed.
TEST(LongListing, AMessageTooBigForTheMemoryLeftIsSkipped) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space when it starts, "
                        "so its builds cannot run under an address space limit";
    }
    TempDir dir;
    const std::string big(96 << 20, 'x');
    const auto mbox =
        dir.Write("Big.mbox", "From a Mon Mar  4 09:12:00 2024\r\nSubject: big\r\n\r\n" + big +
                                  "\r\nFrom a Mon Mar  4 09:12:00 2024\r\nSubject: "
                                  "small\r\n\r\nsmall\r\n")
            .string();
    dir.Write("out/.keep", "");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string logged;
    } cases[] = {
        {"list", {"list", mbox}, "Message 1 of Big.mbox cannot be read: "},
        {"convert --to eml",
         {"convert", "--to", "eml", "--dest", (dir / "out").string(), mbox},
         ""},
    };
    for (const auto& c : cases) {
        const auto outFile = dir / "stdout";
        const auto errFile = dir / "stderr";
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t child = Start(c.arguments, out, err, rlim_t{200} << 20);
        ::close(out);
        ::close(err);
        ASSERT_GT(child, 0);
        EXPECT_EQ(ExitStatusOf(child), 1) << c.name;
        const std::string printed = testing::ReadFileBytes(outFile);
        const std::string problems = testing::ReadFileBytes(errFile);
        EXPECT_NE(problems.find(c.logged + "message 0 is too big for the memory left"),
                  std::string::npos)
            << c.name << ": " << problems;
        EXPECT_NE(problems.find("left under the process's address space limit"), std::string::npos)
            << c.name << ": " << problems;
        if (c.name == std::string("list")) {
            EXPECT_EQ(printed, "index\tto\tfrom\tsubject\tdate\tattachments\n2\t\t\tsmall\t\t0\n");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out/Big.mbox/1.eml"));
    EXPECT_EQ(testing::ReadFileBytes(dir / "out/Big.mbox/2.eml"),
              "Subject: small\r\n\r\nsmall\r\n");
}

}  // namespace
}  // namespace tarnwick
