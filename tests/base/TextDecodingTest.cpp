// The charset rule of mail text, with expected texts written out by hand.

#include "base/TextDecoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CodePage.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;

struct DecodingCase {
    const char* name;
    std::string bytes;
    std::string charset;  // empty: no charset declared
    std::string text;     // the UTF-8 text expected
};
void PrintTo(const DecodingCase& row, std::ostream* out) {
    *out << row.name;
}

class CharsetRule : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(CharsetRule, Decodes) {
    EXPECT_EQ(DecodeDeclared(GetParam().bytes, GetParam().charset), GetParam().text);
    if (GetParam().charset.empty()) {
        EXPECT_EQ(DecodeUndeclared(GetParam().bytes), GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CharsetRule,
    ::testing::Values(
        // Undeclared bytes: UTF-8 when it holds a well-formed multi-byte sequence, else the
        // code page (Windows-1252).
        DecodingCase{"AsciiUnchanged", "plain text", "", "plain text"},
        DecodingCase{"Utf8", "caf\xC3\xA9", "", "café"},
        DecodingCase{"Windows1252",
                     "caf\xE9 \x93"
                     "C\x94 \x80",
                     "", "café “C” €"},
        DecodingCase{"Utf8WithAStrayByte", "caf\xC3\xA9 \xE9", "", "café \xEF\xBF\xBD"},
        DecodingCase{"ZeroByteIsACharacter", "a\0b"s, "", "a\0b"s},
        // Declared and well-formed in it.
        DecodingCase{"Iso2022Jp", "\x1B$BF|K\\\x1B(B", "iso-2022-jp", "日本"},
        DecodingCase{"Koi8r", "\xF0\xD2\xC9\xD7", "KOI8-R", "Прив"},
        DecodingCase{"Latin1IsReadAsWindows1252",
                     "\x93"
                     "C\x94",
                     "iso-8859-1", "“C”"},
        DecodingCase{"Latin1AliasQuotedWithLanguage", "\xE9", "\"latin1*fr\"", "é"},
        DecodingCase{"Utf16LittleEndian", "h\0i\0"s, "utf-16le", "hi"},
        DecodingCase{"Utf16KeepsAZeroCharacter", "a\0\0\0b\0"s, "utf-16le", "a\0b"s},
        DecodingCase{"KoreanLabelIconvLacks", "\xBD\xBA\xC6\xBC", "ks_c_5601-1987", "스티"},
        DecodingCase{"JapaneseLabelIconvLacks", "\x93\xFA\x96\x7B", "x-sjis", "日本"},
        // Declared, but the bytes are not in that charset.
        DecodingCase{"Iso2022JpHoldingUtf8", "日本語", "iso-2022-jp", "日本語"},
        DecodingCase{"Utf8HoldingWindows1252", "caf\xE9", "utf-8", "café"},
        DecodingCase{"Utf8IllFormedBecomesReplacements", "\xC3\xA9 \xFF\xFE", "utf-8",
                     "é \xEF\xBF\xBD\xEF\xBF\xBD"},
        DecodingCase{"ShiftJisCutShort", "\x93\xFA\x96", "shift_jis", "“ú–"},
        DecodingCase{"AsciiDeclaredHoldingUtf8", "caf\xC3\xA9", "us-ascii", "café"},
        DecodingCase{"UnknownCharset", "caf\xE9", "x-no-such-charset", "café"},
        DecodingCase{"AbsurdlyLongName", "caf\xE9", std::string(100, 'x'), "café"}),
    [](const auto& row) { return std::string(row.param.name); });

// With another code page setting, undeclared bytes that are not UTF-8 follow it, and a byte
// it cannot read becomes U+FFFD rather than nothing.
TEST(CharsetRule, FallsBackToTheCodePageSetting) {
    ASSERT_TRUE(SetAnsiCodePage("SHIFT_JIS"));
    EXPECT_EQ(DecodeUndeclared("\x93\xFA\x96\x7B"), "日本");
    EXPECT_EQ(DecodeUndeclared("\x93\xFA\x96"), "日\xEF\xBF\xBD");
    EXPECT_EQ(DecodeDeclared("\x93\xFA", "iso-8859-1"), "“ú") << "a declaration still wins";
    ASSERT_TRUE(SetAnsiCodePage("WINDOWS-1252"));
    EXPECT_EQ(DecodeUndeclared("\x93\xFA"), "“ú");
}

TEST(WithoutNul, DropsOnlyTheZeroCharacters) {
    EXPECT_EQ(WithoutNul("before\0after\0"s), "beforeafter");
    EXPECT_EQ(WithoutNul("\0\0"s), "");
    EXPECT_EQ(WithoutNul("caf\xC3\xA9"), "café");
}

}  // namespace
}  // namespace tarnwick
