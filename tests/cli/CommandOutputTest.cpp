// What the commands show and how they read their arguments, through the built program: the
// terminal's share of the activity log, help and version, kinds in any case, relative names,
// one numbering for list, show and the files convert writes, the message text, unfolded
// header values, snapshots in place of scans, eml-to-pst over convert's folders, and runs
// sharing one --temp.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <thread>

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CliProcess.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::RunTarnwickIn;
using testing::TempDir;

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Compares the same conversion at three levels of output, each into a folder of its own so that no
// run meets files left by an earlier one.
TEST(CommandOutput, TerminalShowsProblemsAndOneSummaryUnlessVerbose) {
    TempDir dir;
    dir.Write("Inbox.mbox", testing::kTwoMessageMbox);
    dir.Write("out/.keep", "");
    dir.Write("again/.keep", "");
    dir.Write("quiet/.keep", "");
    const auto normal =
        RunTarnwickIn(dir.path(), {"convert", "--to", "eml", "--dest", "out", "Inbox.mbox"});
    EXPECT_EQ(normal.exitStatus, 0) << normal.err;
    // Comparing the whole of stderr, not a part of it, is what proves there is one summary line
    // and nothing else.
    EXPECT_EQ(normal.err, "Saved 2 message(s) as .eml files in out/Inbox.mbox/.\n");

    const auto verbose = RunTarnwickIn(
        dir.path(), {"--verbose", "convert", "--to", "eml", "--dest", "again", "Inbox.mbox"});
    EXPECT_EQ(verbose.exitStatus, 0);
    // The log names the mailbox by its absolute path although the argument was relative; the
    // summary keeps the destination as it was typed.
    EXPECT_TRUE(Holds(verbose.err, "Processing File: " + (dir / "Inbox.mbox").string() + "\n"));
    EXPECT_TRUE(Holds(verbose.err, "Saving: "));
    EXPECT_TRUE(verbose.err.ends_with("Saved 2 message(s) as .eml files in again/Inbox.mbox/.\n"));

    const auto quiet = RunTarnwickIn(
        dir.path(), {"--quiet", "convert", "--to", "eml", "--dest", "quiet", "Inbox.mbox"});
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err, "");

    // --quiet never hides what went wrong.
    const auto missing = RunTarnwickIn(dir.path(), {"--quiet", "convert", "--to", "eml", "--dest",
                                                    "quiet", "missing.mbox", "Inbox.mbox"});
    EXPECT_EQ(missing.exitStatus, 1);
    // One unreadable input makes the exit status 1 even though a readable mailbox follows it, and
    // the problem line is all that reaches stderr.
    EXPECT_EQ(missing.err,
              "Cannot open " + (dir / "missing.mbox").string() + ": No such file or directory\n");
}

// On a terminal the long commands draw a progress bar; eml-to-pst counts messages.
TEST(CommandOutput, ProgressBarOnATerminal) {
    TempDir dir;
    // Forty messages put the halfway mark on a whole percentage: 20 of 40 is exactly 50%.
    for (int k = 1; k <= 40; ++k) {
        dir.Write("mail/" + std::to_string(k) + ".eml", testing::kLooseEml);
    }
    const auto pst = testing::RunTarnwickOnTerminal(dir.path(), {"eml-to-pst", "all.pst", "mail"});
    EXPECT_EQ(pst.exitStatus, 0) << pst.err;
    // Each redraw starts with a carriage return but the captured text keeps them all, so the 50%
    // bar can still be found after the 100% one has been drawn.
    EXPECT_TRUE(Holds(pst.err, "] 50% (20 of 40)")) << pst.err;
    EXPECT_TRUE(Holds(pst.err, "] 100% (40 of 40)")) << pst.err;
    EXPECT_TRUE(Holds(pst.err, "Wrote 40 message(s) to all.pst.")) << pst.err;

    dir.Write("Inbox.mbox", testing::kTwoMessageMbox);
    dir.Write("out/.keep", "");
    const auto convert = testing::RunTarnwickOnTerminal(
        dir.path(), {"convert", "--to", "eml", "--dest", "out", "Inbox.mbox"});
    EXPECT_EQ(convert.exitStatus, 0) << convert.err;
    // Only the percentage is checked here, which leaves open what convert counts.
    EXPECT_TRUE(Holds(convert.err, "] 100%")) << convert.err;
}

TEST(CommandOutput, AFileWithoutSeparatorsIsReadAsOneMessageWithAWarning) {
    TempDir dir;
    dir.Write("notes.txt", "just some text\nwithout any separator\n");
    const auto run = RunTarnwickIn(dir.path(), {"scan", "notes.txt"});
    // The warning goes to stderr, so stdout stays a single row that a script can split at the tab:
    // 1, then the absolute path.
    EXPECT_EQ(run.out, "1\t" + (dir / "notes.txt").string() + "\n");
    EXPECT_TRUE(Holds(run.err, "no 'From ' line found: read as one message")) << run.err;
}

