/*
 * Checks how a mail becomes plain text, HTML and attachment names. Whole fixture files go through
 * DecodeMessageFile, while short messages written in the tables are turned into CR LF text, parsed
 * by MimeMessage::Load and passed to DecodeParsedMessage. Expected texts are UTF-8 with CR LF line
 * ends, whatever the source used. The tables also fix how several text parts are merged, which
 * depends on whether they sit in a mixed or an alternative multipart.
 */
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
    // The bytes C3 A9 are the UTF-8 form of é, so this also checks the conversion of the body
    // text.
    EXPECT_NE(d.plainText.find("caf\xC3\xA9 at noon"), std::string::npos) << d.plainText;
    // The cid: reference must survive decoding, because it is what ties the HTML to the inline
    // image part.
    EXPECT_NE(d.htmlText.find("<img src=\"cid:logo@example.org\""), std::string::npos)
        << d.htmlText;
    EXPECT_EQ(d.attachmentNames, "") << "an inline image without a name is not listed";
}

TEST(DecodeMessageFile, Rfc2231FileNamesInTheirCharsets) {
    const DecodedMessage d = DecodeMessageFile(testing::ContentFixture("rfc2231-filenames.eml"));
    // The two names are joined by one comma without a space. E2 82 AC is the euro sign and C3 BC
    // is ü, both in UTF-8.
    EXPECT_EQ(d.attachmentNames,
              "\xE2\x82\xAC rates 2024.pdf,Jahresbericht f\xC3\xBCr the long year.txt");
    // No line break at the end: inside a multipart, the CR LF in front of a boundary line belongs
    // to the boundary and not to the part.
    EXPECT_EQ(d.plainText, "Both files attached.");
}

TEST(DecodeMessageFile, DeclaredBodyCharsetIsHonoured) {
    const DecodedMessage d = DecodeMessageFile(testing::ContentFixture("encoded-words.eml"));
    // Cyrillic text as UTF-8, two bytes per letter: D0 94 is the capital that opens the first
    // word. Passing the body on without converting it from its declared charset would give other
    // bytes.
    EXPECT_EQ(d.plainText,
              "\xD0\x94\xD0\xBE\xD0\xB1\xD1\x80\xD1\x8B\xD0\xB9 \xD0\xB4\xD0\xB5\xD0\xBD\xD1\x8C!"
              "\r\n\xD0\xA1\xD0\xBC\xD0\xB5\xD1\x82\xD0\xB0 \xD0\xB2\xD0\xBE "
              "\xD0\xB2\xD0\xBB\xD0\xBE\xD0\xB6\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB8.\r\n");
}

TEST(DecodeMessageFile, AttachedMessagesCountOnlyWhenNamed) {
    const DecodedMessage d = DecodeMessageFile(testing::ContentFixture("forwarded-rfc822.eml"));
    // Only the covering note is body text; the text of an attached message is not merged into it.
    EXPECT_EQ(d.plainText, "See below.");
    EXPECT_EQ(d.attachmentNames, "question.eml");
}

