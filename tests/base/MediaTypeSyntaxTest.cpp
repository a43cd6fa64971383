// Which Content-Type values name a media type, by the grammar of RFC 2045 section 5.1.

#include "base/MediaTypeSyntax.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

// One row of the table. The name becomes the suffix of the test's name, so it must be unique and
// hold just letters, digits or underscores.
struct SyntaxCase {
    const char* name;
    std::string value;
    bool wellFormed;
};
// GoogleTest finds this overload through the argument's namespace and prints the row's name when a
// case fails, instead of a dump of the struct's bytes.
void PrintTo(const SyntaxCase& row, std::ostream* out) {
    *out << row.name;
}

class MediaTypeSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(MediaTypeSyntax, Judges) {
    EXPECT_EQ(IsWellFormedMediaType(GetParam().value), GetParam().wellFormed);
}

// The slash decides between two similar rows: "text/plain garbage" passes because a type and
// subtype were complete before the junk, while "text plain" has a blank where the slash must come.
// In "(text/plain" the open comment swallows the whole value, so no type is left to find.
INSTANTIATE_TEST_SUITE_P(
    Table, MediaTypeSyntax,
    ::testing::Values(SyntaxCase{"Plain", "text/plain", true},
                      SyntaxCase{"WithParameters", "text/plain; charset=utf-8", true},
                      SyntaxCase{"RawFieldValue", " multipart/mixed;\r\n\tboundary=x\r\n", true},
                      SyntaxCase{"CommentsAndBlanks", "(a (nested) one) text / html (c)", true},
                      SyntaxCase{"VendorType", "application/vnd.ms-excel", true},
                      SyntaxCase{"JunkAfterTheSubtypeIsLeftToTheParameters", "text/plain garbage",
                                 true},
                      SyntaxCase{"NoSubtype", "text", false},
                      SyntaxCase{"NoSubtypeWithParameters", "text; charset=us-ascii", false},
                      SyntaxCase{"EmptySubtype", "text/", false},
                      SyntaxCase{"EmptyType", "/plain", false}, SyntaxCase{"Empty", "", false},
                      SyntaxCase{"OnlyBlanks", " \r\n ", false},
                      SyntaxCase{"Quoted", "\"text/plain\"", false},
                      SyntaxCase{"SpecialInType", "te<xt/plain", false},
                      SyntaxCase{"BlankInsideAToken", "text plain", false},
                      SyntaxCase{"UnclosedComment", "(text/plain", false},
                      SyntaxCase{"EightBit", "t\xE9xt/plain", false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tarnwick
