// `tarnwick list` and `tarnwick show` end to end, through the built program.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "tests/content/ContentTestSupport.h"

namespace tarnwick {
namespace {

// Exit code and standard output of one run. A status of -1 means that no exit code was available,
// which covers an unset TARNWICK_CLI.
struct CommandRun {
    int status;
    std::string out;
};

// Runs the program through the shell and collects its output. The arguments are pasted into the
// command line as they are, so paths among them have to go through Quoted first.
CommandRun Tarnwick(const std::string& arguments) {
    const char* cli = std::getenv("TARNWICK_CLI");
    if (cli == nullptr) {
        return {-1, ""};
    }
    // Standard error is discarded so that diagnostics cannot disturb the exact comparisons of the
    // output.
    const std::string command = std::string("'") + cli + "' " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    // Reads until fread returns 0. The output must be drained before pclose, since a child blocked
    // on a full pipe would never exit. Appending n bytes keeps short reads and zero bytes intact.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code, so the code has to be unpacked. A process
    // ended by a signal has none and gives -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Single quotes keep spaces and shell characters in a path literal. The path itself must not
// contain a single quote.
std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

TEST(ListShowCommands, ListShowAndMhtOnAnMbox) {
    // Without the program Tarnwick would return -1 and the expectations would fail, so the test is
    // skipped instead.
    if (std::getenv("TARNWICK_CLI") == nullptr) {
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    }
    testing::TempDir dir;
    const auto mbox = testing::ContentFixture("lf-only.mbox");
    const CommandRun list = Tarnwick("list --temp " + Quoted(dir.path()) + " " + Quoted(mbox));
    EXPECT_EQ(list.status, 0);
    // Columns are separated by tabs, To stands before From, and the index counts from 0. The last
    // column is 1 when the message has attachments. Missing fields stay as empty columns, so the
    // third row still has six.
    EXPECT_EQ(list.out,
              "index\tto\tfrom\tsubject\tdate\tattachments\n"
              "0\tBob <bob@example.net>\tAlice <alice@example.org>\tFirst\t"
              "Tue, 14 May 2024 09:41:07 +0200\t0\n"
              "1\tAlice <alice@example.org>\tBob <bob@example.net>\tRe: First \xE2\x9C\x93\t"
              "Tue, 14 May 2024 10:00:00 +0200\t1\n"
              "2\t\t\tThird, without To and From\t\t0\n");

    const auto mht = dir / "out.mht";
    const CommandRun show =
        Tarnwick("show --json --mht " + Quoted(mht) + " " + Quoted(mbox) + " 1");
    EXPECT_EQ(show.status, 0);
    EXPECT_NE(show.out.find("\"attachments\": [\n    \"notes.pdf\"\n  ]"), std::string::npos)
        << show.out;
    EXPECT_TRUE(testing::ReadFileBytes(mht).starts_with("MIME-Version: 1.0\r\n"));

    // The mailbox holds messages 0 to 2, so 3 is a valid number that finds nothing and gives 1. A
    // word in place of the number, or no file at all, is a usage error and gives 2. A file that
    // cannot be found gives 1 again.
    EXPECT_EQ(Tarnwick("show " + Quoted(mbox) + " 3").status, 1) << "no such message";
    EXPECT_EQ(Tarnwick("show " + Quoted(mbox) + " one").status, 2);
    EXPECT_EQ(Tarnwick("list").status, 2);
    EXPECT_EQ(Tarnwick("list " + Quoted(dir / "missing.mbox")).status, 1);
}

TEST(ListShowCommands, MhtOutThatIsALinkIsReplacedNotFollowed) {
    if (std::getenv("TARNWICK_CLI") == nullptr) {
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    }
    testing::TempDir dir;
    const auto mbox = testing::ContentFixture("lf-only.mbox");
    const auto victim = dir.Write("victim.txt", "keep me");
    const auto out = dir / "out.mht";
    std::filesystem::create_symlink(victim, out);
    const CommandRun show = Tarnwick("show --temp " + Quoted(dir.path()) + " --mht " + Quoted(out) +
                                     " " + Quoted(mbox) + " 1");
    EXPECT_EQ(show.status, 0);
    // Writing through the link would have put the page into victim.txt, so its old text proves
    // that the link was not followed.
    EXPECT_EQ(testing::ReadFileBytes(victim), "keep me");
    // is_symlink looks at the link itself, while the read below would follow one. Both checks are
    // needed to show that out is now a regular page.
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    EXPECT_TRUE(testing::ReadFileBytes(out).starts_with("MIME-Version: 1.0\r\n"));
}

TEST(ListShowCommands, AttachmentNamesWithCommasStayWhole) {
    if (std::getenv("TARNWICK_CLI") == nullptr) {
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    }
    testing::TempDir dir;
    const auto mbox =
        dir.Write("commas.mbox",
                  "From a@example.org Mon Mar  4 09:12:00 2024\n"
                  "Subject: two files\n"
                  "MIME-Version: 1.0\n"
                  "Content-Type: multipart/mixed; boundary=b\n\n"
                  "--b\nContent-Type: text/plain\n\nsee the files\n"
                  "--b\nContent-Type: application/pdf; name=\"report, final.pdf\"\n\nP\n"
                  "--b\nContent-Type: application/pdf; name=\"b.pdf\"\n\nQ\n"
                  "--b--\n");
    const std::string temp = "--temp " + Quoted(dir.path()) + " ";
    const CommandRun text = Tarnwick("show " + temp + Quoted(mbox) + " 0");
    EXPECT_EQ(text.status, 0);
    // One line per attachment, in message order. Splitting the names at commas would give three
    // lines here instead of two.
    EXPECT_NE(text.out.find("Attachment:\treport, final.pdf\nAttachment:\tb.pdf\n"),
              std::string::npos)
        << text.out;
    const CommandRun json = Tarnwick("show --json " + temp + Quoted(mbox) + " 0");
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"attachments\": [\n    \"report, final.pdf\",\n    \"b.pdf\"\n  ]"),
              std::string::npos)
        << json.out;
}

}  // namespace
}  // namespace tarnwick
