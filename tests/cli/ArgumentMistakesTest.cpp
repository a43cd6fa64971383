// The mistakes users make on the command line: swapped arguments, an output that names an
// input or a file of another kind, folders and devices where files belong, numbers out of
// range. Each must be refused with a line saying what happened, and the folder must hold
// exactly what it held before: not one byte of the user's files changes.

#include <gtest/gtest.h>

#include <map>

#include "tests/cli/CliFixtures.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::RunTarnwickIn;
using testing::TempDir;

namespace fs = std::filesystem;

// Every file below `folder` with its bytes.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
    // The map sorts by name, so two listings compare equal whatever order the directory iterator
    // gives. Bytes and names are compared but not times: a file rewritten with the same bytes goes
    // unnoticed.
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Names relative to the folder, as the rows and the checks write them.
        const std::string name = fs::relative(entry.path(), folder).string();
        // Folders get an entry too, so one that a refused command had created would show up, even
        // an empty one.
        contents[name] = entry.is_regular_file() ? testing::ReadFileBytes(entry.path()) : "<dir>";
    }
    return contents;
}

// One command line and what must come of it. The texts are searched for anywhere in the output, so
// a row can give just the part of a sentence that matters. A new row needs files that
// WriteStartingFiles makes, or names that are meant to be missing.
struct Mistake {
    const char* name;
    std::vector<std::string> arguments;  // run in a folder holding the files below
    // In the table, 2 goes with a command line or an output that is refused before any work, and 1
    // with an input that turns out to be unusable.
    int exitStatus;
    std::string inErr;          // a text stderr must hold (empty: none asked)
    // The two check rows expect their message on stdout, because there it is the command's report.
    // The snapshot whose mailbox is gone expects text on both streams: a line in the list and an
    // error.
    std::string inOut;          // a text stdout must hold (empty: none asked)
    // Rules out a second, misleading message. Showing a message of missing.mbox must say that the
    // file is missing and not also that it has no such message. The default lets the other rows
    // leave the field out.
    std::string notInErr = "";  // a text stderr must not hold
};

// The folder every case starts from.
void WriteStartingFiles(const TempDir& dir) {
    // The mailbox holds two messages, which is why message 3 is the first number past the end.
    dir.Write("Inbox.mbox", testing::kTwoMessageMbox);
    dir.Write("keep.eml", testing::kLooseEml);
    // The bytes must pass as a PST: the rows expect "already exists" for this file, where a file
    // of another kind is told that it is not a PST file.
    dir.Write("a.pst", testing::kPstLike);
    dir.Write("old.mht", testing::kMhtArchive);
    dir.Write("old.log", testing::kActivityLog);
    // Built from the path and size of the mailbox just written, so it belongs to this folder and
    // cannot be a constant.
    dir.Write("old.snap",
              testing::SnapshotOf((dir / "Inbox.mbox").string(), testing::kTwoMessageMbox.size()));
    // Names a mailbox that does not exist, for the row that loads a snapshot after its mailbox has
    // gone.
    dir.Write("gone.snap", testing::SnapshotOf("/nonexistent/gone.mbox", 10));
    // The file is there so that the folder exists. "out" serves both as a valid destination and as
    // a folder given where a file belongs.
    dir.Write("out/.keep", "");
    // This folder has a file in it but no .eml, so the search for messages has to come back with
    // nothing.
    dir.Write("empty/.keep", "");
}