TEST(DecodeMessageFile, RfcExampleAndLineEndShapes) {
    const DecodedMessage rfc =
        DecodeMessageFile(testing::ContentFixture("rfc2046-simple-boundary.eml"));
    // The first part ends without a line break, so the decoder puts a CR LF between the two. The
    // second part brings its own final break, and nothing is added after it.
    EXPECT_EQ(
        rfc.plainText,
        "This is implicitly typed plain US-ASCII text.\r\nIt does NOT end with a linebreak."
        "\r\nThis is explicitly typed plain US-ASCII text.\r\nIt DOES end with a linebreak.\r\n")
        << "both parts of a multipart/mixed are shown, the second on a line of its own; the "
           "untyped part has no Content-Type field";

    const DecodedMessage html = DecodeMessageFile(testing::ContentFixture("html-base64.eml"));
    EXPECT_EQ(html.htmlText,
              "<html><body><h1>Quarterly numbers</h1><p>See the table.</p></body></html>");
    // A message with HTML alone leaves the plain text empty; no plain version is derived from the
    // markup.
    EXPECT_EQ(html.plainText, "");

    const DecodedMessage cr = DecodeMessageFile(testing::ContentFixture("cr-only.eml"));
    // Bare CR line ends come out as CR LF, like those of the other fixtures.
    EXPECT_EQ(cr.plainText, "Lines end in CR only.\r\n");

    const DecodedMessage latin1 =
        DecodeMessageFile(testing::ContentFixture("latin1-undeclared.eml"));
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows: written in one piece, \x9Fe would be read as a single escape. The adjacent pieces
    // are joined again by the compiler.
    EXPECT_EQ(latin1.plainText,
              "Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F"
              "e.\r\n");

    // A file that cannot be opened yields an empty result instead of an exception.
    EXPECT_EQ(DecodeMessageFile("/no/such/file.eml").attachmentNames, "");
}

// Mailing lists add their footer as a text part of its own after the sender's message.
const std::string kPre =
    "<pre style=\"white-space: pre-wrap; word-wrap: break-word; font-family: inherit\">";

// One fixture file with the texts expected from it. The name becomes the last part of the test's
// name, so it must be unique within the table and made of letters and digits.
struct FixtureCase {
    const char* name;
    const char* fixture;
    std::string plain;
    std::string html;
};
// googletest finds this overload by argument type and prints the row's name in failure messages;
// without it the struct would be dumped as raw bytes.
void PrintTo(const FixtureCase& row, std::ostream* out) {
    *out << row.name;
}

class ListFooterFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ListFooterFixtures, MessageThenFooter) {
    const DecodedMessage d = DecodeMessageFile(testing::ContentFixture(GetParam().fixture));
    EXPECT_EQ(d.plainText, GetParam().plain);
    EXPECT_EQ(d.htmlText, GetParam().html);
    // The footer has to be merged into the body, never listed as an attachment.
    EXPECT_EQ(d.attachmentNames, "");
}

// A plain footer joins each form that the message body has. After a plain body it extends the
// plain text and the HTML stays empty. After an alternative it is added to both, and in the HTML
// it becomes an escaped pre block placed just before the closing body tag. After an HTML body
// alone it goes only into the HTML and the plain text stays empty. The closing tag is matched in
// either case, so the block also lands before </BODY>, and the tag keeps its spelling.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ListFooterFixtures,
    ::testing::Values(
        FixtureCase{"PlainBodyAndPlainFooter", "list-footer-mixed.eml",
                    "The runner ran out of disk space; I cleared the cache and the build is "
                    "green again. Jos\xC3\xA9 will add a clean-up step.\r\n\r\nRenate\r\n" +
                        std::string(69, '-') +
                        "\r\nTo unsubscribe, e-mail: dev-unsubscribe@lists.example.org\r\n"
                        "For additional commands, e-mail: dev-help@lists.example.org\r\n",
                    ""},
        FixtureCase{"FooterAfterAlternative", "list-footer-after-alternative.eml",
                    "Notes are in the wiki; the release moves to Friday.\r\n" +
                        std::string(47, '_') +
                        "\r\nUsers mailing list\r\nusers@lists.example.org\r\n"
                        "https://lists.example.org/mailman/listinfo/users\r\n",
                    "<html><head></head><body><p>Notes are in the <a "
                    "href=\"https://wiki.example.org/notes\">wiki</a>; the release moves to "
                    "<b>Friday</b>.</p>" +
                        kPre + std::string(47, '_') +
                        "\r\nUsers mailing list\r\nusers@lists.example.org\r\n"
                        "https://lists.example.org/mailman/listinfo/users\r\n</pre>"
                        "</body></html>\r\n"},
        FixtureCase{"PlainFooterAfterHtmlBody", "list-footer-after-html.eml", "",
                    "<!DOCTYPE html><html><head><title>Release 4.2</title></head><BODY><p>Release "
                    "4.2 is out: the &lt;config&gt; file moved to <code>etc/</code>.</p>" +
                        kPre +
                        "To unsubscribe, e-mail: announce-unsubscribe@lists.example.org\r\n"
                        "List archive: &lt;https://lists.example.org/archive/announce&gt;\r\n"
                        "</pre></BODY></html>"}),
    [](const auto& row) { return std::string(row.param.name); });

