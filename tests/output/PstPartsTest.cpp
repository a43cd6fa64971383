// The names and sizes a PST save split by size works with.

#include "output/PstParts.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

TEST(ParseByteSize, SizesAsUsersWriteThem) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"4096", 4096},
        {"512K", 524288},
        {"512kb", 524288},
        {"700M", 734003200},
        {"10G", 10737418240ULL},
        {"2TB", 2199023255552ULL},
        {"0", 0},
        {"", std::nullopt},
        {"G", std::nullopt},
        {"1.5G", std::nullopt},
        {"-1G", std::nullopt},
        {"10 G", std::nullopt},
        {"10GiB", std::nullopt},
        {"10X", std::nullopt},
        {"18446744073709551615", 18446744073709551615ULL},
        {"18446744073709551616", std::nullopt},
        {"16777216T", std::nullopt},  // 2^64 bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseByteSize(c.text), c.expected) << c.text;
    }
}

TEST(PstPartPath, NumberBeforeTheExtension) {
    testing::TempDir dir;
    EXPECT_EQ(PstPartPath(dir / "Resultant.pst", 2), dir / "Resultant (2).pst");
    EXPECT_EQ(PstPartPath(dir / "INBOX.MBOX.PST", 3), dir / "INBOX.MBOX (3).PST");
    EXPECT_EQ(PstPartPath(dir / "0Resultant.pst", 2), dir / "0Resultant (2).pst");
    // A name that is taken is numbered in front, as every output name is.
    dir.Write("Resultant (2).pst", "keep");
    EXPECT_EQ(PstPartPath(dir / "Resultant.pst", 2), dir / "0Resultant (2).pst");
    EXPECT_EQ(testing::ReadFileBytes(dir / "Resultant (2).pst"), "keep");
}

}  // namespace
}  // namespace tarnwick