// The table is built on the first call and shared afterwards. File names in the rows are relative
// and resolve in the temporary folder, where the command is run.
const std::vector<Mistake>& Mistakes() {
    // Some rows fit two refusals and fix which one is reported: with "snapshot save Inbox.mbox
    // Inbox.mbox" the output exists and is no snapshot, but the message must be that it is also an
    // input. Others sit just past a limit: 2020-02-30 has the right form but no such day, equal
    // --after and --before dates leave an empty range, and 1000K is still less than 1M. For
    // /dev/null as an output the folder comparison sees nothing, so the exit status and the text
    // carry the test.
    static const std::vector<Mistake> mistakes = {
        // Outputs that would replace a file of the user's.
        {"snapshot arguments swapped",
         {"snapshot", "save", "Inbox.mbox", "my.snap"},
         2,
         "Inbox.mbox exists and is not a snapshot file; it is left as it is (the snapshot to "
         "write comes first, then the mailboxes)",
         ""},
        {"snapshot onto its own mailbox",
         {"snapshot", "save", "Inbox.mbox", "Inbox.mbox"},
         2,
         "Inbox.mbox is also one of the input files; nothing was written",
         ""},
        {"snapshot over a file of another kind",
         {"snapshot", "save", "a.pst", "Inbox.mbox"},
         2,
         "a.pst exists and is not a snapshot file",
         ""},
        {"snapshot over a snapshot without --force",
         {"snapshot", "save", "old.snap", "Inbox.mbox"},
         2,
         "old.snap already exists (--force replaces it)",
         ""},
        {"eml-to-pst arguments swapped",
         {"eml-to-pst", "keep.eml", "new.pst"},
         2,
         "keep.eml exists and is not a PST file; it is left as it is (the PST to write comes "
         "first, then the messages)",
         ""},
        {"eml-to-pst over a PST without --force",
         {"eml-to-pst", "a.pst", "keep.eml"},
         2,
         "a.pst already exists (--force replaces it)",
         ""},
        {"eml-to-pst into a missing folder",
         {"eml-to-pst", "nodir/b.pst", "keep.eml"},
         2,
         "the folder nodir does not exist",
         "",
         ".partial"},
        {"show --mht onto its own mailbox",
         {"show", "--mht", "Inbox.mbox", "Inbox.mbox", "1"},
         2,
         "Inbox.mbox is also one of the input files; nothing was written",
         ""},
        {"show --mht onto a message file",
         {"show", "--mht", "keep.eml", "Inbox.mbox", "1"},
         2,
         "keep.eml exists and is not an MHT file",
         ""},
        {"show --mht onto an MHT without --force",
         {"show", "--mht", "old.mht", "Inbox.mbox", "1"},
         2,
         "old.mht already exists (--force replaces it)",
         ""},
        {"show --mht onto a folder",
         {"show", "--mht", "out", "Inbox.mbox", "1"},
         2,
         "out is a folder",
         ""},
        {"show --mht onto a device",
         {"show", "--mht", "/dev/null", "Inbox.mbox", "1"},
         2,
         "/dev/null is not a regular file",
         ""},
        {"--log-file onto a mailbox",
         {"--log-file", "Inbox.mbox", "scan", "Inbox.mbox"},
         2,
         "--log-file Inbox.mbox is not an activity log",
         ""},
        // Folders and devices where files belong, files where folders belong.
        {"convert into a missing --dest",
         {"convert", "--to", "eml", "--dest", "nowhere", "Inbox.mbox"},
         2,
         "--dest: the folder nowhere does not exist",
         ""},
        {"convert into a file as --dest",
         {"convert", "--to", "eml", "--dest", "keep.eml", "Inbox.mbox"},
         2,
         "--dest: keep.eml is not a folder",
         "",
         "Processing File"},
        {"check a folder", {"check", "out"}, 1, "", "out: is a folder, not a PST file"},
        {"check a device", {"check", "/dev/null"}, 1, "", "/dev/null: not a regular file"},
        {"eml-to-pst from a device",
         {"eml-to-pst", "new.pst", "/dev/null"},
         1,
         "/dev/null is not a regular file or folder",
         ""},
        {"eml-to-pst from an mbox",
         {"eml-to-pst", "new.pst", "Inbox.mbox"},
         1,
         "Inbox.mbox is an MBOX mailbox holding many messages, not one message; tarnwick "
         "convert turns mailboxes into PST files",
         ""},
        {"eml-to-pst from a folder without messages",
         {"eml-to-pst", "new.pst", "empty"},
         1,
         "no .eml message found in what was given; no PST was written",
         ""},
        {"eml-to-pst from a missing file",
         {"eml-to-pst", "new.pst", "missing.eml"},
         1,
         "cannot open missing.eml: no such file or folder",
         ""},
        // Snapshots that are not, or name what is gone.
        {"snapshot load of a mailbox",
         {"snapshot", "load", "Inbox.mbox"},
         1,
         "Inbox.mbox is not a snapshot file",
         "",
         "mailboxes, but"},
        {"snapshot load of a folder",
         {"snapshot", "load", "out"},
         1,
         "out is a folder, not a snapshot file",
         ""},
        {"snapshot naming a mailbox that is gone",
         {"snapshot", "load", "gone.snap"},
         1,
         "the snapshot names /nonexistent/gone.mbox, which cannot be opened now",
         "-\t/nonexistent/gone.mbox"},
        {"list --snapshot of a mailbox",
         {"list", "--snapshot", "keep.eml"},
         1,
         "keep.eml is not a snapshot file",
         ""},
        // Message numbers.
        {"show message 0",
         {"show", "Inbox.mbox", "0"},
         2,
         "NUMBER must be a message number (1, 2, 3, ... as list prints them)",
         ""},
        {"show a word as number",
         {"show", "Inbox.mbox", "one"},
         2,
         "NUMBER must be a message number",
         ""},
        {"show past the last message",
         {"show", "Inbox.mbox", "3"},
         1,
         "has no message 3 (it holds 2 messages, numbered from 1)",
         ""},
        {"show from an unreadable file",
         {"show", "missing.mbox", "1"},
         1,
         "missing.mbox: No such file or directory",
         "",
         "has no message"},
        // Options.
        {"convert to an unknown kind",
         {"convert", "--to", "doc", "--dest", "out", "Inbox.mbox"},
         2,
         "unknown output kind 'doc'",
         ""},
        {"--attach-profile with --to eml",
         {"convert", "--to", "eml", "--attach-profile", "--dest", "out", "Inbox.mbox"},
         2,
         "--attach-profile goes with --to pst or --to single-pst only",
         ""},
        {"--after that is no date",
         {"convert", "--to", "eml", "--after", "2020-02-30", "--dest", "out", "Inbox.mbox"},
         2,
         "--after '2020-02-30' is not a date",
         ""},
        {"--before in day-month order",
         {"convert", "--to", "pst", "--before", "31-12-2020", "--dest", "out", "Inbox.mbox"},
         2,
         "--before '31-12-2020' is not a date",
         ""},
        {"a date range that holds no moment",
         {"convert", "--to", "eml", "--after", "2021-01-01", "--before", "2021-01-01", "--dest",
          "out", "Inbox.mbox"},
         2,
         "--after must come before --before",
         ""},
        {"--split-size with --to eml",
         {"convert", "--to", "eml", "--split-size", "1G", "--dest", "out", "Inbox.mbox"},
         2,
         "--split-size goes with --to pst or --to single-pst only",
         ""},
        {"--split-size below the smallest part",
         {"convert", "--to", "pst", "--split-size", "1000K", "--dest", "out", "Inbox.mbox"},
         2,
         "--split-size '1000K' is not a size of 1M or more",
         ""},
        {"--split-size with an unknown unit",
         {"convert", "--to", "single-pst", "--split-size", "4 GB", "--dest", "out", "Inbox.mbox"},
         2,
         "--split-size '4 GB' is not a size",
         ""},
        {"convert without files",
         {"convert", "--to", "eml", "--dest", "out"},
         2,
         "no mailbox file given",
         ""},
        {"convert with files and a snapshot",
         {"convert", "--to", "eml", "--dest", "out", "--snapshot", "old.snap", "Inbox.mbox"},
         2,
         "give mailbox files or --snapshot SNAP, not both",
         ""},
        {"--quiet with --verbose",
         {"--quiet", "--verbose", "scan", "Inbox.mbox"},
         2,
         "--quiet and --verbose do not go together",
         ""},
        {"--temp that does not exist",
         {"--temp", "nowhere", "scan", "Inbox.mbox"},
         2,
         "--temp nowhere: the folder does not exist",
         ""},
        {"unknown option", {"list", "--bogus", "Inbox.mbox"}, 2, "unknown option --bogus", ""},
        {"unknown command", {"frobnicate"}, 2, "unknown command 'frobnicate'", ""},
        {"no command", {}, 2, "usage: tarnwick COMMAND", ""},
        {"option without its value", {"scan", "--temp"}, 2, "--temp needs a value", ""},
        {"list of two files",
         {"list", "Inbox.mbox", "keep.eml"},
         2,
         "list takes one mailbox file",
         ""},
    };
    return mistakes;
}