TEST(CommandOutput, HelpVersionAndKindsInAnyCase) {
    TempDir dir;
    const auto help = RunTarnwickIn(dir.path(), {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* command :
         {"check", "convert", "eml-to-pst", "list", "scan", "show", "snapshot"}) {
        // The line break, the two spaces and the space after the name tie the match to a row of
        // the command table; "scan" inside a sentence of the help would not count.
        EXPECT_TRUE(Holds(help.out, "\n  " + std::string(command) + " ")) << command;
    }
    for (const char* option : {"--temp", "--log-file", "--quiet", "--verbose", "--force"}) {
        EXPECT_TRUE(Holds(help.out, option)) << option;
    }
    const auto convertHelp = RunTarnwickIn(dir.path(), {"convert", "--help"});
    EXPECT_EQ(convertHelp.exitStatus, 0);
    for (const char* option :
         {"--to KIND", "--dest DIR", "--hierarchy", "--attach-profile", "--snapshot SNAP"}) {
        EXPECT_TRUE(Holds(convertHelp.out, option)) << option;
    }
    EXPECT_TRUE(Holds(RunTarnwickIn(dir.path(), {"help", "show"}).out, "--headers-only"));
    const auto version = RunTarnwickIn(dir.path(), {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // regex_match must cover the whole output: "tarnwick 1.2\n" passes, while "tarnwick 1\n", a
    // suffix after the digits or a second line fails.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("tarnwick [0-9]+\\.[0-9]+(\\.[0-9]+)*\n")))
        << version.out;

    dir.Write("Inbox.mbox", testing::kTwoMessageMbox);
    dir.Write("out/.keep", "");
    EXPECT_EQ(RunTarnwickIn(dir.path(), {"convert", "--to", "EML", "--dest", "out", "Inbox.mbox"})
                  .exitStatus,
              0);
    // The kind was given as "EML", yet the extension is expected in lower case.
    EXPECT_TRUE(std::filesystem::exists(dir / "out/Inbox.mbox/2.eml"));
}

// One numbering everywhere: `list` row N, `show N` and the file N.eml are the same message.
TEST(CommandOutput, ListShowAndConvertCountFromOneWithRelativeNames) {
    TempDir dir;
    dir.Write("Inbox.mbox", testing::kTwoMessageMbox);
    dir.Write("out/.keep", "");
    const auto list = RunTarnwickIn(dir.path(), {"--verbose", "list", "Inbox.mbox"});
    EXPECT_EQ(list.exitStatus, 0) << list.err;
    // The two spaces in "one  folded" are those that began the folded line: unfolding removes the
    // line break and keeps the white space. Empty values keep their column, so the tabs always
    // line up with the heading. The date column is empty because the messages have no Date header;
    // the date on the mbox "From " line is not used in its place. --verbose is on, which shows
    // that log lines do not mix into the table.
    EXPECT_EQ(list.out,
              "index\tto\tfrom\tsubject\tdate\tattachments\n"
              "1\t\tAnn <ann@example.org>\tone  folded\t\t0\n"
              "2\t\tBob <bob@example.net>\ttwo\t\t0\n");
    EXPECT_TRUE(Holds(list.err, "Please wait while Inbox.mbox folder is scanning....")) << list.err;

    const auto show = RunTarnwickIn(dir.path(), {"show", "Inbox.mbox", "2"});
    EXPECT_EQ(show.exitStatus, 0) << show.err;
    // Headers the message lacks still get their label with an empty value, and one blank line
    // parts the headers from the body.
    EXPECT_EQ(show.out,
              "From:\tBob <bob@example.net>\nTo:\t\nSubject:\ttwo\nDate:\t\n\nbody two\n");
    const auto headers = RunTarnwickIn(dir.path(), {"show", "--headers-only", "Inbox.mbox", "1"});
    // With --headers-only the output ends right after the Date line, without the blank line that
    // would introduce a body.
    EXPECT_EQ(headers.out, "From:\tAnn <ann@example.org>\nTo:\t\nSubject:\tone  folded\nDate:\t\n");
    const auto json = RunTarnwickIn(dir.path(), {"list", "--json", "Inbox.mbox"});
    EXPECT_TRUE(Holds(json.out, "\"subject\": \"one  folded\"")) << json.out;
    EXPECT_TRUE(Holds(json.out, "\"index\": 1,")) << json.out;

    ASSERT_EQ(RunTarnwickIn(dir.path(), {"convert", "--to", "eml", "--dest", "out", "Inbox.mbox"})
                  .exitStatus,
              0);
    // The mailbox fixture ends its lines with a bare \n, so the \r\n here shows that convert
    // writes .eml files with CRLF line ends.
    EXPECT_TRUE(Holds(testing::ReadFileBytes(dir / "out/Inbox.mbox/2.eml"), "Subject: two\r\n"));
}

// A message with only an HTML part shows its text, not its markup.
TEST(CommandOutput, ShowReadsTheTextOfAnHtmlOnlyMessage) {
    TempDir dir;
    dir.Write("Html.mbox",
              "From x\nSubject: html\nContent-Type: text/html; charset=utf-8\n\n"
              "<html><head><style>p { color: red }</style><script>alert(1)</script></head>"
              "<body><p>Hello &amp; welcome</p>caf&#233; &#x2713;<br>bye</body></html>\n");
    const auto show = RunTarnwickIn(dir.path(), {"show", "Html.mbox", "1"});
    EXPECT_EQ(show.exitStatus, 0) << show.err;
    // The contents of style and script are gone, &amp; becomes &, and both </p> and <br> end a
    // line. The numeric references come out as UTF-8: &#233; is U+00E9, the bytes C3 A9, and
    // &#x2713; is U+2713, the bytes E2 9C 93.
    EXPECT_EQ(show.out,
              "From:\t\nTo:\t\nSubject:\thtml\nDate:\t\n\n"
              "Hello & welcome\ncaf\xC3\xA9 \xE2\x9C\x93\nbye\n");
}

TEST(CommandOutput, ColumnsFitTheWidth) {
    TempDir dir;
    // Each value alone is twice the 100 columns allowed, so both must be cut for the row to fit.
    dir.Write("Inbox.mbox", "From x\nFrom: " + std::string(200, 'f') +
                                "\nSubject: " + std::string(200, 's') + "\n\nx\n");
    const auto run = RunTarnwickIn(dir.path(), {"list", "--columns", "Inbox.mbox"});
    EXPECT_EQ(run.exitStatus, 0);
    std::istringstream lines(run.out);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // size() counts bytes, which equals columns here because the message is plain ASCII.
        EXPECT_LE(line.size(), 100U) << line;  // no terminal: 100 columns
        // A tab would make the real width depend on the terminal's tab stops, so the size check
        // above would prove nothing.
        EXPECT_EQ(line.find('\t'), std::string::npos);
    }
    // The heading and the one message; a row wrapped onto a second line would raise the count.
    EXPECT_EQ(count, 2U);
    EXPECT_TRUE(Holds(run.out, "~")) << "cut values are marked";
}

// A snapshot saved once serves list, show and convert without a new scan.
TEST(CommandOutput, SnapshotInPlaceOfAScan) {
    TempDir dir;
    dir.Write("Inbox.mbox", testing::kTwoMessageMbox);
    dir.Write("Other.mbox", "From x\nSubject: other\n\nx\n");
    dir.Write("out/.keep", "");
    ASSERT_EQ(RunTarnwickIn(dir.path(), {"snapshot", "save", "s.snap", "Inbox.mbox"}).exitStatus,
              0);
    // --verbose is needed for the check on "Processing File:" below: a normal run does not print
    // that line even when it scans, so its absence would say nothing.
    const auto list = RunTarnwickIn(dir.path(), {"--verbose", "list", "--snapshot", "s.snap"});
    EXPECT_EQ(list.exitStatus, 0) << list.err;
    EXPECT_TRUE(Holds(list.out, "2\t\tBob <bob@example.net>\ttwo\t\t0\n")) << list.out;
    EXPECT_TRUE(Holds(list.err, "Loading Snapshot."));
    EXPECT_FALSE(Holds(list.err, "Processing File:")) << "no scan";
    // With a snapshot of one mailbox the only argument left is the message number.
    const auto show = RunTarnwickIn(dir.path(), {"show", "--snapshot", "s.snap", "1"});
    EXPECT_TRUE(Holds(show.out, "Subject:\tone  folded\n")) << show.out;
    const auto convert = RunTarnwickIn(
        dir.path(), {"convert", "--to", "eml", "--dest", "out", "--snapshot", "s.snap"});
    EXPECT_EQ(convert.exitStatus, 0) << convert.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "out/Inbox.mbox/2.eml"));

    // With several mailboxes the file names the one to list.
    ASSERT_EQ(
        RunTarnwickIn(dir.path(), {"snapshot", "save", "two.snap", "Inbox.mbox", "Other.mbox"})
            .exitStatus,
        0);
    const auto unclear = RunTarnwickIn(dir.path(), {"list", "--snapshot", "two.snap"});
    // An unclear request exits with 2, unlike the 1 for an input that cannot be opened.
    EXPECT_EQ(unclear.exitStatus, 2);
    EXPECT_TRUE(Holds(unclear.err, "the snapshot holds 2 mailboxes; name the one to use"));
    const auto chosen = RunTarnwickIn(dir.path(), {"list", "--snapshot", "two.snap", "Other.mbox"});
    // Numbering starts again in each mailbox: this message is 1, not 3 after the two of
    // Inbox.mbox.
    EXPECT_TRUE(Holds(chosen.out, "1\t\t\tother\t\t0\n")) << chosen.out;
}

