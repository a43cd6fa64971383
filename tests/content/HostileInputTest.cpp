// Mail is hostile input: nothing here may crash, hang or lose the rest of the mailbox.

#include <gtest/gtest.h>

#include "base/CodePage.h"
#include "content/ImmAttachments.h"
#include "content/ListFill.h"
#include "content/MessageDecoding.h"
#include "content/MessageSummary.h"
#include "content/PreviewDocument.h"
#include "core/ScanJob.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/support/RecordingHost.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;

// Opens one multipart inside another and never closes any of them. The Content-Type line of each
// round is the header of the part that the round before it opened, so Nested(2) has boundaries b0
// and b1 with the PDF as the single part of b1. The depth is what strains a parser that recurses.
std::string Nested(int depth) {
    std::string message = "Subject: deep\r\n";
    for (int i = 0; i < depth; ++i) {
        message += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) +
                   "\"\r\n\r\n--b" + std::to_string(i) + "\r\n";
    }
    return message + "Content-Type: application/pdf; name=deep.pdf\r\n\r\nx\r\n";
}

// One message per row. The name ends up in the test's name, so it has to be a valid identifier
// part and unique in the table.
struct HostileCase {
    const char* name;
    std::string bytes;
};
void PrintTo(const HostileCase& row, std::ostream* out) {
    *out << row.name;
}

// Builds the rows afresh on each call, for both the table and the mailbox test. Literals with zero
// bytes need the s suffix, or the string would end at the first of them.
std::vector<HostileCase> HostileCases() {
    // 3 << 20 is 3,145,728 characters without a line break, used as a header value, as a body and
    // as a parameter.
    const std::string bigLine(3 << 20, 'x');
    return {
        {"Empty", ""},
        {"OnlyLineBreaks", "\r\n\r\n\n\r"},
        {"NoHeader", "\r\njust a body\r\n"},
        {"NoBody", "Subject: only a header"},
        {"NulBytes", "Subject: a\0b\r\nFrom: \0\r\n\r\n\0\0\0body\0"s},
        {"EightBitHeaderGarbage",
         "Subject: \xFF\xFE\x80\x81\r\nFrom: \xC3\r\nTo: =?\xFF?Q?\xFF?=\r\n\r\nx"},
        {"EncodedWordGarbage", "Subject: =?utf-8?B?!!!?= =?utf-8?Q?=ZZ=?= =?x?Y?z?= =?=?=\r\n\r\n"},
        {"MissingBoundary",
         "Content-Type: multipart/mixed\r\n\r\n--x\r\nContent-Type: text/plain\r\n\r\na"},
        {"BoundaryNeverClosed",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: image/png; "
         "name=a.png\r\nContent-Transfer-Encoding: base64\r\n\r\n!!!@@@===AAAA"},
        {"EmptyBoundary", "Content-Type: multipart/mixed; boundary=\"\"\r\n\r\n--\r\n\r\n--\r\n"},
        {"Base64Junk",
         "Content-Type: text/html\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\n\x01\xFF====PGI+\r\n"},
        {"HugeHeaderLine", "Subject: " + bigLine + "\r\n\r\nbody"},
        {"HugeBodyLine", "Subject: s\r\n\r\n" + bigLine},
        {"HugeParameter", "Content-Type: application/x; name=\"" + bigLine + "\"\r\n\r\n"},
        {"ManyParts",
         [] {
             // Many parts side by side, with no closing boundary, where Nested puts them inside
             // each other.
             std::string m = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
             for (int i = 0; i < 20000; ++i) {
                 m += "--b\r\nContent-Type: application/x; name=n\r\n\r\nx\r\n";
             }
             return m;
         }()},
        {"Nested300", Nested(300)},
        {"Nested20000", Nested(20000)},
        {"NestedAttachedMessages",
         [] {
             // Each attached message is itself nothing but another attached message, 5000 deep, so
             // the nesting comes without any boundary.
             std::string m;
             for (int i = 0; i < 5000; ++i) {
                 m += "Content-Type: message/rfc822\r\n\r\n";
             }
             return m + "Subject: inner\r\n\r\nx";
         }()},
        {"CrOnlyHuge", std::string(1 << 20, '\r')},
        {"ManyUnclosedEncodedWords", "Subject: " +
                                         [] {
                                             // There are 200000 openings and a single "?=" at the
                                             // very end. A decoder that searched on to the end
                                             // from each opening would need time that grows with
                                             // the square of the length.
                                             std::string words;
                                             for (int i = 0; i < 200000; ++i) {
                                                 words += "=?a?Q? ";
                                             }
                                             return words + "?=";
                                         }() +
                                         "\r\n\r\n"},
        {"ManyImmTokensOnOneLine",
         [] {
             // Each token is followed by one 'a' and no line break. If references ran to the end
             // of the line instead of to the next token, the 1.5 million characters would yield
             // about 75 GB of references.
             std::string line = "Subject: x\r\n\r\n";
             for (int i = 0; i < 100000; ++i) {
                 line += "[%ImFilePath%]a";
             }
             return line;
         }()},
        {"LfOnlyHuge", std::string(1 << 20, '\n')},
    };
}