TEST(ArgumentMistakes, AreRefusedSayingWhatHappenedAndChangeNoFile) {
    for (const Mistake& mistake : Mistakes()) {
        // Puts the row's name into failure messages. The checks below are EXPECTs, so one failing
        // row does not hide those after it.
        SCOPED_TRACE(mistake.name);
        // A new folder for each row, so whatever one command damages cannot change the result of
        // the next.
        TempDir dir;
        WriteStartingFiles(dir);
        // Must be taken after the starting files are written and before the command runs; it is
        // what the last check compares against.
        const auto before = FolderContents(dir.path());
        const auto run = RunTarnwickIn(dir.path(), mistake.arguments);
        EXPECT_EQ(run.exitStatus, mistake.exitStatus) << run.err;
        // An empty text is found at position 0, so a row that asks for nothing passes without a
        // special case.
        EXPECT_NE(run.err.find(mistake.inErr), std::string::npos) << run.err;
        EXPECT_NE(run.out.find(mistake.inOut), std::string::npos) << run.out;
        // The guard is needed here, unlike above: an empty text would be found and fail the row.
        if (!mistake.notInErr.empty()) {
            EXPECT_EQ(run.err.find(mistake.notInErr), std::string::npos) << run.err;
        }
        // Holds for a row that gives no text as well: a refused command line must not exit in
        // silence.
        if (mistake.exitStatus == 2) {
            EXPECT_FALSE(run.err.empty());
        }
        // Compares the whole folder, so it catches a changed input, an output begun and left
        // behind, and a stray temporary file alike.
        EXPECT_EQ(FolderContents(dir.path()), before) << "a file was written or changed";
    }
}