// A message written inline with the three results expected from it; names holds the attachment
// names joined by commas.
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

// Covers messages small enough to read in the table. In a mixed multipart with HTML, a plain part
// is turned into an escaped block of that HTML; the plain result stays empty unless an alternative
// supplies a plain form.
class DecodeParsedMessageCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeParsedMessageCases, Decode) {
    // The conversion to CR LF comes first, so line breaks in the expected texts are CR LF even
    // though the table is written with LF.
    const DecodedMessage d = DecodeParsedMessage(MimeMessage::Load(CrLf(GetParam().message)));
    EXPECT_EQ(d.plainText, GetParam().plain);
    EXPECT_EQ(d.htmlText, GetParam().html);
    EXPECT_EQ(d.attachmentNames, GetParam().names);
}

// The blank line ends the header, so a row can continue directly with its first --b line. Parts of
// a mixed multipart are shown in order, with a CR LF added only where the text so far lacks one:
// "ends with a break" brings its own, "next" does not, and so a single break stands before "last".
const std::string kMixed = "Content-Type: multipart/mixed; boundary=b\n\n";
// Parts of an alternative are versions of one text, so the last of each form replaces earlier
// ones. From plain "first", HTML "rich" and plain "second", the result is "second" together with
// the HTML; nothing is joined.
const std::string kAlternative = "Content-Type: multipart/alternative; boundary=b\n\n";

