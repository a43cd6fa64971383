/*
 * Checks the list row that SummarizeMessage builds from the raw bytes of a message, and the plain
 * text search ImmHeaderFallback makes for one header field. The row tests pass a buffer they own,
 * because the call may rewrite its line ends, and then compare the decoded fields and the
 * attachment mark. For IMM messages that mark also depends on the references held by the
 * MailboxFile passed in. The fallback search is driven by a table of small inputs, one test per
 * row.
 */
#include <gtest/gtest.h>

#include "content/MessageSummary.h"
#include "core/MailboxFile.h"
#include "tests/content/ContentTestSupport.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;
using testing::CrLf;

TEST(SummarizeMessage, EncodedWordsInFourCharsets) {
    std::string bytes = testing::ReadContentFixture("encoded-words.eml");
    const MessageRow row = SummarizeMessage(bytes, false);
    // The expected values are UTF-8 bytes, whatever charset the encoded words of the fixture use.
    EXPECT_EQ(row.from,
              "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2 "
              "<ivan@example.ru>");
    EXPECT_EQ(row.to,
              "\xE4\xBC\x9A\xE8\xAD\xB0\xE3\x81\xAE\xE8\xB3\x87\xE6\x96\x99 <kaigi@example.jp>");
    EXPECT_EQ(row.subject,
              "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 "
              "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5");
    EXPECT_EQ(row.date, "Thu, 16 May 2024 08:00:00 +0300") << "shown character for character";
    EXPECT_FALSE(row.hasAttachments);
}

TEST(SummarizeMessage, MboxMessageAfterLfStartsAtItsFromLine) {
    // Message 1 of an LF mbox begins with the LF before its "From " line.
    std::string bytes =
        "\nFrom bob Tue May 14\nFrom: Bob <bob@example.net>\nTo: a@example.org\n"
        "Subject: Hi\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
        "Content-Type: application/pdf; name=n.pdf\n\nx\n--b--\n";
    const MessageRow row = SummarizeMessage(bytes, false);
    // Seven bytes are compared because the single LF at the start has become CR LF, which puts
    // "From " at offset 2.
    EXPECT_EQ(bytes.substr(0, 7), "\r\nFrom ") << "the caller's buffer now has CR LF line ends";
    EXPECT_EQ(row.from, "Bob <bob@example.net>");
    EXPECT_EQ(row.to, "a@example.org");
    EXPECT_EQ(row.subject, "Hi");
    EXPECT_TRUE(row.hasAttachments);
}

TEST(SummarizeMessage, FirstFieldOfANameWinsAndCaseIsIgnored) {
    std::string bytes = CrLf("SUBJECT: one\nsubject: two\nfrom: x@y\n\nbody\n");
    const MessageRow row = SummarizeMessage(bytes, false);
    EXPECT_EQ(row.subject, "one");
    EXPECT_EQ(row.from, "x@y");
    // Fields the message does not have come back as empty strings.
    EXPECT_EQ(row.to, "");
    EXPECT_EQ(row.date, "");
}

TEST(SummarizeMessage, ImmAttachmentMarkComesFromTheReferences) {
    MailboxFile mailbox;
    std::string bytes = CrLf("Subject: s\n\n[%ImFilePath%]0001\\a.pdf\n");
    EXPECT_FALSE(SummarizeMessage(bytes, true, &mailbox).hasAttachments)
        << "references not collected yet";
    // The same bytes are summarized twice, so this entry alone changes the answer. It equals the
    // text after the mark in the body.
    mailbox.ImmAttachmentRefs.push_back("0001\\a.pdf");
    EXPECT_TRUE(SummarizeMessage(bytes, true, &mailbox).hasAttachments);
}

TEST(SummarizeMessage, EmptyAndHeaderlessMessagesGiveEmptyRows) {
    // The s suffix keeps the three zero bytes, which a plain literal would end at the first. The
    // loop variable is a copy, so the call has a buffer it may change.
    for (std::string bytes : {""s, "\r\n"s, "just some text without a header"s, "\0\0\0"s}) {
        const MessageRow row = SummarizeMessage(bytes, false);
        EXPECT_EQ(row.to + row.from + row.subject + row.date, "");
        EXPECT_FALSE(row.hasAttachments);
    }
}

struct FallbackCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::string bytes;
    ImmHeader field;
    std::string expected;
};
// GoogleTest finds this by argument type and prints the name instead of dumping the bytes of the
// struct.
void PrintTo(const FallbackCase& row, std::ostream* out) {
    *out << row.name;
}

class ImmHeaderFallbackCases : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(ImmHeaderFallbackCases, Finds) {
    EXPECT_EQ(ImmHeaderFallback(GetParam().bytes, GetParam().field), GetParam().expected);
}

// A value runs from the colon to the next LF, so "Subject:Hello\r\n" gives "Hello" with its CR. An
// empty value does not end the search: in "To:\nTo: b@c\n" the second line supplies the result. In
// the code page row the zero byte is dropped and \xE9 becomes two UTF-8 bytes; its expected
// literal is split because \xA9e would be read as one hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, ImmHeaderFallbackCases,
    ::testing::Values(
        FallbackCase{"FirstLineSubjectKeepsCr", "Subject:Hello\r\nrest", ImmHeader::Subject,
                     "Hello\r"},
        FallbackCase{"SpaceAfterColonKept", "x\nFrom: a@b\r\n", ImmHeader::From, " a@b\r"},
        FallbackCase{"ExactCaseOnly", "x\nfrom: a@b\n", ImmHeader::From, ""},
        FallbackCase{"EmptyValueSearchesOn", "To:\nTo: b@c\nzz", ImmHeader::To, " b@c"},
        FallbackCase{"NotAtLineStart", "xTo: a\nyy", ImmHeader::To, ""},
        FallbackCase{"ValueRunsToTheEnd", "hello\nSubject:end", ImmHeader::Subject, "end"},
        FallbackCase{"PatternMustBeFollowedByAByte", "hello\nSubject:", ImmHeader::Subject, ""},
        FallbackCase{"BytesReadWithTheCodePage", "To:Ren\xE9\0e\n"s, ImmHeader::To,
                     "Ren\xC3\xA9"
                     "e"},
        FallbackCase{"TooShort", "To:", ImmHeader::To, ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tarnwick