// The outputs that may replace a file of their own kind do so with --force, and only then.
TEST(ArgumentMistakes, ForceReplacesAFileOfTheSameKind) {
    // The commands share one folder, and each of the first three replaces a different file. They
    // also put --force in three places: before the command, after it, and after the subcommand.
    TempDir dir;
    WriteStartingFiles(dir);
    const auto pst = RunTarnwickIn(dir.path(), {"--force", "eml-to-pst", "a.pst", "keep.eml"});
    EXPECT_EQ(pst.exitStatus, 0) << pst.err;
    // Shows just that the old bytes are gone; what the new PST holds is not looked at.
    EXPECT_NE(testing::ReadFileBytes(dir / "a.pst"), testing::kPstLike);
    const auto mht =
        RunTarnwickIn(dir.path(), {"show", "--force", "--mht", "old.mht", "Inbox.mbox", "2"});
    EXPECT_EQ(mht.exitStatus, 0) << mht.err;
    EXPECT_NE(testing::ReadFileBytes(dir / "old.mht"), testing::kMhtArchive);
    const auto snap = RunTarnwickIn(
        dir.path(), {"snapshot", "save", "--force", "old.snap", "Inbox.mbox", "keep.eml"});
    EXPECT_EQ(snap.exitStatus, 0) << snap.err;
    // Read low byte first, the four bytes are the number 2, for Inbox.mbox and keep.eml; the
    // snapshot replaced here was made from one mailbox. The length is given because the text holds
    // zeros.
    EXPECT_EQ(testing::ReadFileBytes(dir / "old.snap").substr(0, 4), std::string("\2\0\0\0", 4))
        << "two mailboxes now";
    // --force never makes a file of another kind fair game.
    const auto other = RunTarnwickIn(dir.path(), {"--force", "eml-to-pst", "keep.eml", "a.pst"});
    // The same swapped arguments as in the table, now with --force. The status must still be 2 and
    // the message file must keep its bytes.
    EXPECT_EQ(other.exitStatus, 2);
    EXPECT_EQ(testing::ReadFileBytes(dir / "keep.eml"), testing::kLooseEml);
}

// --log-file adds to an activity log after what it held, and creates a new one with its byte
// order mark; a file of another kind was refused above.
TEST(ArgumentMistakes, LogFileOnlyAppendsToAnActivityLog) {
    TempDir dir;
    WriteStartingFiles(dir);
    // An ASSERT, because the log is worth reading only after a run that succeeded.
    ASSERT_EQ(RunTarnwickIn(dir.path(), {"--log-file", "old.log", "scan", "Inbox.mbox"}).exitStatus,
              0);
    const std::string log = testing::ReadFileBytes(dir / "old.log");
    // The old text must still be the exact beginning. The next check asks for more bytes than
    // that, so a run that logged nothing would fail.
    EXPECT_EQ(log.substr(0, testing::kActivityLog.size()), testing::kActivityLog);
    EXPECT_GT(log.size(), testing::kActivityLog.size());
    ASSERT_EQ(RunTarnwickIn(dir.path(), {"--log-file", "new.log", "scan", "Inbox.mbox"}).exitStatus,
              0);
    // FF FE is the byte order mark of UTF-16 with the low byte first. new.log is not among the
    // starting files, so this run creates it.
    EXPECT_EQ(testing::ReadFileBytes(dir / "new.log").substr(0, 2), "\xFF\xFE");
    // An empty file becomes a log with its byte order mark, and so is taken again next time.
    dir.Write("touched.log", "");
    // The first run meets an empty file and the second a file that the first has written. Without
    // a mark from the first run, the second could refuse the file as no activity log; with a mark
    // written on each run, there would be two.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(RunTarnwickIn(dir.path(), {"--log-file", "touched.log", "scan", "Inbox.mbox"})
                      .exitStatus,
                  0);
    }
    const std::string touched = testing::ReadFileBytes(dir / "touched.log");
    EXPECT_EQ(touched.substr(0, 2), "\xFF\xFE");
    // The search starts at offset 2, just behind the mark checked above.
    EXPECT_EQ(touched.find("\xFF\xFE", 2), std::string::npos) << "one mark, at the start";
}

}  // namespace
}  // namespace tarnwick