// The folders convert writes, with and without --hierarchy, go into a PST whole: sub-folders
// become PST sub-folders. libpff reads the result.
TEST(CommandOutput, EmlToPstTakesConvertOutputWhole) {
    TempDir dir;
    dir.Write("Mail/Inbox.mbox", testing::kTwoMessageMbox);
    dir.Write("flat/.keep", "");
    dir.Write("deep/.keep", "");
    ASSERT_EQ(RunTarnwickIn(dir.path(), {"convert", "--to", "eml", "--dest", "flat", "--hierarchy",
                                         "Mail/Inbox.mbox"})
                  .exitStatus,
              0);
    const auto run = RunTarnwickIn(dir.path(), {"eml-to-pst", "all.pst", "flat"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "Wrote 2 message(s) to all.pst.\n");
    const nlohmann::json tree = testing::ReadWithLibpff(dir / "all.pst");
    ASSERT_FALSE(tree.is_null());
    std::vector<std::string> path = {"Top of Personal Folders", "flat"};
    // With --hierarchy the mailbox's whole absolute path is rebuilt below the destination, so each
    // part of it is expected as one PST folder. Taking the path relative to "/" drops the root:
    // /tmp/x/Mail/Inbox.mbox gives tmp, x, Mail and Inbox.mbox, following "flat".
    for (const auto& part : std::filesystem::relative(dir / "Mail/Inbox.mbox", "/")) {
        path.push_back(part.string());
    }
    const nlohmann::json* inbox = testing::FindFolder(tree, path);
    // Stops the test here, because the lines below dereference the pointer.
    ASSERT_NE(inbox, nullptr) << tree.dump(1);
    ASSERT_EQ((*inbox)["messages"].size(), 2U);
    // The order follows the file numbers: 1.eml comes first, then 2.eml.
    EXPECT_EQ((*inbox)["messages"][0]["subject"], "one  folded");
    EXPECT_EQ((*inbox)["messages"][1]["subject"], "two");
}

// Runs that share one --temp each work in a folder of their own inside it.
TEST(CommandOutput, ParallelRunsShareATempBase) {
    TempDir dir;
    dir.Write("Inbox.mbox", testing::kTwoMessageMbox);
    dir.Write("temp/.keep", "");
    constexpr int kRuns = 16;
    // Sized before the threads start, so each thread writes to its own element and the vector
    // never reallocates; no lock is needed.
    std::vector<testing::ProcessRun> runs(kRuns);
    std::vector<std::thread> threads;
    for (int k = 0; k < kRuns; ++k) {
        // k is captured by value because the loop goes on changing it while the threads run. Each
        // run writes a differently named .mht file, which leaves the temp base as the only folder
        // where they could disturb each other's work files.
        threads.emplace_back([&, k] {
            runs[k] = RunTarnwickIn(dir.path(), {"--temp", "temp", "show", "--mht",
                                                 std::to_string(k) + ".mht", "Inbox.mbox", "2"});
        });
    }
    for (std::thread& thread : threads) {
        // The results may be read only after every thread has been joined.
        thread.join();
    }
    for (int k = 0; k < kRuns; ++k) {
        EXPECT_EQ(runs[k].exitStatus, 0) << k << ": " << runs[k].err;
        EXPECT_TRUE(testing::ReadFileBytes(dir / (std::to_string(k) + ".mht"))
                        .starts_with("MIME-Version: 1.0\r\n"));
    }
    // Counts the entries of the temp base: 1 means that each of the 16 runs removed the folder it
    // worked in.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "temp"),
                            std::filesystem::directory_iterator()),
              1)
        << "only .keep is left";
}

// The MHT copy is an ordinary file of the user's, not a private one of the working folder.
TEST(CommandOutput, MhtCopyGetsTheUsualMode) {
    TempDir dir;
    dir.Write("Inbox.mbox", testing::kTwoMessageMbox);
    // The child inherits this mask, so the expected mode does not depend on the environment of
    // whoever runs the tests. The mask belongs to the whole process, which is why it is put back
    // before the first ASSERT can leave the test.
    const mode_t old = ::umask(022);
    const auto run = RunTarnwickIn(dir.path(), {"show", "--mht", "page.mht", "Inbox.mbox", "1"});
    ::umask(old);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(::stat((dir / "page.mht").c_str(), &info), 0);
    // A file created with 0666 under mask 022 ends up as 0644, while a private one with 0600 would
    // stay 0600 and fail here. The & 0777 removes the file type bits from st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0644U);
}

}  // namespace
}  // namespace tarnwick
