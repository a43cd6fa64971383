/*
 * Compares the activity log with exact bytes on disk: file name, byte order mark, separator and
 * lines in UTF-16, low byte first. OpenActivityLog makes the name from a time, opens the file and
 * puts the separator in front of the run's lines; a file that already has content gets no second
 * mark, and one held by another log is refused. The remaining tests cover the search for the
 * desktop folder and the UTF-8 and UTF-16 conversions.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/Unicode.h"
#include "log/ActivityLog.h"
#include "tests/support/IconvText.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

// The expected bytes come from iconv and not from the project's own Utf8ToUtf16, so a mistake
// there cannot appear on both sides of a comparison.
std::string Utf16Le(std::string_view utf8) {
    return testing::Utf16LeByIconv(utf8);
}

// The length is given because the literal contains zero bytes and would otherwise end after the
// carriage return.
const std::string kCrLf("\r\0\n\0", 4);
// 149 stars of two bytes are 298, and the line break adds 4, which gives the 302 checked below. It
// has to stay under kCrLf, since these constants are initialised in the order they are written.
const std::string kSeparator = Utf16Le(std::string(149, '*')) + kCrLf;

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
    // A daylight saving flag of -1 lets mktime work out whether summer time applies, so the same
    // clock time comes back in whatever zone the test runs.
    t.tm_hour = hour, t.tm_min = minute, t.tm_sec = second, t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST(ActivityLog, NamesCarryNoLeadingZeros) {
    EXPECT_EQ(ActivityLogFileName(LocalTime(2024, 3, 5, 14, 7, 9)),
              "VeltraneTarnboxConv_log_5-3-2024-14-7-9.txt");
    EXPECT_EQ(ActivityLogFileName(LocalTime(2025, 1, 1, 9, 5, 3)),
              "VeltraneTarnboxConv_log_1-1-2025-9-5-3.txt");
    EXPECT_EQ(ActivityLogFileName(LocalTime(2026, 12, 31, 0, 0, 0)),
              "VeltraneTarnboxConv_log_31-12-2026-0-0-0.txt");
}

TEST(ActivityLog, FirstRunWritesMarkSeparatorAndLinesInUtf16) {
    TempDir dir;
    ActivityLogFile log;
    const auto path = OpenActivityLog(log, dir.path(), LocalTime(2024, 3, 5, 14, 7, 9));
    ASSERT_TRUE(log.IsOpen()) << log.Error();
    log.WriteLine("Processing File: /tmp/Müller.mbox");
    log.WriteLine("");
    const std::string expected = std::string("\xFF\xFE", 2) + kSeparator +
                                 Utf16Le("Processing File: /tmp/Müller.mbox") + kCrLf + kCrLf;
    EXPECT_EQ(ReadFileBytes(path), expected) << "every line is on disk at once, unbuffered";
    EXPECT_EQ(kSeparator.size(), 302u);
    // The name's u-umlaut is the one unit 0x00FC, low byte first.
    EXPECT_NE(ReadFileBytes(path).find(std::string("/\0M\0\xFC\0l\0", 8)), std::string::npos);
}

TEST(ActivityLog, ARunInTheSameSecondAppendsWithoutASecondMark) {
    TempDir dir;
    const std::time_t when = LocalTime(2024, 3, 5, 14, 7, 9);
    std::filesystem::path path;
    {
        // The block ends the first log before the second one opens the same file; while it was
        // still held, the second open would be refused, as the next test shows.
        ActivityLogFile first;
        path = OpenActivityLog(first, dir.path(), when);
        first.WriteLine("one");
    }
    ActivityLogFile second;
    OpenActivityLog(second, dir.path(), when);
    second.WriteLine("two");
    EXPECT_EQ(ReadFileBytes(path), std::string("\xFF\xFE", 2) + kSeparator + Utf16Le("one") +
                                       kCrLf + kSeparator + Utf16Le("two") + kCrLf);
}

TEST(ActivityLog, AFileHeldByAnotherLogIsNotWrittenTwice) {
    TempDir dir;
    ActivityLogFile holder;
    ASSERT_TRUE(holder.Open(dir / "log.txt"));
    ActivityLogFile intruder;
    EXPECT_FALSE(intruder.Open(dir / "log.txt"));
    EXPECT_EQ(intruder.Error(), "the file is in use by another program");
    intruder.WriteLine("lost");  // a closed log ignores lines instead of failing
    // The search is for the UTF-16 form, since the plain bytes of the word would not be found even
    // if the line had been written.
    EXPECT_EQ(ReadFileBytes(dir / "log.txt").find(Utf16Le("lost")), std::string::npos);
}

TEST(DesktopFolder, FollowsTheDesktopSettingsThenHome) {
    TempDir dir;
    const char* savedHome = std::getenv("HOME");
    const char* savedDesktop = std::getenv("XDG_DESKTOP_DIR");
    ::setenv("HOME", dir.path().c_str(), 1);
    ::unsetenv("XDG_DESKTOP_DIR");
    // The steps from here on add one source at a time and leave the earlier ones in place, so each
    // check also shows which wins: the variable over user-dirs.dirs, that over an existing Desktop
    // folder, and that over home.
    EXPECT_EQ(DesktopFolder(), dir.path()) << "no desktop folder: home";
    std::filesystem::create_directory(dir / "Desktop");
    EXPECT_EQ(DesktopFolder(), dir / "Desktop");
    std::filesystem::create_directory(dir / "Schreibtisch");
    dir.Write(".config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(DesktopFolder(), dir.path() / "Schreibtisch");
    ::setenv("XDG_DESKTOP_DIR", "/elsewhere", 1);
    EXPECT_EQ(DesktopFolder(), std::filesystem::path("/elsewhere"));
    savedHome ? ::setenv("HOME", savedHome, 1) : ::unsetenv("HOME");
    savedDesktop ? ::setenv("XDG_DESKTOP_DIR", savedDesktop, 1) : ::unsetenv("XDG_DESKTOP_DIR");
}

TEST(Utf16, RoundTripsAndRejectsLoneSurrogates) {
    // Covers UTF-8 sequences of one, two, three and four bytes; the last character needs a
    // surrogate pair in UTF-16.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA7";  // a é € 📧
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    // The two directions treat bad input differently: a byte that is not UTF-8 is replaced by
    // U+FFFD, while a lone surrogate gives no value at all.
    EXPECT_EQ(Utf8ToUtf16("\xFF"), u"\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
