/*
 * Checks the conversions between UTF-8 and UTF-16 against tables written by hand and, for a long
 * mixed text, against iconv. One UTF-8 table is run through all the entry points in turn, so they
 * cannot differ in how they replace ill-formed bytes. A second table holds unpaired surrogates,
 * where the lenient conversion replaces and the strict one refuses. Expected UTF-16LE bytes come
 * from the small helper Le, not from the code under test.
 */
#include "base/Unicode.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {
namespace {

// UTF-16LE bytes of the given code units, written out by hand.
std::string Le(std::u16string_view units) {
    std::string out;
    for (const char16_t unit : units) {
        // Low byte first: U+20AC becomes the bytes AC 20.
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;  // what every conversion must give
};

// Well-formed forms from the Unicode Standard's table of UTF-8 bit distributions; ill-formed
// ones give one U+FFFD for each byte that starts no well-formed sequence.
const std::vector<Utf8Case> kUtf8Cases = {
    {"Empty", "", u""},
    {"Ascii", "plain text", u"plain text"},
    {"TwoByte", "\xC3\xA9", u"\u00E9"},
    {"ThreeByte", "\xE2\x82\xAC", u"\u20AC"},
    {"FourByteBecomesASurrogatePair", "\xF0\x9F\x93\xA7", u"\xD83D\xDCE7"},
    {"HighestScalarValue", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
    {"ReplacementCharacterItselfIsKept", "\xEF\xBF\xBD", u"\uFFFD"},
    {"StrayContinuationByte", "a\x80z", u"a\uFFFDz"},
    {"InvalidLeadByte", "\xFF", u"\uFFFD"},
    {"OverlongTwoByteIsTwoReplacements", "\xC0\x80", u"\uFFFD\uFFFD"},
    {"OverlongThreeByte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"BeyondU10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"CutShortAtTheEnd", "ok\xE2\x82", u"ok\uFFFD\uFFFD"},
    {"CutShortBeforeAscii", "\xE2\x82z", u"\uFFFD\uFFFDz"},
    {"Latin1ByteInAsciiRun", "caf\xE9 and more than eight", u"caf\uFFFD and more than eight"},
    {"NonAsciiAfterALongAsciiRun", "0123456789abcdef\xC3\xA9", u"0123456789abcdef\u00E9"},
};

TEST(Utf8Conversion, EveryEntryPointFollowsTheSameRule) {
    for (const Utf8Case& c : kUtf8Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf8ToUtf16Le(c.utf8), Le(c.utf16));
        // One byte already in the buffer puts the appended units at odd offsets, so the append
        // must not count on an even start.
        std::string appended = "x";
        AppendUtf16Le(appended, c.utf8);
        EXPECT_EQ(appended.substr(0, 1), "x") << "what the buffer held stays";
        EXPECT_EQ(appended.substr(1), Le(c.utf16));
        // ValidUtf8 keeps valid text and makes the same replacements, in UTF-8.
        EXPECT_EQ(Utf8ToUtf16(ValidUtf8(c.utf8)), c.utf16);
        // value() throws when the strict conversion refuses. No row gets there: even
        // "EncodedSurrogate" expects three U+FFFD and no surrogate.
        EXPECT_EQ(Utf16LeToUtf8(Le(c.utf16)), Utf16ToUtf8(c.utf16).value());
    }
}

TEST(Utf8Conversion, ReusedBufferHoldsOnlyTheNewText) {
    // The old text is longer than the new one, which needs 6 bytes, so a tail that was not cut off
    // would show.
    std::string buffer = Le(u"a much longer text that was here before");
    Utf8ToUtf16LeInto("\xC3\xA9t\xC3\xA9", buffer);
    EXPECT_EQ(buffer, Le(u"\u00E9t\u00E9"));
}

// iconv, an independent converter, as the judge on a long mixed text (ASCII runs of every
// length beside two-, three- and four-byte sequences).
TEST(Utf8Conversion, AgreesWithIconvOnWellFormedText) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        // Run lengths go from 0 to 18 and the sequences repeat every 3 steps. As 19 and 3 share no
        // factor, each length meets each kind of sequence within 57 steps.
        text.append(static_cast<std::size_t>(i % 19), static_cast<char>('a' + i % 26));
        text += i % 3 == 0 ? "\xC3\xA9" : i % 3 == 1 ? "\xE2\x82\xAC" : "\xF0\x9F\x93\xA7";
    }
    // Naming the byte order keeps iconv from writing a byte order mark.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Room to spare: UTF-16 needs at most two bytes for each byte of UTF-8.
    std::string expected(text.size() * 4, '\0');
    char* in = text.data();
    std::size_t inLeft = text.size();
    char* out = expected.data();
    std::size_t outLeft = expected.size();
    ASSERT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    // iconv lowers outLeft by what it wrote, so this cuts the unused end.
    expected.resize(expected.size() - outLeft);
    EXPECT_EQ(Utf8ToUtf16Le(text), expected);
    EXPECT_EQ(Utf16LeToUtf8(expected), text);
}

struct Utf16Case {
    const char* name;
    std::u16string utf16;
    // One U+FFFD for each unpaired unit, so a reversed pair gives two.
    std::string lenient;  // Utf16LeToUtf8
    bool strictAccepts;   // Utf16ToUtf8
};

const std::vector<Utf16Case> kUtf16Cases = {
    {"Pair", u"\xD83D\xDCE7", "\xF0\x9F\x93\xA7", true},
    {"LoneHigh", u"a\xD800", "a\xEF\xBF\xBD", false},
    {"LoneLow", u"\xDC00z", "\xEF\xBF\xBDz", false},
    {"ReversedPair", u"\xDCE7\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
};

TEST(Utf16Conversion, UnpairedSurrogatesAreReplacedOrRejected) {
    for (const Utf16Case& c : kUtf16Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf16LeToUtf8(Le(c.utf16)), c.lenient);
        EXPECT_EQ(Utf16ToUtf8(c.utf16).has_value(), c.strictAccepts);
    }
    // The bytes 61 00 form one unit and 62 is left without a partner. The length is passed because
    // the literal holds a zero.
    EXPECT_EQ(Utf16LeToUtf8(std::string("a\0b", 3)), "a") << "an odd last byte is dropped";
}

// The index goes in as the start and comes out after what was read: 0 to 3 over the euro sign,
// then 3 to 4 over C0. The byte 80 is left for the next call, which fits the two replacements the
// table expects for C0 80.
TEST(NextCodePoint, StepsOverOneByteAfterAnIllFormedSequence) {
    const std::string_view text = "\xE2\x82\xAC\xC0\x80";
    std::size_t index = 0;
    EXPECT_EQ(NextCodePoint(text, index), U'\u20AC');
    EXPECT_EQ(index, 3U);
    EXPECT_EQ(NextCodePoint(text, index), kReplacementCharacter);
    EXPECT_EQ(index, 4U);
}

}  // namespace
}  // namespace tarnwick