// The remaining rows settle which parts count. An image without a name is not listed, a named
// text/plain part is body text and not an attachment, and text/calendar is dropped. An unknown
// transfer encoding leaves the bytes alone, so =41 does not become A. In the quoted-printable row,
// =B9 is byte B9, which iso-8859-2 maps to š (C5 A1 in UTF-8), and =3D is an equals sign. A body
// outside a multipart keeps its final CR LF, since no boundary claims it. A closing body tag is
// recognised even as </Body >.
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
                   kAlternative + "--b\nContent-Type: text/html\n\n<p>1</p>\n--b\n"
                                  "Content-Type: text/html\n\n<p>2</p>\n--b--\n",
                   "", "<p>2</p>", ""},
        DecodeCase{"AlternativeKeepsTheLastOfEachForm",
                   kAlternative + "--b\nContent-Type: text/plain\n\nfirst\n--b\n"
                                  "Content-Type: text/html\n\n<p>rich</p>\n--b\n"
                                  "Content-Type: text/plain\n\nsecond\n--b--\n",
                   "second", "<p>rich</p>", ""},
        DecodeCase{"HtmlPartsOfAMixedShownInOrder",
                   kMixed + "--b\nContent-Type: text/html\n\n<p>1</p>\n--b\n"
                            "Content-Type: text/html\n\n<p>2</p>\n--b--\n",
                   "", "<p>1</p><p>2</p>", ""},
        DecodeCase{"TextAroundAnInlinePicture",
                   kMixed + "--b\nContent-Type: text/html\n\n<html><body><p>above</p></body>"
                            "</html>\n--b\nContent-Type: image/png\nContent-Disposition: inline; "
                            "filename=p.png\n\nPNG\n--b\nContent-Type: text/html\n\n<html><body>"
                            "<p>below</p></body></html>\n--b--\n",
                   "",
                   "<html><body><p>above</p><html><body><p>below</p></body></html></body></html>",
                   "p.png"},
        DecodeCase{"PlainBeforeHtmlBecomesAnEscapedBlock",
                   kMixed + "--b\nContent-Type: text/plain\n\na < b & \"c\"\n--b\n"
                            "Content-Type: text/html\n\n<p>x</p>\n--b--\n",
                   "", kPre + "a &lt; b &amp; &quot;c&quot;</pre><p>x</p>", ""},
        DecodeCase{"FooterAfterASignedBody",
                   kMixed + "--b\nContent-Type: multipart/signed; boundary=s\n\n--s\n"
                            "Content-Type: text/plain\n\nsigned text\n--s\nContent-Type: "
                            "application/pgp-signature; name=signature.asc\n\nSIG\n--s--\n"
                            "\n--b\nContent-Type: text/plain\nContent-Disposition: inline\n\n"
                            "-- \nlist footer\n--b--\n",
                   "signed text\r\n-- \r\nlist footer", "", "signature.asc"},
        DecodeCase{"FooterInsideTheBodyOfAnHtmlWrittenInCapitals",
                   kMixed + "--b\nContent-Type: multipart/related; boundary=r\n\n--r\n"
                            "Content-Type: multipart/alternative; boundary=a\n\n--a\n"
                            "Content-Type: text/plain\n\nhi\n--a\nContent-Type: text/html\n\n"
                            "<HTML><BODY>hi</Body ></HTML>\n--a--\n\n--r\nContent-Type: image/gif\n"
                            "Content-ID: <g>\n\nGIF\n--r--\n\n--b\nContent-Type: text/plain\n\n"
                            "foot\n--b--\n",
                   "hi\r\nfoot", "<HTML><BODY>hi" + kPre + "foot</pre></Body ></HTML>", ""},
        DecodeCase{"MixedInsideAnAlternative",
                   kAlternative + "--b\nContent-Type: text/plain\n\nplain\n--b\n"
                                  "Content-Type: multipart/mixed; boundary=m\n\n--m\n"
                                  "Content-Type: text/html\n\n<p>rich</p>\n--m\n"
                                  "Content-Type: text/plain\n\nfoot\n--m--\n\n--b--\n",
                   "plain", "<p>rich</p>" + kPre + "foot</pre>", ""},
        DecodeCase{"LineBreakAddedOnlyWhereMissing",
                   kMixed + "--b\nContent-Type: text/plain\n\nends with a break\n\n--b\n"
                            "Content-Type: text/plain\n\nnext\n--b\nContent-Type: text/plain\n\n"
                            "last\n--b--\n",
                   "ends with a break\r\nnext\r\nlast", "", ""},
        DecodeCase{"EmptyAndNonBodyTextPartsAddNothing",
                   kMixed + "--b\nContent-Type: text/plain\n\nbody\n--b\nContent-Type: "
                            "text/calendar\n\nBEGIN\n--b\nContent-Type: text/plain\n\n\n--b--\n",
                   "body", "", ""},
        DecodeCase{"NamedTextPartShownAfterTheBody",
                   kMixed + "--b\nContent-Type: text/plain\n\nsee the notes\n--b\n"
                            "Content-Type: text/plain; name=notes.txt\n\nnotes\n--b--\n",
                   "see the notes\r\nnotes", "", ""},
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

// The vector keeps names apart where the joined string cannot. Joined by commas, these three names
// would split into five pieces: a, b.pdf, trailing, an empty one and c.zip.
TEST(DecodeParsedMessage, ListsAttachmentNamesOneByOne) {
    const DecodedMessage d = DecodeParsedMessage(MimeMessage::Load(
        CrLf(kMixed + "--b\nContent-Type: application/pdf; name=\"a,b.pdf\"\n\nA\n"
                      "--b\nContent-Type: image/png; name=\"trailing,\"\n\nB\n"
                      "--b\nContent-Type: application/zip; name=c.zip\n\nC\n--b--\n")));
    EXPECT_EQ(d.attachments, (std::vector<std::string>{"a,b.pdf", "trailing,", "c.zip"}));
}

}  // namespace
}  // namespace tarnwick
