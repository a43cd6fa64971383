/*
 * Pins down how the bytes of a message become UTF-8 text. DecodeText with one argument applies a
 * byte rule: well-formed UTF-8 stays, anything else is read in the ANSI code page. With a declared
 * charset it tries that first and falls back to the byte rule, and DecodeHeaderText adds encoded
 * words on top. The code page is shared state, so the last test, which changes it, has to set
 * Windows-1252 again for the expectations of the others to hold.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/CodePage.h"
#include "content/DecodeText.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;

TEST(DecodeText, ByteRule) {
    EXPECT_EQ(DecodeText("plain ascii"), "plain ascii");
    EXPECT_EQ(DecodeText(""), "");
    EXPECT_EQ(DecodeText("caf\xC3\xA9"), "caf\xC3\xA9") << "well-formed UTF-8 stays UTF-8";
    EXPECT_EQ(DecodeText("caf\xE9"), "caf\xC3\xA9") << "0xE9 alone is read as Windows-1252";
    EXPECT_EQ(DecodeText("\x80\x9F"), "\xE2\x82\xAC\xC5\xB8") << "the 0x80-0x9F block of 1252";
    // The first 0xC3 0xA9 marks the whole text as UTF-8, so the later 0xE9 is damage and becomes
    // U+FFFD. Without such a pair, as two lines of "caf" above show, the same byte is read as a
    // letter.
    EXPECT_EQ(DecodeText("\xC3\xA9 and \xE9"), "\xC3\xA9 and \xEF\xBF\xBD")
        << "with one multi-byte sequence, ill-formed bytes become U+FFFD";
    // The s suffix keeps the bytes after the zero in the string. A plain literal would end at "ab"
    // before DecodeText ever saw it, and the check would prove nothing.
    EXPECT_EQ(DecodeText("ab\0cd"s), "ab") << "stops at the first zero byte";
    // The bytes would encode U+D800. As there is no valid sequence in the text, each byte is read
    // in Windows-1252 by itself: 0xED, 0xA0 and 0x80 give an accented i, a no-break space and the
    // euro sign.
    EXPECT_EQ(DecodeText("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC")
        << "an encoded surrogate is not well-formed UTF-8";
}

// One row of the table. The name also becomes part of the test's name, so it may hold letters,
// digits and underscores but no spaces or hyphens.
struct CharsetCase {
    const char* name;
    std::string bytes;
    std::string charset;
    std::string expected;
};
// GoogleTest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const CharsetCase& row, std::ostream* out) {
    *out << row.name;
}

class DeclaredCharsets : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(DeclaredCharsets, AreHonoured) {
    EXPECT_EQ(DecodeText(GetParam().bytes, GetParam().charset), GetParam().expected);
}

// Some rows guard the order of the steps. The ISO-2022-JP bytes are all below 0x80, so a shortcut
// for ASCII taken before the charset is looked at would leave the escape sequences in the text. In
// the last row 0xFF has no meaning in ISO-8859-7, so the whole value goes to the byte rule and
// 0xE9 becomes an accented e, not a Greek iota.
INSTANTIATE_TEST_SUITE_P(
    Table, DeclaredCharsets,
    ::testing::Values(
        CharsetCase{"Koi8r", "\xF0\xD2\xC9\xD7\xC5\xD4", "koi8-r",
                    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        CharsetCase{"Windows1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251",
                    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        CharsetCase{"Greek", "\xE1\xE2\xE3", "ISO-8859-7", "\xCE\xB1\xCE\xB2\xCE\xB3"},
        CharsetCase{"ShiftJis", "\x93\xFA\x96\x7B", "Shift_JIS", "\xE6\x97\xA5\xE6\x9C\xAC"},
        CharsetCase{"Iso2022JpIsNotAscii", "\x1B$BF|K\\\x1B(B", "iso-2022-jp",
                    "\xE6\x97\xA5\xE6\x9C\xAC"},
        CharsetCase{"Latin2", "\xB9", "iso-8859-2", "\xC5\xA1"},
        CharsetCase{"Latin1ReadAsItsSuperset", "\x93quoted\x94", "iso-8859-1",
                    "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        CharsetCase{"RfcLanguageSuffix", "\xE9", "iso-8859-1*fr", "\xC3\xA9"},
        CharsetCase{"UnknownFallsBackToByteRule", "caf\xE9", "x-no-such-charset", "caf\xC3\xA9"},
        CharsetCase{"AsciiDeclaredButUtf8Sent", "caf\xC3\xA9", "us-ascii", "caf\xC3\xA9"},
        CharsetCase{"Utf8DeclaredButLatin1Sent", "caf\xE9", "utf-8", "caf\xC3\xA9"},
        CharsetCase{"EmptyDeclaresNothing", "caf\xE9", "", "caf\xC3\xA9"},
        CharsetCase{"IllFormedInDeclaredFallsBack", "\xE9\xFF", "iso-8859-7", "\xC3\xA9\xC3\xBF"}),
    [](const auto& row) { return std::string(row.param.name); });

struct HeaderCase {
    const char* name;
    std::string raw;
    std::string expected;
};
void PrintTo(const HeaderCase& row, std::ostream* out) {
    *out << row.name;
}

class HeaderTexts : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTexts, Decode) {
    EXPECT_EQ(DecodeHeaderText(GetParam().raw), GetParam().expected);
}

// Adjacent words in one charset must be joined as bytes before they are converted: "4oI=" holds
// 0xE2 0x82 and "rA==" holds 0xAC, which make a euro sign only together. Words in different
// charsets are converted separately. White space goes when it stands between two words, but a fold
// in plain text stays.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderTexts,
    ::testing::Values(HeaderCase{"Plain", "Hello world", "Hello world"},
                      HeaderCase{"QWord", "=?iso-8859-1?Q?Caf=E9_noir?=", "Caf\xC3\xA9 noir"},
                      HeaderCase{"BWordKoi8", "=?KOI8-R?B?8NLJ18XU?=",
                                 "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
                      HeaderCase{"SpaceBetweenWordsDropped",
                                 "=?utf-8?Q?a?= \r\n =?utf-8?Q?b?=", "ab"},
                      HeaderCase{"TextAroundWordsKept", "Re: =?utf-8?Q?caf=C3=A9?= (fwd)",
                                 "Re: caf\xC3\xA9 (fwd)"},
                      HeaderCase{"CharacterSplitAcrossWords",
                                 "=?utf-8?B?4oI=?= =?utf-8?B?rA==?=", "\xE2\x82\xAC"},
                      HeaderCase{"TwoCharsetsInOneValue",
                                 "=?iso-8859-7?Q?=E1?= =?koi8-r?Q?=F0?=", "\xCE\xB1\xD0\x9F"},
                      HeaderCase{"FoldKeptInPlainText", "Hello\r\n world", "Hello\r\n world"},
                      HeaderCase{"BrokenWordStaysText", "=?utf-8?Q?no end", "=?utf-8?Q?no end"},
                      HeaderCase{"UnknownCharsetByteRule", "=?x-unknown?Q?caf=E9?=", "caf\xC3\xA9"},
                      HeaderCase{"RawLatin1", "M\xFCller", "M\xC3\xBCller"},
                      HeaderCase{"RawUtf8", "M\xC3\xBCller", "M\xC3\xBCller"},
                      HeaderCase{"Rfc2231LanguageInWord", "=?utf-8*en?Q?hi?=", "hi"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CodePage, SettingChangesTheFallback) {
    ASSERT_EQ(AnsiCodePage(), "WINDOWS-1252");
    EXPECT_FALSE(SetAnsiCodePage("no-such-code-page"));
    ASSERT_TRUE(SetAnsiCodePage("WINDOWS-1251"));
    EXPECT_EQ(DecodeText("\xCF"), "\xD0\x9F");
    EXPECT_EQ(Utf8ToAnsi("\xD0\x9F"), "\xCF");
    ASSERT_TRUE(SetAnsiCodePage("WINDOWS-1252"));
    EXPECT_EQ(DecodeText("\xCF"), "\xC3\x8F");
    // The callback supplies text for a character that the code page lacks. The euro sign and the
    // accented e have bytes of their own, 0x80 and 0xE9, while the Cyrillic letter U+041F is 1055
    // in decimal and becomes a reference.
    EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC\xC3\xA9\xD0\x9F",
                         [](char32_t c) { return "&#" + std::to_string(unsigned(c)) + ";"; }),
              "\x80\xE9&#1055;");
}

}  // namespace
}  // namespace tarnwick
