// Listings of many messages and messages too big for the memory a run has left: rows are
// printed as they are made (on a terminal too, where they show while the run goes on), in the
// same form as a short listing, and a message that does not fit is skipped with its reason
// instead of ending the run.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::RunTarnwickIn;
using testing::TempDir;

std::string Messages(int count, int longSubjectAt = -1) {
    std::string bytes;
    for (int k = 1; k <= count; ++k) {
        const std::string subject =
            k == longSubjectAt ? std::string(300, 'L') : "m" + std::to_string(k);
        bytes += "From a Mon Mar  4 09:12:00 2024\nFrom: a@example.org\nSubject: " + subject +
                 "\n\nbody\n";
    }
    return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(LongListing, JsonIsOneIndentedArrayWrittenElementByElement) {
    TempDir dir;
    dir.Write("Two.mbox",
              "From a Mon Mar  4 09:12:00 2024\nFrom: Ann <ann@example.org>\nTo: b@example.net\n"
              "Subject: one\nDate: Mon, 4 Mar 2024 09:12:00 +0000\n\nx\n"
              "From a Mon Mar  4 09:12:00 2024\nSubject: two \"quoted\"\nContent-Type: "
              "multipart/mixed; boundary=b\n\n--b\nContent-Type: application/pdf; "
              "name=a.pdf\n\n%PDF\n--b--\n");
    const auto two = RunTarnwickIn(dir.path(), {"list", "--json", "Two.mbox"});
    EXPECT_EQ(two.exitStatus, 0) << two.err;
    EXPECT_EQ(two.out,
              "[\n"
              "  {\n"
              "    \"attachments\": 0,\n"
              "    \"date\": \"Mon, 4 Mar 2024 09:12:00 +0000\",\n"
              "    \"from\": \"Ann <ann@example.org>\",\n"
              "    \"index\": 1,\n"
              "    \"subject\": \"one\",\n"
              "    \"to\": \"b@example.net\"\n"
              "  },\n"
              "  {\n"
              "    \"attachments\": 1,\n"
              "    \"date\": \"\",\n"
              "    \"from\": \"\",\n"
              "    \"index\": 2,\n"
              "    \"subject\": \"two \\\"quoted\\\"\",\n"
              "    \"to\": \"\"\n"
              "  }\n"
              "]\n");

    dir.Write("Empty.mbox", "");
    EXPECT_EQ(RunTarnwickIn(dir.path(), {"list", "--json", "Empty.mbox"}).out, "[]\n");

    dir.Write("Many.mbox", Messages(2500));
    const auto many = RunTarnwickIn(dir.path(), {"list", "--json", "Many.mbox"});
    EXPECT_EQ(many.exitStatus, 0) << many.err;
    const nlohmann::json parsed = nlohmann::json::parse(many.out);
    ASSERT_EQ(parsed.size(), 2500U);
    for (std::size_t k = 0; k < parsed.size(); ++k) {
        ASSERT_EQ(parsed[k]["index"], k + 1);
        ASSERT_EQ(parsed[k]["subject"], "m" + std::to_string(k + 1));
    }
}

// Columns are measured on the first thousand rows and kept: every line of a long listing lines
// up with the header, and a later cell wider than its column is cut like any other.
TEST(LongListing, ColumnsOfALongListingLineUpWithTheHeader) {
    TempDir dir;
    dir.Write("Many.mbox", Messages(3000, 2000));
    const auto run = RunTarnwickIn(dir.path(), {"list", "--columns", "Many.mbox"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3001U);
    const std::size_t subjectColumn = lines[0].find("subject");
    ASSERT_NE(subjectColumn, std::string::npos);
    for (const std::size_t k : {1, 999, 1000, 1999, 2999}) {
        EXPECT_EQ(lines[k].find("m" + std::to_string(k)), subjectColumn) << lines[k];
    }
    const std::string& wide = lines[2000];
    EXPECT_EQ(wide.find('L'), subjectColumn) << wide;
    EXPECT_NE(wide.find("L~"), std::string::npos) << wide;
    EXPECT_LE(wide.size(), 100U);  // no terminal: 100 columns
    EXPECT_EQ(lines[2000].substr(0, 4), "2000");
}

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

// On a terminal each line goes out when it is made: the first rows of a long listing are on
// the screen before the listing has ended (before, nothing showed until the end). The list
// fill logs its closing hint on stderr (shown with --verbose) once the last row is made.
TEST(LongListing, TerminalShowsTheFirstRowsBeforeTheListingEnds) {
    TempDir dir;
    const auto mbox = dir.Write("Many.mbox", Messages(50000)).string();
    int terminal = -1;
    int device = -1;
    ASSERT_EQ(::openpty(&terminal, &device, nullptr, nullptr, nullptr), 0);
    int errPipe[2];
    ASSERT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
    const pid_t child = Start({"--verbose", "list", mbox}, device, errPipe[1]);
    ::close(device);
    ::close(errPipe[1]);
    ASSERT_GT(child, 0);

    constexpr std::string_view kEnd = "Click on emails items to see preview.";
    std::string screen;
    std::string log;
    bool rowBeforeEnd = false;
    pollfd fds[2] = {{terminal, POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        // The terminal first: of two lines that are both waiting, its line was written first
        // whenever the order matters.
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[k].fd);
                fds[k].fd = -1;  // the end (a terminal whose other side is closed gives EIO)
                continue;
            }
            (k == 0 ? screen : log).append(buffer, static_cast<std::size_t>(n));
            if (k == 0 && log.find(kEnd) == std::string::npos &&
                screen.find("\n1 ") != std::string::npos) {
                rowBeforeEnd = true;
            }
        }
    }
    EXPECT_EQ(ExitStatusOf(child), 0) << log;
    EXPECT_NE(log.find(kEnd), std::string::npos) << log;
    EXPECT_TRUE(rowBeforeEnd) << "the first row showed only when the listing had ended";
    EXPECT_NE(screen.find("\n50000 "), std::string::npos);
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
