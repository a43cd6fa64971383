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

// A big message is summarised from the mailbox file instead of a copy in memory; its row is
// the one a small message with the same header and parts gets.
TEST(LongListing, ABigMessageIsListedLikeASmallOne) {
    TempDir dir;
    const std::string from = "From a Mon Mar  4 09:12:00 2024\r\n";
    const std::string head =
        "From: Ann <ann@example.org>\r\nTo: b@example.net\r\nSubject: "
        "=?utf-8?q?caf=C3=A9?=\r\nDate: Mon, 4 Mar 2024 09:12:00 +0000\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: "
        "text/plain\r\n\r\nhello\r\n--b\r\nContent-Type: application/octet-stream; "
        "name=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    std::string content;
    for (const std::size_t size : {std::size_t{100}, std::size_t{9} << 20}) {
        std::string body;
        while (body.size() < size) {
            body += std::string(76, 'A') + "\r\n";
        }
        content += from + head + body + "--b--\r\n";
    }
    dir.Write("Big.mbox", content + from + "Subject: last\r\n\r\nx\r\n");
    const auto run = RunTarnwickIn(dir.path(), {"list", "Big.mbox"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string row =
        "\tb@example.net\tAnn <ann@example.org>\tcaf\xC3\xA9\tMon, 4 Mar 2024 09:12:00 +0000\t1\n";
    EXPECT_EQ(run.out, "index\tto\tfrom\tsubject\tdate\tattachments\n1" + row + "2" + row +
                           "3\t\t\tlast\t\t0\n");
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

struct LimitedRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

LimitedRun RunWithAddressSpace(const TempDir& dir, const std::vector<std::string>& arguments,
                               rlim_t bytes) {
    const auto outFile = dir / "stdout";
    const auto errFile = dir / "stderr";
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child = Start(arguments, out, err, bytes);
    ::close(out);
    ::close(err);
    LimitedRun run;
    if (child > 0) {
        run.exitStatus = ExitStatusOf(child);
    }
    run.out = testing::ReadFileBytes(outFile);
    run.err = testing::ReadFileBytes(errFile);
    return run;
}

std::string BigThenSmall(std::string_view lineEnd) {
    const std::string from = "From a Mon Mar  4 09:12:00 2024";
    std::string body;
    const std::string line = std::string(76, 'x') + std::string(lineEnd);
    while (body.size() < (96U << 20)) {
        body += line;
    }
    const std::string end(lineEnd);
    return from + end + "Subject: big" + end + end + body + end + from + end + "Subject: small" +
           end + end + "small" + end;
}

// Under an address space limit of 200 MB a message of 96 MiB does not fit where the work holds
// it in memory: it is skipped with a line that says so, the run goes on to the next message and
// ends with status 1 (before, the allocation failed and the run ended on a signal with nothing
// printed). The list reads a message with CR LF line ends from the file instead, and lists it.
TEST(LongListing, AMessageTooBigForTheMemoryLeftIsSkipped) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space when it starts, "
                        "so its builds cannot run under an address space limit";
    }
    TempDir dir;
    const auto crlf = dir.Write("Big.mbox", BigThenSmall("\r\n")).string();
    const auto lf = dir.Write("BigLf.mbox", BigThenSmall("\n")).string();
    dir.Write("out/.keep", "");
    constexpr rlim_t kLimit = rlim_t{200} << 20;

    const LimitedRun listed = RunWithAddressSpace(dir, {"list", crlf}, kLimit);
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "index\tto\tfrom\tsubject\tdate\tattachments\n1\t\t\tbig\t\t0\n2\t\t\tsmall\t\t0\n");

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string line;  // how the job says that message 1 is left out
    } cases[] = {
        {"list, LF line ends", {"list", lf}, "Message 1 of BigLf.mbox cannot be read: "},
        {"show", {"show", crlf, "1"}, "Message 1 cannot be read: "},
        {"convert --to eml",
         {"convert", "--to", "eml", "--dest", (dir / "out").string(), crlf},
         "Could not save " + (dir / "out/Big.mbox/1.eml").string() + ": "},
    };
    for (const auto& c : cases) {
        const LimitedRun run = RunWithAddressSpace(dir, c.arguments, kLimit);
        EXPECT_EQ(run.exitStatus, 1) << c.name;
        EXPECT_NE(run.err.find(c.line + "message 1 is too big for the memory left"),
                  std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("left under the process's address space limit"), std::string::npos)
            << c.name << ": " << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out/Big.mbox/1.eml"));
    EXPECT_EQ(testing::ReadFileBytes(dir / "out/Big.mbox/2.eml"),
              "Subject: small\r\n\r\nsmall\r\n");
}

}  // namespace
}  // namespace tarnwick
