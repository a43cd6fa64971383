// tarnwick convert --to msg|rtf|html as a user runs it: files, log lines, exit statuses.

#include <gtest/gtest.h>

#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::RunTarnwick;
using testing::TempDir;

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
        const auto result =
            RunTarnwick({"convert", "--to", kind, "--dest", (dir / "out").string(), box.string()});
        EXPECT_EQ(result.exitStatus, 0) << kind << ": " << result.err;
        const auto folder = dir / "out" / "box.mbox";
        for (const std::string k : {"1", "2"}) {
            const auto file = folder / (k + "." + kind);
            EXPECT_TRUE(std::filesystem::exists(file)) << file;
            EXPECT_NE(result.err.find("Saving: " + file.string()), std::string::npos) << result.err;
        }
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
    dir.Write("out/" + below, "a file where the folder would go");
    const auto result = RunTarnwick(
        {"convert", "--to", "html", "--hierarchy", "--dest", (dir / "out").string(), box.string()});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_NE(result.err.find("its messages are not saved"), std::string::npos) << result.err;
}

TEST(ConvertCommand, PstKindsAreStillRefused) {
    TempDir dir;
    const auto box = dir.Write("box.mbox", kTwoMessages);
    const auto result =
        RunTarnwick({"convert", "--to", "pst", "--dest", dir.path().string(), box.string()});
    EXPECT_EQ(result.exitStatus, 2);
}

}  // namespace
}  // namespace tarnwick
