// The RFC 822 importer over the real GMime library: what each header and MIME part becomes,
// hostile input included. Every imported message is also written to a PST that must pass the
// checker.

#include <gtest/gtest.h>

#include <glib.h>

#include <functional>

#include "base/Unicode.h"
#include "store/StoreError.h"
#include "store/import/EmlImport.h"
#include "store/pst/PstChecker.h"
#include "store/pst/PstWriter.h"
#include "tests/support/TempDir.h"

namespace tarnwick::store {
namespace {

using namespace mapi;

// Copies the property out as raw bytes, so it serves text and binary properties alike. Embedded
// NULs count in comparisons, which the search key and attachment checks depend on.
std::string Text(const PropertyBag& props, PropTag tag) {
    return std::string(props.Bytes(tag));
}
// Judged by GLib, not by the importer's own converter.
bool ValidUtf8Check(const std::string& text) {
    // The length is passed explicitly, so the check covers the whole string. With a length given,
    // GLib also rejects a NUL byte inside the text instead of stopping there.
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// One message and what must hold once it is imported. Both parameterised tests take these, so
// `eml` must import the same way from memory and from a file, while `expect` runs only on the
// in-memory import.
struct ImportCase {
    std::string name;
    std::string eml;
    // Returns void because the ASSERT_ macros need that. A failed ASSERT_ leaves only this
    // function, not the test that called it.
    std::function<void(const Message&)> expect;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ImportCase. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const ImportCase& c, std::ostream* os) {
    *os << c.name;
}

// Fixture for the parameterised tests only. The plain TEST further down that uses the same suite
// name derives from ::testing::Test and has no GetParam().
class EmlImportTest : public ::testing::TestWithParam<ImportCase> {};

// Runs the case's own expectations, then writes the message to an in-memory PST. The second half
// still runs when an expectation fails, so one run can report both an import and a storage
// problem.
TEST_P(EmlImportTest, ImportsAndWritesASoundPst) {
    const Message message = ImportMessage(GetParam().eml);
    GetParam().expect(message);
    // Imported mail must not look like a draft, whatever the other flags say.
    EXPECT_EQ(message.props.Integer(PidTagMessageFlags) & mfUnsent, 0);
    pst::MemorySink sink;
    pst::PstWriter writer(sink);
    // Order matters: the folder has to exist before the message goes in, and Finish() comes before
    // the sink's bytes are checked.
    writer.AddMessage(writer.CreateFolder(writer.TopOfPersonalFolders(), "Imported"), message);
    writer.Finish();
    // Compared with an empty list rather than tested for emptiness, so a failure prints what the
    // checker reported.
    EXPECT_EQ(pst::CheckPst(sink.Bytes()), std::vector<std::string>{});
}

// Builds a header block of roughly 1.1 MB: each of the 50000 lines is 18 bytes plus the digits of
// its number. That is large but below the 16 MiB at which a header block is refused. Subject
// stands first, so the case shows that it survives everything that follows.
std::string ManyHeaders() {
    std::string eml = "Subject: many\r\n";
    for (int i = 0; i < 50000; ++i)
        eml += "X-Header-" + std::to_string(i) + ": value\r\n";
    return eml + "\r\nbody\r\n";
}

// An entry added here is run by both parameterised tests: it must give a PST without findings and
// must also read the same from a file, small or padded past a MiB.
std::vector<ImportCase> Cases() {
    return {
        {"EncodedWordsInSubjectAndNames",
         "From: =?utf-8?B?Wm/DqyDDhnLDuA==?= <zoe@example.com>\r\n"
         "To: =?iso-8859-1?Q?J=FCrgen?= <j@example.com>\r\n"
         "Subject: =?iso-8859-1?Q?Gr=FC=DFe?= aus =?utf-8?Q?K=C3=B6ln?=\r\n\r\nHi\r\n",
         [](const Message& m) {
             // The spaces around "aus" must survive, since white space is dropped only between two
             // adjacent encoded words. The subject also mixes two charsets within one header.
             EXPECT_EQ(Text(m.props, PidTagSubject), "Grüße aus Köln");
             EXPECT_EQ(Text(m.props, PidTagSenderName), "Zoë Ærø");
             // There is no Sender header, so From fills both the sender and the sent-representing
             // properties.
             EXPECT_EQ(Text(m.props, PidTagSentRepresentingEmailAddress), "zoe@example.com");
             EXPECT_EQ(Text(m.props, PidTagSenderAddressType), "SMTP");
             ASSERT_EQ(m.recipients.size(), 1U);
             EXPECT_EQ(Text(m.recipients[0].props, PidTagDisplayName), "Jürgen");
         }},
        {"OneRecipientRowPerAddressGroupsExpanded",
         "From: a@example.com\r\nTo: Team: x@example.com, \"Why Not\" <y@example.com>;, "
         "z@example.com\r\n"
         "Cc: c@example.com\r\nBcc: b@example.com\r\nSubject: s\r\n\r\nbody\r\n",
         [](const Message& m) {
             ASSERT_EQ(m.recipients.size(), 5U);
             const std::int32_t types[] = {MAPI_TO, MAPI_TO, MAPI_TO, MAPI_CC, MAPI_BCC};
             // Rows follow the order To, Cc, Bcc, which the indexed checks below rely on.
             for (std::size_t i = 0; i < 5; ++i)
                 EXPECT_EQ(m.recipients[i].props.Integer(PidTagRecipientType), types[i]);
             EXPECT_EQ(Text(m.recipients[1].props, PidTagEmailAddress), "y@example.com");
             // A recipient is shown by display name if it has one and by address otherwise, joined
             // with "; ".
             EXPECT_EQ(Text(m.props, PidTagDisplayTo), "x@example.com; Why Not; z@example.com");
             EXPECT_EQ(Text(m.props, PidTagDisplayCc), "c@example.com");
             EXPECT_EQ(Text(m.props, PidTagDisplayBcc), "b@example.com");
             // A one-off entry ID starts with four flag bytes, so the provider UID begins at
             // offset 4. Only its first four bytes are compared.
             const std::string entryId = Text(m.recipients[1].props, PidTagEntryId);
             EXPECT_EQ(entryId.substr(4, 4),
                       std::string("\x81\x2B\x1F\xA4", 4));  // MAPI one-off UID
             // The key is the address type and address in upper case plus a terminating NUL: 5 +
             // 13 + 1 = 19 bytes. The explicit length is needed, or the string constructor would
             // stop at the NUL.
             EXPECT_EQ(Text(m.recipients[1].props, PidTagSearchKey),
                       std::string("SMTP:Y@EXAMPLE.COM\0", 19));
         }},
        {"DeliveryTimeFromNewestReceived",
         "Received: from b by c; Tue, 14 Nov 2023 23:00:00 +0000\r\n"
         "Received: from a by b; Tue, 14 Nov 2023 22:30:00 +0000\r\n"
         "Date: Tue, 14 Nov 2023 23:13:20 +0100\r\nSubject: t\r\n\r\nx\r\n",
         [](const Message& m) {
             // 23:13:20 at +0100 is 22:13:20 UTC, which is Unix time 1700000000. Ignoring the zone
             // would give a value 3600 seconds too late.
             EXPECT_EQ(m.props.Integer(PidTagClientSubmitTime), FileTimeFromUnix(1700000000));
             // 23:00:00 UTC is 2800 seconds after the submit time. The older Received line,
             // 22:30:00, would give 1700001000 instead.
             EXPECT_EQ(m.props.Integer(PidTagMessageDeliveryTime), FileTimeFromUnix(1700002800));
         }},
        {"NoDateAndNoReceivedGivesNoInventedTime", "Subject: timeless\r\n\r\nx\r\n",
         [](const Message& m) {
             // Both properties must be absent, not zero or the time of the import.
             EXPECT_FALSE(m.props.Has(PidTagMessageDeliveryTime));
             EXPECT_FALSE(m.props.Has(PidTagClientSubmitTime));
         }},
        {"InternetIdsImportanceSensitivityHeaders",
         "Message-ID: <id1@example.com>\r\nIn-Reply-To: <id0@example.com>\r\n"
         "References: <a@x> <id0@example.com>\r\nImportance: High\r\nSensitivity: Private\r\n"
         "Disposition-Notification-To: a@example.com\r\nThread-Index: "
         "AcpjP/LglPpfCKgGQKS3Gc5CAsQpug==\r\n"
         "Subject: ids\r\n\r\nbody\r\n",
         [](const Message& m) {
             EXPECT_EQ(Text(m.props, PidTagInternetMessageId), "<id1@example.com>");
             EXPECT_EQ(Text(m.props, PidTagInReplyToId), "<id0@example.com>");
             EXPECT_EQ(Text(m.props, PidTagInternetReferences), "<a@x> <id0@example.com>");
             // The header words map to MAPI numbers: High is importance 2, and Private is
             // sensitivity 2.
             EXPECT_EQ(m.props.Integer(PidTagImportance), 2);
             EXPECT_EQ(m.props.Integer(PidTagSensitivity), 2);
             EXPECT_EQ(m.props.Integer(PidTagReadReceiptRequested), 1);
             // The header's 32 base64 characters end in two padding signs, so they decode to 24 -
             // 2 = 22 bytes. The size shows that the decoded value is stored, not the text.
             EXPECT_EQ(m.props.Bytes(PidTagConversationIndex).size(), 22U);
             const std::string headers = Text(m.props, PidTagTransportMessageHeaders);
             // rfind with position 0 is a starts-with test: the stored block has to begin at the
             // very first header line.
             EXPECT_EQ(headers.rfind("Message-ID: <id1@example.com>\r\n", 0), 0U);
             EXPECT_NE(headers.find("Subject: ids\r\n"), std::string::npos);
             EXPECT_EQ(headers.find("body"), std::string::npos);
             EXPECT_EQ(Text(m.props, PidTagMessageClass), "IPM.Note");
         }},
        {"HtmlOnlyGetsADerivedPlainBody",
         "Subject: h\r\nContent-Type: text/html; charset=iso-8859-1\r\n\r\n"
         "<html><head><style>p{}</style></head><body><p>Caf\xE9 &amp; more</p></body></html>\r\n",
         [](const Message& m) {
             // The Latin-1 byte E9 must have become UTF-8, while the entity stays as written
             // because this is still markup.
             EXPECT_NE(Text(m.props, PidTagHtml).find("Café &amp; more"), std::string::npos);
             // 65001 is the UTF-8 code page. It describes the HTML as stored after conversion, not
             // the iso-8859-1 the message declared.
             EXPECT_EQ(m.props.Integer(PidTagInternetCodepage), 65001);
             // In the derived text the style content is gone and the entity is decoded to a plain
             // ampersand.
             EXPECT_EQ(Text(m.props, PidTagBody), "Café & more");
         }},
        {"HtmlTagsAreFoundInAnyCase",
         "Subject: h\r\nContent-Type: text/html\r\n\r\n"
         "<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY>A<SCRIPT>x()</Script>B<BR>C</BODY></HTML>\r\n",
         [](const Message& m) { EXPECT_EQ(Text(m.props, PidTagBody), "AB\r\nC"); }},
        {"AttachmentWithRfc2231NameAndInlineImage",
         "Subject: a\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=XX\r\n\r\n"
         "--XX\r\nContent-Type: multipart/related; boundary=YY\r\n\r\n"
         "--YY\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:img1\">\r\n"
         "--YY\r\nContent-Type: image/png\r\nContent-ID: <img1>\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\naGVsbG8=\r\n"
         "--YY--\r\n"
         "--XX\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
         "filename*=utf-8''R%C3%A9sum%C3%A9.pdf\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--XX--\r\n",
         [](const Message& m) {
             // The HTML part becomes the body and is not counted. The other two parts keep their
             // order in the message, even though they sit at different nesting levels.
             ASSERT_EQ(m.attachments.size(), 2U);
             const PropertyBag& image = m.attachments[0].props;
             // The angle brackets of Content-ID are removed, so the value matches the "cid:img1"
             // reference in the HTML.
             EXPECT_EQ(Text(image, PidTagAttachContentId), "img1");
             EXPECT_EQ(image.Integer(PidTagAttachFlags), attRenderedInBody);
             // An image the body displays is hidden, so it is not listed beside real attachments
             // such as the PDF.
             EXPECT_EQ(image.Integer(PidTagAttachmentHidden), 1);
             EXPECT_EQ(Text(image, PidTagAttachDataBinary), "hello");
             const PropertyBag& pdf = m.attachments[1].props;
             // The RFC 2231 form carries its charset and percent-encoded bytes: %C3%A9 is the
             // UTF-8 for é.
             EXPECT_EQ(Text(pdf, PidTagAttachLongFilename), "Résumé.pdf");
             EXPECT_EQ(Text(pdf, PidTagAttachExtension), ".pdf");
             EXPECT_EQ(Text(pdf, PidTagAttachMimeTag), "application/pdf");
             EXPECT_EQ(Text(pdf, PidTagAttachDataBinary), "%PDF");
             // For an ordinary attachment the property is left out altogether, not set to zero.
             EXPECT_FALSE(pdf.Has(PidTagAttachFlags));
             EXPECT_NE(m.props.Integer(PidTagMessageFlags) & mfHasAttach, 0);
         }},
        {"ListFooterAfterPlainBody",
         "Subject: f\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: "
         "text/plain\r\n\r\nthe message\r\n--B\r\nContent-Type: text/plain\r\n\r\n-- \r\nlist "
         "footer\r\n--B--\r\n",
         [](const Message& m) {
             // The line break before a MIME boundary belongs to the boundary, so the first part is
             // just "the message" and joining has to supply the CR LF. The space after the two
             // dashes must be kept.
             EXPECT_EQ(Text(m.props, PidTagBody), "the message\r\n-- \r\nlist footer");
             EXPECT_FALSE(m.props.Has(PidTagHtml));
             EXPECT_TRUE(m.attachments.empty());
         }},
        {"ListFooterAfterHtmlBody",
         "Subject: f\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: "
         "text/html\r\n\r\n<html><body><p>Hi</p></body></html>\r\n--B\r\nContent-Type: "
         "text/plain\r\nContent-Disposition: inline\r\n\r\n-- \r\n<list> footer\r\n--B--\r\n",
         [](const Message& m) {
             // The footer goes inside the body element, before its closing tag. It is escaped, so
             // "<list>" shows as text instead of acting as a tag, and the pre element keeps its
             // line breaks.
             EXPECT_EQ(Text(m.props, PidTagHtml),
                       "<html><body><p>Hi</p><pre style=\"white-space: pre-wrap; word-wrap: "
                       "break-word; font-family: inherit\">-- \r\n&lt;list&gt; "
                       "footer</pre></body></html>");
             EXPECT_EQ(Text(m.props, PidTagBody), "Hi\r\n\r\n-- \r\n<list> footer")
                 << "the plain body is the whole HTML's text, the footer's lines kept";
             EXPECT_TRUE(m.attachments.empty());
         }},
        {"ListFooterAfterAlternative",
         "Subject: f\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: "
         "multipart/alternative; boundary=A\r\n\r\n--A\r\nContent-Type: text/plain\r\n\r\n"
         "plain\r\n--A\r\nContent-Type: text/html\r\n\r\n<p>rich</p>\r\n--A--\r\n\r\n--B\r\n"
         "Content-Type: text/plain\r\n\r\nfooter\r\n--B--\r\n",
         [](const Message& m) {
             // The footer is added to both forms of the body, so a reader sees it whichever form
             // is shown. This HTML has no body element, so the footer simply follows at the end.
             EXPECT_EQ(Text(m.props, PidTagBody), "plain\r\nfooter");
             EXPECT_EQ(Text(m.props, PidTagHtml),
                       "<p>rich</p><pre style=\"white-space: pre-wrap; word-wrap: break-word; "
                       "font-family: inherit\">footer</pre>");
         }},
        {"LaterHtmlAlternativeWins",
         "Subject: a\r\nContent-Type: multipart/alternative; boundary=A\r\n\r\n--A\r\n"
         "Content-Type: text/html\r\n\r\n<p>1</p>\r\n--A\r\nContent-Type: text/html\r\n\r\n"
         "<p>2</p>\r\n--A--\r\n",
         [](const Message& m) {
             // Alternatives are ordered from plainest to richest, so the last one that can be
             // shown is chosen.
             EXPECT_EQ(Text(m.props, PidTagHtml), "<p>2</p>");
             EXPECT_TRUE(m.attachments.empty()) << "the other alternative is not an attachment";
         }},
        {"HtmlPartsOfAMixedShownInOrder",
         "Subject: a\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
         "Content-Type: text/html\r\n\r\n<p>1</p>\r\n--B\r\nContent-Type: image/png\r\n"
         "Content-Disposition: inline; filename=p.png\r\n\r\nPNG\r\n--B\r\nContent-Type: "
         "text/html\r\n\r\n<p>2</p>\r\n--B--\r\n",
         [](const Message& m) {
             // Unlike alternatives, the HTML parts of a mixed message are all content and are
             // joined in order. The inline image between them has a file name and stays an
             // attachment.
             EXPECT_EQ(Text(m.props, PidTagHtml), "<p>1</p><p>2</p>");
             ASSERT_EQ(m.attachments.size(), 1U);
             EXPECT_EQ(Text(m.attachments[0].props, PidTagAttachLongFilename), "p.png");
         }},
        {"NamedTextPartStaysAnAttachment",
         "Subject: a\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
         "Content-Type: text/plain\r\n\r\nsee the notes\r\n--B\r\nContent-Type: text/plain; "
         "name=notes.txt\r\n\r\nnotes\r\n--B--\r\n",
         [](const Message& m) {
             // The name parameter alone decides this: the part has no Content-Disposition, and an
             // unnamed text part in this position would be joined to the body as in the footer
             // cases.
             EXPECT_EQ(Text(m.props, PidTagBody), "see the notes");
             ASSERT_EQ(m.attachments.size(), 1U);
             EXPECT_EQ(Text(m.attachments[0].props, PidTagAttachDataBinary), "notes");
         }},
        {"AttachmentNamesCannotPointElsewhere",
         "Subject: p\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: "
         "text/plain\r\n\r\nbody\r\n"
         "--B\r\nContent-Type: application/octet-stream; name=\"../../etc/passwd\"\r\n\r\nx\r\n"
         "--B\r\nContent-Disposition: attachment; "
         "filename=\"C:\\\\Windows\\\\evil.exe\"\r\n\r\ny\r\n"
         "--B\r\nContent-Disposition: attachment; filename=\"" +
             std::string(10000, 'n') + ".txt\"\r\n\r\nz\r\n--B--\r\n",
         [](const Message& m) {
             ASSERT_EQ(m.attachments.size(), 3U);
             // Only the last path component is kept, for forward slashes here and for backslashes
             // with a drive letter in the next case.
             EXPECT_EQ(Text(m.attachments[0].props, PidTagAttachLongFilename), "passwd");
             EXPECT_EQ(Text(m.attachments[1].props, PidTagAttachLongFilename), "evil.exe");
             const std::string longName = Text(m.attachments[2].props, PidTagAttachLongFilename);
             // The 10004-character name is cut to 255 by shortening the stem: 251 letters remain
             // and ".txt" fills positions 251 to 254, so the file type is kept.
             EXPECT_EQ(longName.size(), 255U);
             EXPECT_EQ(longName.substr(251), ".txt");
             EXPECT_EQ(Text(m.props, PidTagBody), "body");
         }},
        {"AttachedMessageBecomesEmbedded",
         "Subject: Fwd: inner\r\nContent-Type: multipart/mixed; "
         "boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nsee\r\n"
         "--B\r\nContent-Type: message/rfc822\r\n\r\nFrom: inner@example.com\r\nSubject: "
         "inner\r\n\r\ninner body\r\n--B--\r\n",
         [](const Message& m) {
             ASSERT_EQ(m.attachments.size(), 1U);
             // Must be an ASSERT_, because the lines below dereference the embedded message.
             ASSERT_TRUE(m.attachments[0].embedded);
             EXPECT_EQ(m.attachments[0].props.Integer(PidTagAttachMethod), afEmbeddedMessage);
             EXPECT_EQ(Text(m.attachments[0].embedded->props, PidTagSubject), "inner");
             EXPECT_EQ(Text(m.attachments[0].embedded->props, PidTagSenderEmailAddress),
                       "inner@example.com");
             // This is the outer message: its subject "Fwd: inner" loses the prefix to give the
             // topic.
             EXPECT_EQ(Text(m.props, PidTagConversationTopic), "inner");
         }},
        {"StatusOldUnreadIsUnread", "Status: O\r\nSubject: u\r\n\r\nx\r\n",
         [](const Message& m) { EXPECT_EQ(m.props.Integer(PidTagMessageFlags) & mfRead, 0); }},
        {"StatusReadIsRead", "Status: RO\r\nSubject: r\r\n\r\nx\r\n",
         [](const Message& m) { EXPECT_NE(m.props.Integer(PidTagMessageFlags) & mfRead, 0); }},
        {"MozillaStatusUnread", "X-Mozilla-Status: 0000\r\nSubject: u\r\n\r\nx\r\n",
         [](const Message& m) { EXPECT_EQ(m.props.Integer(PidTagMessageFlags) & mfRead, 0); }},
        {"MboxFromLineAccepted",
         "From someone@example.com Tue Nov 14 22:13:20 2023\nSubject: mbox\n\nbody\n",
         [](const Message& m) {
             EXPECT_EQ(Text(m.props, PidTagSubject), "mbox");
             // The mbox separator line is accepted but is not a header, so it must not show up in
             // the stored block.
             EXPECT_EQ(Text(m.props, PidTagTransportMessageHeaders).find("From someone"),
                       std::string::npos);
         }},
        {"NoHeadersAtAll", "\r\njust some text\r\n",
         [](const Message& m) {
             // The input opens with a blank line, so the header block is empty and everything
             // after it is body.
             EXPECT_NE(Text(m.props, PidTagBody).find("just some text"), std::string::npos);
         }},
        {"NoBody", "Subject: nothing else\r\n",
         [](const Message& m) { EXPECT_EQ(Text(m.props, PidTagSubject), "nothing else"); }},
        {"BrokenMime",
         "Subject: broken\r\nContent-Type: multipart/mixed; "
         "boundary=NEVER\r\n\r\n--NEVER\r\nContent-Type: text/plain\r\n\r\nstill here",
         [](const Message& m) {
             // The closing boundary never comes, yet the text read up to the end of input must not
             // be lost.
             EXPECT_NE(Text(m.props, PidTagBody).find("still here"), std::string::npos);
         }},
        {"AbsurdHeaderCount", ManyHeaders(),
         [](const Message& m) { EXPECT_EQ(Text(m.props, PidTagSubject), "many"); }},
        {"EightBitGarbage",
         std::string("Subject: caf\xE9 \xFF\xFE\x80\r\nFrom: \xC3(\x01 "
                     "<x@example.com>\r\n\r\n\xFF\xFE body\r\n"),
         [](const Message& m) {
             // Byte 80 tells the code pages apart: Windows-1252 makes it the euro sign, whereas
             // Latin-1 would make it a control character.
             const std::string subject = Text(m.props, PidTagSubject);
             // Not UTF-8, so every byte is read in the Windows-1252 code page.
             EXPECT_EQ(subject, "caf\u00E9 \u00FF\u00FE\u20AC");
             EXPECT_EQ(ValidUtf8Check(subject), true);
             const std::string body = Text(m.props, PidTagBody);
             EXPECT_TRUE(ValidUtf8Check(body));
             // The bytes FF FE at the start of the body must not be taken for a UTF-16 byte order
             // mark; they come out as two letters like any others.
             EXPECT_EQ(body.rfind("\u00FF\u00FE body", 0), 0U) << body;
         }},
    };
}

// Imports the same bytes by both routes and compares the results. It returns void so that ASSERT_
// can be used; a failed one ends this call only, and the caller still goes on to its next size.
void ExpectFileSeesTheSameMessage(const std::string& eml) {
    testing::TempDir dir;
    const Message fromFile = ImportFile(dir.Write("m.eml", eml));
    const Message fromBytes = ImportMessage(eml);
    for (PropTag tag :
         {PidTagSubject, PidTagBody, PidTagHtml, PidTagTransportMessageHeaders, PidTagDisplayTo}) {
        // The tag is streamed in hexadecimal, the way property tags are usually written, to show
        // which property differs.
        EXPECT_EQ(Text(fromFile.props, tag), Text(fromBytes.props, tag)) << std::hex << tag;
    }
    // Guards the loop below, which uses one index for both lists.
    ASSERT_EQ(fromFile.attachments.size(), fromBytes.attachments.size());
    for (std::size_t i = 0; i < fromFile.attachments.size(); ++i) {
        EXPECT_EQ(Text(fromFile.attachments[i].props, PidTagAttachDataBinary),
                  Text(fromBytes.attachments[i].props, PidTagAttachDataBinary));
    }
    EXPECT_EQ(fromFile.recipients.size(), fromBytes.recipients.size());
}

// ImportFile reads a small file whole and a large one through a file stream, not a copy in
// memory: either way it must see the message ImportMessage sees in the same bytes. The large
// file is the message with lines of text after it, past a MiB.
TEST_P(EmlImportTest, ImportFileSeesTheSameMessage) {
    // The extra line break matters for a message without a body: after "Subject: nothing else" it
    // forms the blank line, so the filler becomes body text rather than more headers.
    std::string padded = GetParam().eml + "\r\n";
    // Stops at the first size above 1049576 bytes. The case with 50000 headers is already longer
    // and gets no filler.
    while (padded.size() <= (1U << 20) + 1000)
        padded += "more text after the message, to make the file large\r\n";
    for (const std::string& eml : {GetParam().eml, padded}) {
        // Adds the size to any failure message, which tells the small file from the padded one.
        SCOPED_TRACE(eml.size());
        ExpectFileSeesTheSameMessage(eml);
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Messages, EmlImportTest, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return test.param.name; });

// Encodes with its own code, so the test does not depend on the library that later decodes the
// result. Each three input bytes form a 24-bit number that is written as four 6-bit digits.
std::string Base64Lines(std::string_view bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to unsigned char comes first because a plain char may be signed, and a byte
        // from 80 up would then set the high bits of `v`.
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        // Padding replaces digits that have no input byte behind them. A single final byte 01
        // gives v = 0x010000, digits 0 and 16, and so "AQ==".
        out.push_back(i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? alphabet[v & 63] : '=');
        // 76 characters is the longest encoded line MIME allows: 19 groups, or 57 input bytes.
        if ((column += 4) == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    // The final line break is needed because the caller appends a boundary, which must start on a
    // new line.
    return out + "\r\n";
}

// A big attachment comes out byte for byte, read from the file (the path that never holds
// the encoded copy in memory).
TEST(EmlImportFileTest, BigBase64AttachmentDecodesExactly) {
    // The length leaves remainder 1 when divided by 3, so the last base64 group carries two
    // padding signs.
    std::string data(3 * 1024 * 1024 + 7, '\0');
    // The multiplier is odd, so `i * 131` runs through all 256 byte values, NUL included. The
    // slowly growing `i / 977` breaks up a pattern that would otherwise repeat every 256 bytes and
    // could hide a misplaced block.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    const std::string eml =
        "Subject: big\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
        "Content-Type: text/plain\r\n\r\nsee attachment\r\n--B\r\n"
        "Content-Type: application/octet-stream; name=big.bin\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
        Base64Lines(data) + "--B--\r\n";
    testing::TempDir dir;
    const Message message = ImportFile(dir.Write("big.eml", eml));
    ASSERT_EQ(message.attachments.size(), 1U);
    // Compared with == inside EXPECT_TRUE so that a failure does not print megabytes of binary
    // data.
    EXPECT_TRUE(message.attachments[0].props.Bytes(PidTagAttachDataBinary) == data);
}

// The header block kept with a message ends at its first blank line, CR LF or bare LF,
// whichever comes first; with none, all of the message is the block.
TEST(EmlImportTest, TheHeaderBlockEndsAtTheFirstBlankLine) {
    // `headers` keeps the line end of the last header but not the blank line itself: the first
    // case expects the 12 bytes up to and including the CR LF after "B: 2".
    struct Case {
        const char* eml;
        const char* headers;
    };
    // The first four bodies contain a later blank line of the other kind or the same kind, so
    // searching for one kind before the other would cut some of them in the wrong place.
    const Case cases[] = {
        {"A: 1\r\nB: 2\r\n\r\nbody\n\nmore\n", "A: 1\r\nB: 2\r\n"},
        {"A: 1\nB: 2\n\nbody\r\n\r\nmore\r\n", "A: 1\nB: 2\n"},
        {"A: 1\r\n\nbody\r\n\r\n", "A: 1\r\n"},
        {"A: 1\nB: 2\r\n\r\nbody\n\n", "A: 1\nB: 2\r\n"},
        // A bare LF followed by CR LF is no blank line of either kind.
        {"A: 1\r\nB: 2\n\r\nbody", "A: 1\r\nB: 2\n\r\nbody"},
        {"A: 1\r\nB: 2", "A: 1\r\nB: 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(ImportMessage(c.eml).props, PidTagTransportMessageHeaders), c.headers)
            << c.eml;
}

TEST(EmlImportFileTest, ALongHeaderBlockIsReadWhole) {
    // About 3 MiB of header lines before the blank line: read in growing steps, the header
    // must come out exactly as it stands.
    std::string header;
    // Lines stay below the 998 characters a mail line may have, so only the size of the block is
    // unusual, not its lines.
    for (int k = 0; header.size() < 3 * 1024 * 1024; ++k)
        header += "X-Filler: " + std::to_string(k) + " " + std::string(980, 'f') + "\r\n";
    // Subject is the last header, so finding it below shows that parsing reached the end of the
    // block.
    header += "Subject: late\r\n";
    testing::TempDir dir;
    const Message message = ImportFile(dir.Write("long.eml", header + "\r\nbody\r\n"));
    EXPECT_EQ(Text(message.props, PidTagSubject), "late");
    // The header lines as they stand, up to the blank line (compared whole: a diff would be
    // megabytes long).
    EXPECT_TRUE(Text(message.props, PidTagTransportMessageHeaders) == header);
}

// The input is header lines with no blank line anywhere, so the importer has to give up at its
// limit instead of reading on.
TEST(EmlImportFileTest, AHeaderBlockThatNeverEndsIsRefused) {
    std::string line(998, 'x');
    line = "X-Endless: " + line + "\r\n";
    std::string eml;
    // Goes past the limit by at most one line of 1011 bytes, so the refusal is tested close to the
    // boundary.
    while (eml.size() <= kMaxHeaderBlock)
        eml += line;
    testing::TempDir dir;
    try {
        ImportFile(dir.Write("endless.eml", eml));
        // Reached only if the import returns normally. An exception of another type is not caught
        // here and fails the test as well.
        ADD_FAILURE() << "imported";
    } catch (const StoreError& error) {
        // Matches the wording, including the size, so a change to kMaxHeaderBlock or to the error
        // text has to be made here too.
        EXPECT_NE(std::string(error.what()).find("does not end within 16 MiB"), std::string::npos)
            << error.what();
    }
}

// A file that cannot be opened must raise the store's own exception type, not yield an empty
// message.
TEST(EmlImportFileTest, MissingFileIsAClearError) {
    EXPECT_THROW(ImportFile("/nonexistent/message.eml"), StoreError);
}

}  // namespace
}  // namespace tarnwick::store
