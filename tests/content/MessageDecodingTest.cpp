#include <gtest/gtest.h>

#include "content/MessageDecoding.h"
#include "content/MimeMessage.h"
#include "tests/content/ContentTestSupport.h"

namespace tarnwick {
namespace {

using testing::CrLf;
using testing::ReadContentFixture;

TEST(DecodeMessageFile, InlineImageMailGivesBothTextsAndNoAttachmentName) {
    const DecodedMessage d =
        DecodeMessageFile(testing::ContentFixture("alternative-inline-image.eml"));
    EXPECT_NE(d.plainText.find("caf\xC3\xA9 at noon"), std::string::npos) << d.plainText;
    EXPECT_NE(d.htmlText.find("<img src=\"cid:logo@example.org\""), std::string::npos)
        << d.htmlText;
    EXPECT_EQ(d.attachmentNames, "") << "an inline image without a name is not listed";
}

TEST(DecodeMessageFile, Rfc2231FileNamesInTheirCharsets) {
    const DecodedMessage d = DecodeMessageFile(testing::ContentFixture("rfc2231-filenames.eml"));
    EXPECT_EQ(d.attachmentNames,
              "\xE2\x82\xAC rates 2024.pdf,Jahresbericht f\xC3\xBCr the long year.txt");
    EXPECT_EQ(d.plainText, "Both files attached.");
}

TEST(DecodeMessageFile, DeclaredBodyCharsetIsHonoured) {
    const DecodedMessage d = DecodeMessageFile(testing::ContentFixture("encoded-words.eml"));
    EXPECT_EQ(d.plainText,
              "\xD0\x94\xD0\xBE\xD0\xB1\xD1\x80\xD1\x8B\xD0\xB9 \xD0\xB4\xD0\xB5\xD0\xBD\xD1\x8C!"
              "\r\n\xD0\xA1\xD0\xBC\xD0\xB5\xD1\x82\xD0\xB0 \xD0\xB2\xD0\xBE "
              "\xD0\xB2\xD0\xBB\xD0\xBE\xD0\xB6\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB8.\r\n");
}

TEST(DecodeMessageFile, AttachedMessagesCountOnlyWhenNamed) {
    const DecodedMessage d = DecodeMessageFile(testing::ContentFixture("forwarded-rfc822.eml"));
    EXPECT_EQ(d.plainText, "See below.");
    EXPECT_EQ(d.attachmentNames, "question.eml");
}

TEST(DecodeMessageFile, RfcExampleAndLineEndShapes) {
    const DecodedMessage rfc =
        DecodeMessageFile(testing::ContentFixture("rfc2046-simple-boundary.eml"));
    EXPECT_EQ(rfc.plainText,
              "This is explicitly typed plain US-ASCII text.\r\nIt DOES end with a linebreak.\r\n")
        << "the later text/plain leaf wins; the untyped part has no Content-Type field";

    const DecodedMessage html = DecodeMessageFile(testing::ContentFixture("html-base64.eml"));
    EXPECT_EQ(html.htmlText,
              "<html><body><h1>Quarterly numbers</h1><p>See the table.</p></body></html>");
    EXPECT_EQ(html.plainText, "");

    const DecodedMessage cr = DecodeMessageFile(testing::ContentFixture("cr-only.eml"));
    EXPECT_EQ(cr.plainText, "Lines end in CR only.\r\n");

    const DecodedMessage latin1 =
        DecodeMessageFile(testing::ContentFixture("latin1-undeclared.eml"));
    EXPECT_EQ(latin1.plainText,
              "Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F"
              "e.\r\n");

    EXPECT_EQ(DecodeMessageFile("/no/such/file.eml").attachmentNames, "");
}

struct DecodeCase {
    const char* name;
    std::string message;  // LF text, made CR LF
    std::string plain;
    std::string html;
    std::string names;
};
void PrintTo(const DecodeCase& row, std::ostream* out) {
    *out << row.name;
}

class DecodeParsedMessageCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeParsedMessageCases, Decode) {
    const DecodedMessage d = DecodeParsedMessage(MimeMessage::Load(CrLf(GetParam().message)));
    EXPECT_EQ(d.plainText, GetParam().plain);
    EXPECT_EQ(d.htmlText, GetParam().html);
    EXPECT_EQ(d.attachmentNames, GetParam().names);
}

const std::string kMixed = "Content-Type: multipart/mixed; boundary=b\n\n";

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeParsedMessageCases,
    ::testing::Values(
        DecodeCase{"TwoPdfsJoinedByOneComma",
                   kMixed + "--b\nContent-Type: application/pdf; name=\"a.pdf\"\n\nA\n--b\n"
                            "Content-Type: application/pdf; name=b.pdf\n\nB\n--b--\n",
                   "", "", "a.pdf,b.pdf"},
        DecodeCase{"FilenameOnly",
                   kMixed + "--b\nContent-Type: application/zip\nContent-Disposition: "
                            "attachment; filename=\"x.zip\"\n\nZ\n--b--\n",
                   "", "", "x.zip"},
        DecodeCase{"ImageWithoutNameNotListed",
                   kMixed + "--b\nContent-Type: image/gif\n\nGIF\n--b--\n", "", "", ""},
        DecodeCase{"NamedTextPartIsTextNotAttachment",
                   kMixed + "--b\nContent-Type: text/plain; name=notes.txt\n\nnotes\n--b--\n",
                   "notes", "", ""},
        DecodeCase{"OtherTextSubtypeDropped",
                   kMixed + "--b\nContent-Type: text/calendar\n\nBEGIN\n--b--\n", "", "", ""},
        DecodeCase{"LaterHtmlWins",
                   kMixed + "--b\nContent-Type: text/html\n\n<p>1</p>\n--b\n"
                            "Content-Type: text/html\n\n<p>2</p>\n--b--\n",
                   "", "<p>2</p>", ""},
        DecodeCase{"TypeComparedIgnoringCase",
                   "Content-Type: TEXT/HTML; charset=utf-8\n\n<b>x</b>\n", "", "<b>x</b>\r\n", ""},
        DecodeCase{"NoContentTypeIsPlainText", "Subject: x\n\nbody\n", "body\r\n", "", ""},
        DecodeCase{"QuotedPrintableDeclaredCharset",
                   "Content-Type: text/plain; charset=iso-8859-2\n"
                   "Content-Transfer-Encoding: Quoted-Printable\n\n=B9=3D\n",
                   "\xC5\xA1=\r\n", "", ""},
        DecodeCase{"UnknownTransferEncodingLeavesBytes",
                   "Content-Type: text/plain\nContent-Transfer-Encoding: x-token\n\n=41\n",
                   "=41\r\n", "", ""},
        DecodeCase{"MultipartWithoutBoundaryHasNoLeaves",
                   "Content-Type: multipart/mixed\n\n--b\nContent-Type: text/plain\n\nhi\n--b--\n",
                   "", "", ""},
        DecodeCase{"EncodedWordName",
                   kMixed + "--b\nContent-Type: application/octet-stream; "
                            "name=\"=?koi8-r?B?8NLJ18XU?=.doc\"\n\nx\n--b--\n",
                   "", "", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.doc"},
        DecodeCase{"NameWithCommaReadsAsTwo",
                   kMixed + "--b\nContent-Type: application/pdf; name=\"a,b.pdf\"\n\nA\n--b--\n",
                   "", "", "a,b.pdf"},
        DecodeCase{"Empty", "", "", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DecodeParsedMessage, ListsAttachmentNamesOneByOne) {
    const DecodedMessage d = DecodeParsedMessage(MimeMessage::Load(
        CrLf(kMixed + "--b\nContent-Type: application/pdf; name=\"a,b.pdf\"\n\nA\n"
                      "--b\nContent-Type: image/png; name=\"trailing,\"\n\nB\n"
                      "--b\nContent-Type: application/zip; name=c.zip\n\nC\n--b--\n")));
    EXPECT_EQ(d.attachments, (std::vector<std::string>{"a,b.pdf", "trailing,", "c.zip"}));
}

}  // namespace
}  // namespace tarnwick
