// `tarnwick list` and `tarnwick show` end to end, through the built program.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/content/ContentTestSupport.h"
#include "tests/support/RunCommand.h"

namespace tarnwick {
namespace {

using testing::RunTarnwick;

TEST(ListShowCommands, ListShowAndMhtOnAnMbox) {
    if (std::getenv("TARNWICK_CLI") == nullptr) {
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    }
    testing::TempDir dir;
    const auto mbox = testing::ContentFixture("lf-only.mbox");
    const auto list = RunTarnwick({"list", "--temp", dir.path().string(), mbox.string()});
    EXPECT_EQ(list.exitStatus, 0);
    EXPECT_EQ(list.out,
              "index\tto\tfrom\tsubject\tdate\tattachments\n"
              "0\tBob <bob@example.net>\tAlice <alice@example.org>\tFirst\t"
              "Tue, 14 May 2024 09:41:07 +0200\t0\n"
              "1\tAlice <alice@example.org>\tBob <bob@example.net>\tRe: First \xE2\x9C\x93\t"
              "Tue, 14 May 2024 10:00:00 +0200\t1\n"
              "2\t\t\tThird, without To and From\t\t0\n");

    const auto mht = dir / "out.mht";
    const auto show = RunTarnwick({"show", "--json", "--mht", mht.string(), mbox.string(), "1"});
    EXPECT_EQ(show.exitStatus, 0);
    EXPECT_NE(show.out.find("\"attachments\": [\n    \"notes.pdf\"\n  ]"), std::string::npos)
        << show.out;
    EXPECT_TRUE(testing::ReadFileBytes(mht).starts_with("MIME-Version: 1.0\r\n"));

    EXPECT_EQ(RunTarnwick({"show", mbox.string(), "3"}).exitStatus, 1) << "no such message";
    EXPECT_EQ(RunTarnwick({"show", mbox.string(), "one"}).exitStatus, 2);
    EXPECT_EQ(RunTarnwick({"list"}).exitStatus, 2);
    EXPECT_EQ(RunTarnwick({"list", (dir / "missing.mbox").string()}).exitStatus, 1);
}

}  // namespace
}  // namespace tarnwick
