/*
 * Checks how two paths are taken from the bytes of a prog.inf file. A table of byte strings goes
 * straight to ParseProgInf, which gives a pair of paths or no value; real files in a temporary
 * folder then go through ReadProgInf, which puts a status beside the paths so that a missing
 * separator and an unreadable file can be told apart. Paths come back byte for byte, line breaks
 * and blanks included.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "launcher/ProgInf.h"
#include "tests/support/TempDir.h"

namespace tarnwick::launcher {
namespace {

using namespace std::string_literals;

struct ParseCase {
    const char* name;
    // Carries its own length, so rows written with the s suffix keep what follows a zero byte; a
    // plain literal would be cut there.
    std::string bytes;
    // No value means the bytes must be refused. A pair of empty strings is still a success, as for
    // a star alone.
    std::optional<ProgInfPaths> expected;
};

TEST(ProgInf, SplitsAtTheFirstStarAndTrimsNothing) {
    const ParseCase cases[] = {
        {"two Windows paths", "C:\\A\\x86.exe*C:\\A\\x64.exe",
         ProgInfPaths{"C:\\A\\x86.exe", "C:\\A\\x64.exe"}},
        {"line break after the second belongs to it", "/opt/x86*/opt/x64\n",
         ProgInfPaths{"/opt/x86", "/opt/x64\n"}},
        {"CR LF after the second belongs to it", "/opt/x86*/opt/x64\r\n",
         ProgInfPaths{"/opt/x86", "/opt/x64\r\n"}},
        {"blanks and tabs around both paths are kept", " /opt/x86 *\t/opt/x64 ",
         ProgInfPaths{" /opt/x86 ", "\t/opt/x64 "}},
        {"line break before the star belongs to the first", "/opt/x86\n*/opt/x64",
         ProgInfPaths{"/opt/x86\n", "/opt/x64"}},
        {"file beginning with a star", "*/opt/x64", ProgInfPaths{"", "/opt/x64"}},
        {"file ending with the star", "/opt/x86*", ProgInfPaths{"/opt/x86", ""}},
        {"a star alone", "*", ProgInfPaths{"", ""}},
        {"further stars belong to the second", "/opt/x86*/opt/x*64*",
         ProgInfPaths{"/opt/x86", "/opt/x*64*"}},
        {"a zero byte ends the second", "/opt/x86*/opt/x64\0/other*x"s,
         ProgInfPaths{"/opt/x86", "/opt/x64"}},
        {"a zero byte right after the star", "/opt/x86*\0/opt/x64"s, ProgInfPaths{"/opt/x86", ""}},
        {"bytes above ASCII pass unchanged", "/opt/caf\xc3\xa9*/opt/\xe9t\xe9",
         ProgInfPaths{"/opt/caf\xc3\xa9", "/opt/\xe9t\xe9"}},
        {"no star", "/opt/x86 /opt/x64", std::nullopt},
        {"empty file", "", std::nullopt},
        {"a zero byte before every star", "/opt/x86\0*/opt/x64"s, std::nullopt},
        {"a zero byte first", "\0/opt/x86*/opt/x64"s, std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ProgInfPaths> parsed = ParseProgInf(c.bytes);
        // Ends the test on a mismatch, because the lines below would otherwise read an expected
        // value that is not there.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->first, c.expected->first);
            EXPECT_EQ(parsed->second, c.expected->second);
        }
    }
}

TEST(ProgInf, ReadsTheFileOrSaysWhyNot) {
    testing::TempDir dir;
    // The s suffix gets the zero byte and the tail into the file; the second path has to stop
    // before them and still keep its line break.
    const auto good = dir.Write("good/prog.inf", "/opt/x86*/opt/x64\n\0tail"s);
    const auto noStar = dir.Write("nostar/prog.inf", "/opt/x86\n");
    // Writing a file below it makes prog.inf itself a folder: the path exists, yet it has to count
    // as unreadable, just like a missing one.
    dir.Write("folder/prog.inf/inside", "a folder named prog.inf");

    const ProgInfResult read = ReadProgInf(good);
    EXPECT_EQ(read.status, ProgInfStatus::kRead);
    EXPECT_EQ(read.paths.first, "/opt/x86");
    EXPECT_EQ(read.paths.second, "/opt/x64\n");

    EXPECT_EQ(ReadProgInf(noStar).status, ProgInfStatus::kNoSeparator);
    EXPECT_EQ(ReadProgInf(dir / "missing/prog.inf").status, ProgInfStatus::kUnreadable);
    EXPECT_EQ(ReadProgInf(dir / "folder/prog.inf").status, ProgInfStatus::kUnreadable);
}

}  // namespace
}  // namespace tarnwick::launcher
