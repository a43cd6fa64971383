/*
 * Checks the repairs made to raw message text before it is used elsewhere: replacing an unsuitable
 * Content-Type line and turning bare line breaks into CR LF. Both work on strings and are tested
 * through tables in which many rows expect no change, because leaving a sound message alone
 * matters as much as changing a bad one. HasCrLfPair is tested separately, and the file variant is
 * run on real files to check its return value and what it leaves on disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/MessageFixups.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;

// The replacement has no line end of its own. The CR LF of the old line stays in the text, so
// expected values add it after this constant.
const std::string kHtmlLine = "Content-Type: text/html; charset=\"ISO-8859-1\"";

struct ContentTypeCase {
    const char* name;
    std::string input;
    std::string expected;  // empty: unchanged
};
// Shows the row's name in failures instead of the raw bytes of the struct.
void PrintTo(const ContentTypeCase& row, std::ostream* out) {
    *out << row.name;
}

// A type is kept if it is text/plain, text/html, text without a subtype, empty, or one of the
// structured kinds such as multipart, application or image. Another type is kept only if its field
// has a name parameter. What remains, such as text/enriched, gives way to the HTML line.
class EnsureTextContentTypeCases : public ::testing::TestWithParam<ContentTypeCase> {};

TEST_P(EnsureTextContentTypeCases, Fixes) {
    const auto& c = GetParam();
    // An empty expectation stands for "same as the input", which saves writing long messages
    // twice.
    const std::string expected = c.expected.empty() ? c.input : c.expected;
    EXPECT_EQ(EnsureTextContentType(c.input), expected);
}

// Top-level types are compared whole, so multipartish/mixed is replaced. Multipart/Mixed in
// capitals stays, but TEXT/PLAIN is replaced, since the text types are matched by case. The name
// parameter must belong to the same field: filenames=a does not count, nor does a name on a later
// line, while a folded NAME = "d.gz" does. Only the text up to the first CR is exchanged. For a
// folded field the type is judged from the continuation too, yet the continuation line itself
// remains below the new one. Without a CR after the line, nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Table, EnsureTextContentTypeCases,
    ::testing::Values(
        ContentTypeCase{"PlainWithCharsetStays",
                        "From: a\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nhi\r\n", ""},
        ContentTypeCase{"HtmlWithoutSpaceStays", "From: a\r\nContent-Type:text/html\r\n\r\n<p>\r\n",
                        ""},
        ContentTypeCase{"TextPartLaterInMultipartStays",
                        "From: a\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                        "Content-Type: text/plain\r\n\r\nx\r\n--b--\r\n",
                        ""},
        ContentTypeCase{"EnrichedTextReplacedCrLfKept",
                        "From: a\r\nContent-Type: text/enriched\r\n\r\nbody\r\n",
                        "From: a\r\n" + kHtmlLine + "\r\n\r\nbody\r\n"},
        ContentTypeCase{"EmptyTypeIsPlainTextAndStays", "X: 1\r\nContent-Type:\r\n\r\nbody\r\n",
                        ""},
        ContentTypeCase{"UnknownTopLevelTypeReplaced",
                        "X: 1\r\nContent-Type: multipartish/mixed\r\n\r\nbody\r\n",
                        "X: 1\r\n" + kHtmlLine + "\r\n\r\nbody\r\n"},
        // A message that declares its structure keeps it: replacing the type would hide the
        // attachment from every mail program.
        ContentTypeCase{"MultipartWithOnlyAnAttachmentStays",
                        "X: 1\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                        "Content-Type: application/pdf\r\n\r\nPDF\r\n--b--\r\n",
                        ""},
        ContentTypeCase{"MultipartInAnyCaseStays",
                        "X: 1\r\nContent-Type: Multipart/Mixed; boundary=b\r\n\r\n--b--\r\n", ""},
        ContentTypeCase{"ApplicationStays",
                        "From: a\r\nContent-Type: application/octet-stream\r\n\r\nbody\r\n", ""},
        ContentTypeCase{"MessageStays", "X: 1\r\nContent-Type: message/rfc822\r\n\r\nX: 2\r\n", ""},
        ContentTypeCase{"ImageAfterTabStays", "X: 1\r\nContent-Type:\timage/png\r\n\r\nx", ""},
        ContentTypeCase{"AudioStays", "X: 1\r\nContent-Type: audio/basic\r\n\r\nx", ""},
        ContentTypeCase{"VideoStays", "X: 1\r\nContent-Type: video/mp4\r\n\r\nx", ""},
        ContentTypeCase{"ModelStays", "X: 1\r\nContent-Type: model/vrml\r\n\r\nx", ""},
        ContentTypeCase{"FoldedStructuredTypeStays",
                        "X: 1\r\nContent-Type:\r\n multipart/mixed; boundary=b\r\n\r\nx", ""},
        ContentTypeCase{"TypeWithoutSubtypeButWithAFileNameStays",
                        "X: 1\r\nContent-Type: application-x-gzip;\r\n NAME = \"d.gz\"\r\n\r\nx",
                        ""},
        ContentTypeCase{"NameOnALaterFieldDoesNotCount",
                        "X: 1\r\nContent-Type: text/enriched\r\nX-Other: a; name=b\r\n\r\nx",
                        "X: 1\r\n" + kHtmlLine + "\r\nX-Other: a; name=b\r\n\r\nx"},
        ContentTypeCase{"FilenameIsNotName",
                        "X: 1\r\nContent-Type: text/enriched; filenames=a\r\n\r\nx",
                        "X: 1\r\n" + kHtmlLine + "\r\n\r\nx"},
        ContentTypeCase{"CapitalTextTypeIsNotText", "X: 1\r\nContent-Type: TEXT/PLAIN\r\n\r\nx",
                        "X: 1\r\n" + kHtmlLine + "\r\n\r\nx"},
        ContentTypeCase{"TextWithoutSubtypeIsPlainTextAndStays",
                        "X: 1\r\nContent-Type: text; charset=us-ascii\r\n\r\nline\r\n", ""},
        ContentTypeCase{"EmptyTypeInAPartStays",
                        "X: 1\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                        "Content-Type: /plain\r\n\r\nx\r\n--b--\r\n",
                        ""},
        ContentTypeCase{"FoldedWellFormedTypeIsJudgedWhole",
                        "X: 1\r\nContent-Type:\r\n text/enriched\r\n\r\nx",
                        "X: 1\r\n" + kHtmlLine + "\r\n text/enriched\r\n\r\nx"},
        ContentTypeCase{"LowerCaseFieldNameIsNoOccurrence",
                        "X: 1\r\ncontent-type: image/png\r\n\r\nx", ""},
        ContentTypeCase{"FoldedContinuationStays",
                        "X: 1\r\nContent-Type: text/enriched;\r\n charset=x\r\n\r\nx",
                        "X: 1\r\n" + kHtmlLine + "\r\n charset=x\r\n\r\nx"},
        ContentTypeCase{"NoCrAfterTheLineStays", "X: 1\r\nContent-Type: text/enriched", ""},
        ContentTypeCase{"NoContentTypeLineStays", "Subject: hi\r\n\r\nbody text here\r\n", ""},
        ContentTypeCase{"FirstLineDoesNotCount", "Content-Type: image/png\r\n\r\nbody text\r\n",
                        ""},
        ContentTypeCase{"ShortInputStays", "\r\nContent-Type:", ""},
        ContentTypeCase{"EmptyStays", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Both strings are given in full, even where nothing changes; here an empty expectation means
// empty output.
struct LineEndCase {
    const char* name;
    std::string input;
    std::string expected;
};
void PrintTo(const LineEndCase& row, std::ostream* out) {
    *out << row.name;
}

class NormalizeLineEndingsCases : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(NormalizeLineEndingsCases, Rewrites) {
    EXPECT_EQ(NormalizeLineEndings(GetParam().input), GetParam().expected);
}

// One CR LF pair marks the text as finished and leaves even its bare breaks alone. Without a pair,
// bare LFs become CR LF, and CRs are converted only when there is no LF: a\rb\nc becomes
// a\rb\r\nc. The search for a pair stops at the first zero byte, but the rewriting goes on past
// it. In the last row the LF before the zero gains a CR, while the pair after it is not doubled.
// The s suffix keeps the bytes behind the zero in the string.
INSTANTIATE_TEST_SUITE_P(
    Table, NormalizeLineEndingsCases,
    ::testing::Values(LineEndCase{"LfOnly", "a\nb\n\nc", "a\r\nb\r\n\r\nc"},
                      LineEndCase{"LeadingLfIsBare", "\nFrom x\n", "\r\nFrom x\r\n"},
                      LineEndCase{"CrOnly", "a\rb\r\rc", "a\r\nb\r\n\r\nc"},
                      LineEndCase{"OneCrLfPairLeavesAllAlone", "a\nb\r\nc\r", "a\nb\r\nc\r"},
                      LineEndCase{"LfAndCrMixedWithoutPair", "a\rb\nc", "a\rb\r\nc"},
                      LineEndCase{"NoBreaks", "abc", "abc"}, LineEndCase{"Empty", "", ""},
                      LineEndCase{"BytesAfterZeroKept", "a\n\0b\nc"s, "a\r\n\0b\r\nc"s},
                      LineEndCase{"PairAfterZeroDoesNotCount", "a\n\0b\r\n"s, "a\r\n\0b\r\n"s}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HasCrLfPair, LooksOnlyUpToTheFirstZeroByte) {
    EXPECT_TRUE(HasCrLfPair("a\r\nb"));
    // LF followed by CR is not a pair; the order matters.
    EXPECT_FALSE(HasCrLfPair("a\n\rb"));
    // Without the s suffix the argument would end at the zero byte, and the pair behind it would
    // never reach the function.
    EXPECT_FALSE(HasCrLfPair("a\0\r\n"s));
    EXPECT_FALSE(HasCrLfPair(""));
}

TEST(NormalizeLineEndingsInFile, RewritesInPlaceAndReportsFailures) {
    testing::TempDir dir;
    const auto lf = dir.Write("lf.eml", "From: a\nSubject: b\n\nbody\n");
    ASSERT_TRUE(NormalizeLineEndingsInFile(lf));
    EXPECT_EQ(testing::ReadFileBytes(lf), "From: a\r\nSubject: b\r\n\r\nbody\r\n");

    // One pair is enough for the file to be left as it is, including the bare LF at its end. That
    // still counts as success, so the call returns true.
    const auto crlf = dir.Write("crlf.eml", "a\r\nb\n");
    ASSERT_TRUE(NormalizeLineEndingsInFile(crlf));
    EXPECT_EQ(testing::ReadFileBytes(crlf), "a\r\nb\n");

    // A missing file is reported as a failure and must not be created by the attempt.
    EXPECT_FALSE(NormalizeLineEndingsInFile(dir / "missing.eml"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.eml"));
    // The two files written above are the only entries expected, so a leftover from rewriting in
    // place would raise the count to three or more. The empty braces stand for the end iterator.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
        << "no temporary file is left behind";
}

}  // namespace
}  // namespace tarnwick
