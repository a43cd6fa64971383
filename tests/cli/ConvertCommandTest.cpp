// `tarnwick convert` end to end, through the built program: files, log lines, exit statuses.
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
    // Without the built program there is nothing to run, so the test is skipped instead of failed.
    if (std::getenv("TARNWICK_CLI") == nullptr)
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    const auto inbox =
        dir.Write("Inbox.mbox", "From a\nSubject: one\n\nx\nFrom b\nSubject: two\n\ny\n");
    std::string printed;  // what the last run printed, both streams
    // Takes the arguments by value because it puts the command and --quiet in front of them. Each
    // call overwrites printed, so a check on the output has to follow the run it is about.
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"convert", "--quiet"});
        const CommandResult result = RunTarnwick(arguments);
        printed = result.out + result.err;
        return result.exitStatus;
    };
    const std::string out = (dir / "out").string();
    EXPECT_EQ(run({"--to", "eml", "--dest", out, inbox.string()}), 0);
    // Files are numbered by place in the mailbox. The separator line is gone, and each LF of the
    // input has become CR LF.
    EXPECT_EQ(ReadFileBytes(dir / "out/Inbox.mbox/2.eml"), "Subject: two\r\n\r\ny\r\n");
    EXPECT_EQ(run({"--to", "eml", "--dest", out, "--hierarchy", inbox.string()}), 0);
    // Joined as strings on purpose: the mailbox's path is absolute, and the path operator / would
    // drop the destination in front of it.
    EXPECT_TRUE(std::filesystem::exists(out + inbox.string() + "/1.eml"));
    // One mailbox can be read and one does not exist. That is status 1, a run that partly failed,
    // while the runs below give 2 because their arguments cannot be used at all.
    EXPECT_EQ(run({"--to", "eml", "--dest", out, inbox.string(), (dir / "missing.mbox").string()}),
              1);
    EXPECT_EQ(run({"--to", "doc", "--dest", out, inbox.string()}), 2);
    // The error reaches the user even though every run here passes --quiet.
    EXPECT_NE(printed.find("unknown output kind 'doc'"), std::string::npos);
    // The destination must already exist, which is why the test makes "out" itself at the start.
    EXPECT_EQ(run({"--to", "eml", "--dest", (dir / "nowhere").string(), inbox.string()}), 2);
}

// The first message is plain text and the second carries a.pdf, so an attachment folder can only
// come from message 2.
const char* kTwoMessages =
    "From a@example.com Mon Dec  1 08:00:00 2025\nFrom: a@example.com\nTo: b@example.com\n"
    "Subject: first\nDate: Mon, 01 Dec 2025 08:00:00 +0000\n\nOne.\n\n"
    "From a@example.com Mon Dec  1 09:00:00 2025\nFrom: a@example.com\nTo: b@example.com\n"
    "Subject: second\nDate: Mon, 01 Dec 2025 09:00:00 +0000\nMIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\nTwo.\n"
    "--B\nContent-Type: application/pdf; name=a.pdf\nContent-Disposition: attachment; "
    "filename=a.pdf\n\n%PDF\n--B--\n";

TEST(ConvertCommand, EveryMessageFileKindWritesItsFiles) {
    for (const std::string kind : {"msg", "rtf", "html"}) {
        TempDir dir;
        const auto box = dir.Write("box.mbox", kTwoMessages);
        std::filesystem::create_directory(dir / "out");
        const auto result = RunTarnwick(
            {"--verbose", "convert", "--to", kind, "--dest", (dir / "out").string(), box.string()});
        EXPECT_EQ(result.exitStatus, 0) << kind << ": " << result.err;
        const auto folder = dir / "out" / "box.mbox";
        for (const std::string k : {"1", "2"}) {
            const auto file = folder / (k + "." + kind);
            EXPECT_TRUE(std::filesystem::exists(file)) << file;
            EXPECT_NE(result.err.find("Saving: " + file.string()), std::string::npos) << result.err;
        }
        // RTF and HTML put the attachment in a folder beside the messages; for MSG no such folder
        // may appear.
        EXPECT_EQ(std::filesystem::exists(folder / "box.mbox_Attachment" / "a.pdf"), kind != "msg");
        EXPECT_NE(result.err.find("Saving Process Completed. destination folder path is: "),
                  std::string::npos);
    }
}

TEST(ConvertCommand, AMailboxThatCannotBeSavedExitsWithOne) {
    TempDir dir;
    const auto box = dir.Write("in/box.mbox", kTwoMessages);
    // With --hierarchy the folder is used as it is; a file in its place cannot become one.
    const std::string below = std::filesystem::relative(box.parent_path(), "/").string();
    // --hierarchy rebuilds the mailbox's absolute folder below the destination. A mailbox in
    // /tmp/t/in would go to out/tmp/t/in, so that is the path the blocking file takes.
    dir.Write("out/" + below, "a file where the folder would go");
    const auto result = RunTarnwick(
        {"convert", "--to", "html", "--hierarchy", "--dest", (dir / "out").string(), box.string()});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_NE(result.err.find("its messages are not saved"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tarnwick