class HostileMessages : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileMessages, SummaryDecodingAndPreviewSurvive) {
    // SummarizeMessage and BuildPreviewDocument work on this copy. The other calls read the
    // parameter itself, so they get the original bytes whatever happens to the copy.
    std::string bytes = GetParam().bytes;
    const MessageRow row = SummarizeMessage(bytes, false);
    const DecodedMessage decoded = DecodeMessageBytes(GetParam().bytes);
    const std::string page = BuildPreviewDocument(bytes);
    MailboxFile mailbox;
    CollectImmAttachmentRefs(mailbox, GetParam().bytes);
    // Each reference is a piece of the message of its own (read byte by byte in the code
    // page): found in order, none overlapping the one before.
    std::string text;
    // References are stored as UTF-8, so the message has to be converted in the same way before
    // they can be found in it: the single byte 0xE9 is two bytes long in a reference.
    for (const char byte : GetParam().bytes)
        text += AnsiByteToUtf8(static_cast<unsigned char>(byte));
    // The search position moves past each reference that was found. If the first one had swallowed
    // the second, the second would have to be found again behind it, and the search would fail. An
    // empty reference matches at once and moves nothing.
    std::size_t from = 0;
    for (const std::string& reference : mailbox.ImmAttachmentRefs) {
        const std::size_t at = text.find(reference, from);
        ASSERT_NE(at, std::string::npos) << "reference overlaps the one before it";
        from = at + reference.size();
    }
    // Holds for the empty message as well: the preview has its own header whatever the input was.
    EXPECT_TRUE(page.starts_with("MIME-Version: 1.0\r\n"));
    // Decoding may lengthen text, as the byte 0x80 becomes the three bytes of the euro sign, so
    // the limit is a multiple of the input. The extra 16 leaves room when the message is tiny or
    // empty.
    EXPECT_LE(row.subject.size(), 4 * bytes.size() + 16);
    (void)decoded;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileMessages, ::testing::ValuesIn(HostileCases()),
                         [](const auto& row) { return std::string(row.param.name); });

// Surviving is not enough at a moderate depth: the attachment inside 300 unclosed multiparts must
// still be found, by the summary as well as by the full decoding.
TEST(HostileMessages, DeepNestingStillFindsWhatTheParserKept) {
    std::string bytes = Nested(300);
    EXPECT_TRUE(SummarizeMessage(bytes, false).hasAttachments);
    EXPECT_EQ(DecodeMessageBytes(Nested(300)).attachmentNames, "deep.pdf");
}

TEST(HostileMailbox, BrokenMessagesDoNotStopTheList) {
    testing::TempDir dir;
    std::string mbox = "From a\nSubject: first\n\nok\n";
    for (const HostileCase& c : HostileCases()) {
        // Leaves out the huge rows, which the table test covers one at a time, and keeps the
        // mailbox small. Nested(300) is still in.
        if (c.bytes.size() < 100000) {
            mbox += "From x\n" + c.bytes + "\n";
        }
    }
    mbox += "From z\nSubject: last\n\nok\n";
    const auto path = dir.Write("hostile.mbox", mbox);

    // The host is built on the state, so the state is declared first and outlives it.
    ConverterState state;
    testing::RecordingHost host(state);
    state.ChosenTempPath = dir.path();
    ASSERT_TRUE(ScanFiles(state, host, {path}));
    // The steps build on each other: the scan adds the mailbox to the records and the tree,
    // choosing its item under the root makes it current, and the list is then filled from it.
    ASSERT_TRUE(TreeItemChosen(state, host, host.tree.GetChildItem(host.tree.GetRootItem())));
    ListFill(state, host);
    // The expected number comes from the scan and is not written out here. The two good messages
    // around the broken ones show that the list neither starts late nor breaks off early.
    const std::size_t messages = state.MailboxRecords.front().mailbox->MessageCount();
    ASSERT_EQ(host.list.rows.size(), messages);
    EXPECT_EQ(host.list.rows.front().subject, "first");
    EXPECT_EQ(host.list.rows.back().subject, "last");
}

// The shared corpus of real and broken mail, when it is there.
TEST(CorpusMessages, EveryMessageSummarizesDecodesAndPreviews) {
    const auto corpus = testing::CorpusFolder();
    if (corpus.empty()) {
        GTEST_SKIP() << "the shared mail corpus (../shared/corpus) is not here";
    }
    std::size_t files = 0;
    std::size_t withSubject = 0;
    std::size_t emlFiles = 0;
    for (const char* folder : {"eml", "malformed"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus / folder)) {
            // Skips folders and anything above 8 MiB (8u << 20 bytes).
            if (!entry.is_regular_file() || entry.file_size() > (8u << 20)) {
                continue;
            }
            std::string bytes = testing::ReadFileBytes(entry.path());
            // Taken before SummarizeMessage gets the string, so the decoder below sees the file as
            // it was read.
            const std::string copy = bytes;
            const MessageRow row = SummarizeMessage(bytes, false);
            // The || binds tighter than the ?:, so a file counts when it has a subject and comes
            // from "eml". Files from "malformed" have to be survived but do not enter the ratio.
            withSubject += row.subject.empty() || std::string_view(folder) != "eml" ? 0 : 1;
            emlFiles += std::string_view(folder) == "eml" ? 1 : 0;
            DecodeMessageBytes(copy);
            BuildPreviewDocument(bytes);
            ++files;
        }
    }
    EXPECT_GT(files, 100u);
    // Integer arithmetic, multiplied first: 10 files give 30 / 4 = 7, so at least 8 need a
    // subject.
    EXPECT_GT(withSubject, emlFiles * 3 / 4) << "most real messages have a subject we can read";
}

}  // namespace
}  // namespace tarnwick
