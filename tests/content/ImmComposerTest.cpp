/*
 * Checks ComposeImmMessage, which replaces a message file in place by a new multipart/mixed
 * message: a few header fields, one text part, then one part for each reference in the mailbox's
 * list. The fixture writes the source into a temporary folder, composes it and reads the result
 * back, which the tests search as text or parse again with MimeMessage. The list is filled by
 * hand, so it has to be set before Compose is called; the tokens in a source are not collected
 * here.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "content/ImmComposer.h"
#include "content/MessageDecoding.h"
#include "content/MimeMessage.h"
#include "tests/content/ContentTestSupport.h"

namespace tarnwick {
namespace {

using testing::CrLf;
using testing::TempDir;

struct ComposerFixture : ::testing::Test {
    // Appending an empty path gives the folder a trailing separator. Nothing is created on disk;
    // tests that need files there write them.
    ComposerFixture() { mailbox.ImmAttachmentFolder = dir / "Attachments" / ""; }

    // Writes the source anew on each call, because the call before left its result in the same
    // file. A return value of 1 means that the file was rewritten.
    std::string Compose(std::string_view source) {
        const auto file = dir.Write("work/message.eml", source);
        EXPECT_EQ(ComposeImmMessage(mailbox, file), 1);
        return testing::ReadFileBytes(file);
    }

    // Collects the field names in order and as spelled, so that "cc" and "CC" differ. It stops at
    // the empty line that ends the header, or when no further line break is found. Lines that
    // start with a space or tab continue the field above: "To: a,\r\n b\r\nFrom: c\r\n\r\n" gives
    // To and From.
    static std::vector<std::string> HeaderNames(const std::string& message) {
        std::vector<std::string> names;
        for (std::size_t at = 0; at < message.size();) {
            const std::size_t end = message.find("\r\n", at);
            if (end == at || end == std::string::npos) {
                break;
            }
            if (message[at] != ' ' && message[at] != '\t') {
                names.push_back(message.substr(at, message.find(':', at) - at));
            }
            at = end + 2;
        }
        return names;
    }

    TempDir dir;
    MailboxFile mailbox;
};

// The source has its fields in another order to show that the result's order is fixed. Date and
// Message-ID are dropped, "cc" is respelled, and the folded To value keeps its line break.
TEST_F(ComposerFixture, HeaderOrderAndValuesWithoutDate) {
    const std::string result =
        Compose(CrLf("Date: Mon, 1 Jan 2024 00:00:00 +0000\nSubject: =?utf-8?Q?caf=C3=A9?=\n"
                     "cc: Carol <c@example.org>\nFrom: Bob <b@example.org>\nMessage-ID: <x@y>\n"
                     "To: Alice <a@example.org>,\n Dan <d@example.org>\n\nhello\n"));
    EXPECT_EQ(HeaderNames(result),
              (std::vector<std::string>{"To", "From", "CC", "Subject", "Content-Type"}));
    EXPECT_NE(result.find("To: Alice <a@example.org>,\r\n Dan <d@example.org>\r\n"),
              std::string::npos);
    EXPECT_NE(result.find("CC: Carol <c@example.org>\r\n"), std::string::npos);
    EXPECT_NE(result.find("Subject: =?utf-8?Q?caf=C3=A9?=\r\n"), std::string::npos)
        << "values are copied as they stand, so encoded words keep their charset";
    EXPECT_EQ(result.find("Date:"), std::string::npos);
    EXPECT_EQ(result.find("Message-ID"), std::string::npos);
    // The boundary differs from run to run, so its shape is matched and not its value.
    EXPECT_TRUE(std::regex_search(
        result, std::regex("Content-Type: multipart/mixed; boundary=\"__=_Part_Boundary_00[1-9]_"
                           "[0-9]{6}\\.[0-9]{6}\"\r\n\r\n")));
}

TEST_F(ComposerFixture, BodyPartChoice) {
    // HTML wins over plain text when both are there. The accented e exists in Windows-1252 as 0xE9
    // and is written as =E9, while the arrow U+2192 does not and becomes the reference &#8594;.
    const std::string both = Compose(
        CrLf("Subject: s\nContent-Type: multipart/alternative; boundary=a\n\n--a\n"
             "Content-Type: text/plain\n\nplain\n--a\nContent-Type: text/html; charset=utf-8\n\n"
             "<p>caf\xC3\xA9 \xE2\x86\x92</p>\n--a--\n"));
    EXPECT_NE(both.find("Content-Type: text/html\r\nContent-Transfer-Encoding: "
                        "quoted-printable\r\n\r\n<p>caf=E9 &#8594;</p>"),
              std::string::npos)
        << "HTML in the code page; characters it lacks as references\n"
        << both;
    // Also rules out an additional text/plain part, since its Content-Type would contain the word.
    EXPECT_EQ(both.find("plain"), std::string::npos);

    // Plain text takes another way than HTML: the KOI8-R bytes are converted to UTF-8 and not to
    // the code page.
    const std::string plain = Compose(
        CrLf("Subject: s\nContent-Type: text/plain; charset=koi8-r\n\n\xF0\xD2\xC9\xD7\xC5\xD4\n"));
    EXPECT_NE(plain.find("Content-Type: text/plain; charset=\"UTF-8\"\r\n"
                         "Content-Transfer-Encoding: 8bit\r\n\r\n"
                         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n"),
              std::string::npos)
        << "the part that declares UTF-8 holds UTF-8\n"
        << plain;

    const std::string none = Compose(CrLf("Subject: s\nContent-Type: image/png\n\nPNG\n"));
    // The leading line break and dashes skip the boundary parameter in the header and find the
    // first delimiter line.
    const std::size_t part = none.find("\r\n--__=_Part_Boundary_");
    ASSERT_NE(part, std::string::npos);
    // Adding 2 steps over the line break that the match began with, so the next one found ends the
    // delimiter line. The part starts right behind it.
    const std::size_t body = none.find("\r\n", part + 2) + 2;
    EXPECT_EQ(none.substr(body, 4), "\r\n\r\n") << "an empty first part without header fields";
}

TEST_F(ComposerFixture, AttachmentPartsInReferenceOrder) {
    dir.Write("Attachments/0001/report.pdf", "%PDF-1.4 report");
    dir.Write("Attachments/0002/empty.txt", "");
    // The file really exists beside the attachment folder. Otherwise the reference to it would
    // come out empty simply because there was nothing to open.
    dir.Write("secret.txt", "do not embed");
    // Five references and the text part make six leaves, and reference k becomes leaf k + 1. A
    // reference that cannot be used keeps its place as an empty part, and the repeated one is
    // embedded twice.
    mailbox.ImmAttachmentRefs = {"0001\\report.pdf", "--0002\\empty.txt", "0003\\missing.doc",
                                 "..\\secret.txt", "0001\\report.pdf"};
    const std::string result = Compose(CrLf("Subject: files\n\nsee [%ImFilePath%]...\n"));

    const MimeMessage parsed = MimeMessage::Load(result);
    const auto leaves = parsed.LeafParts();
    ASSERT_EQ(leaves.size(), 6u);
    EXPECT_EQ(leaves[1].Name(), "report.pdf");
    EXPECT_EQ(leaves[1].Content(), "%PDF-1.4 report");
    EXPECT_EQ(leaves[2].Name(), "empty.txt");
    EXPECT_EQ(leaves[2].Content(), "");
    EXPECT_EQ(leaves[3].Name(), "") << "a missing file: only the two header fields";
    EXPECT_EQ(leaves[4].Name(), "") << "a reference out of the folder is never opened";
    EXPECT_EQ(leaves[5].Content(), "%PDF-1.4 report");
    EXPECT_EQ(result.find("do not embed"), std::string::npos);
    // "cmVwb3J0LnBkZg==" is Base64 for report.pdf.
    EXPECT_NE(result.find("Content-Transfer-Encoding: base64\r\nContent-Type: "
                          "application/octet-stream; name=\"=?utf-8?B?cmVwb3J0LnBkZg==?=\"\r\n"),
              std::string::npos)
        << "plain ASCII names are encoded words too";
    // The part for an unusable reference: its two header fields, the empty line that ends them,
    // and an empty body before the next delimiter.
    EXPECT_NE(result.find("Content-Transfer-Encoding: base64\r\nContent-Type: "
                          "application/octet-stream\r\n\r\n\r\n--"),
              std::string::npos);
}

// The limit itself is already too large: limit - 1 bytes are embedded, limit bytes are not. Such a
// part keeps its name, unlike that of a missing file, so the reader can still see what was left
// out.
TEST_F(ComposerFixture, SizeLimit) {
    const std::string below(ImmAttachmentSizeLimit - 1, 'a');
    dir.Write("Attachments/below.bin", below);
    dir.Write("Attachments/limit.bin", std::string(ImmAttachmentSizeLimit, 'b'));
    mailbox.ImmAttachmentRefs = {"below.bin", "limit.bin"};
    const MimeMessage parsed = MimeMessage::Load(Compose(CrLf("Subject: big\n\nx\n")));
    const auto leaves = parsed.LeafParts();
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[1].Content().size(), below.size());
    EXPECT_EQ(leaves[2].Name(), "limit.bin");
    EXPECT_EQ(leaves[2].Content(), "");
}

// The message and the list's footer have to come out as one run of text, without a delimiter
// between them, so the footer is neither lost nor turned into an attachment.
TEST_F(ComposerFixture, ListFooterStaysAfterTheMessage) {
    const std::string result = Compose(testing::ReadContentFixture("list-footer-mixed.eml"));
    EXPECT_NE(result.find("Content-Transfer-Encoding: 8bit\r\n\r\nThe runner ran out of disk "
                          "space; I cleared the cache and the build is green again. Jos\xC3\xA9 "
                          "will add a clean-up step.\r\n\r\nRenate\r\n" +
                          std::string(69, '-') +
                          "\r\nTo unsubscribe, e-mail: dev-unsubscribe@lists.example.org\r\n"),
              std::string::npos)
        << result;
}

// Returns 0 and does not create the file it failed to read.
TEST_F(ComposerFixture, UnreadableFileIsLeftAlone) {
    EXPECT_EQ(ComposeImmMessage(mailbox, dir / "none.eml"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.eml"));
}

// A round trip: the composed file is read back by the ordinary decoder, which has to undo the
// transfer encoding of the text and the encoded word around a name with a space.
TEST_F(ComposerFixture, ResultDecodesLikeTheSource) {
    dir.Write("Attachments/a b.txt", "hello");
    mailbox.ImmAttachmentRefs = {"a b.txt"};
    const auto file = dir.Write("m.eml", CrLf("Subject: s\n\nline one\nline two\n"));
    ASSERT_EQ(ComposeImmMessage(mailbox, file), 1);
    const DecodedMessage d = DecodeMessageFile(file);
    EXPECT_EQ(d.plainText, "line one\r\nline two\r\n");
    EXPECT_EQ(d.attachmentNames, "a b.txt");
}

// These references contain no ".." and pass as text, so it is the file system that has to be asked
// where they lead. The FIFO is there because opening one for reading normally waits for a writer,
// which would hang the test.
TEST_F(ComposerFixture, LinksInsideTheAttachmentsFolderEmbedNothingFromOutsideIt) {
    dir.Write("outside/secret.txt", "the secret");
    dir.Write("Attachments/sub/own.txt", "own content");
    std::filesystem::create_symlink(dir / "outside" / "secret.txt", dir / "Attachments" / "file");
    std::filesystem::create_directory_symlink(dir / "outside", dir / "Attachments" / "folder");
    ::mkfifo((dir / "Attachments" / "fifo").c_str(), 0600);
    mailbox.ImmAttachmentRefs = {"file", "folder\\secret.txt", "fifo", "sub\\own.txt"};
    const MimeMessage parsed = MimeMessage::Load(Compose(CrLf("Subject: s\n\nbody\n")));
    const auto leaves = parsed.LeafParts();
    ASSERT_EQ(leaves.size(), 5u);
    // Leaf 0 is the text part, so leaf k belongs to reference k - 1. The first three are the
    // linked file, the file behind the linked folder and the FIFO.
    for (std::size_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(leaves[k].Content(), "") << mailbox.ImmAttachmentRefs[k - 1];
        EXPECT_EQ(leaves[k].Name(), "") << "no name: the file is not there for us";
    }
    EXPECT_EQ(leaves[4].Name(), "own.txt") << "a real folder inside still works";
    EXPECT_EQ(leaves[4].Content(), "own content");
}

}  // namespace
}  // namespace tarnwick
