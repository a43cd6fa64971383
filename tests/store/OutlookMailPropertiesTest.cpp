// What the importer adds to received mail beside what the mail says, checked on real MIME
// through GMime: code pages from the body's charset, the conversation index (its bytes worked
// out by hand from the Date and an MD5 of the thread's first Message-ID), 8.3 names that do
// not repeat, and the fields Outlook sets on every message and recipient row it receives.

#include <gtest/gtest.h>

#include "store/import/EmlImport.h"

namespace tarnwick::store {
namespace {

using namespace mapi;

// Two lowercase digits per byte, the high half first, with no separators, so offsets into the text
// are twice the byte offsets: 0xE9 becomes "e9" and six bytes take 12 characters.
std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Read as unsigned, since a byte such as 0xE9 in a signed char would be negative and index
    // before the digit table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// Builds a whole mail with one sender and one To recipient. Each line in headers must bring its
// own CRLF, because the "\r\n" added after them is the blank line that ends the header. Date and
// Message-ID are absent unless the caller passes them.
std::string Mail(const std::string& headers, const std::string& body) {
    return "From: Ann Example <ann@example.com>\r\nTo: Bob <bob@example.com>\r\n" + headers +
           "\r\n" + body;
}

// Two code pages are expected per mail: that of the charset itself and the Windows one for the
// same script. ISO-8859-2 gives 28592 and 1250, while Shift_JIS gives 932 for both. An unknown
// charset gets the same pair as UTF-8, and a mail that names none gets 20127, US-ASCII.
TEST(OutlookMailPropertiesTest, CodePagesFollowTheBodyCharset) {
    struct Case {
        const char* name;
        std::string mime;
        std::int32_t internet;
        std::int32_t ansi;
    };
    // Stops right after "charset=", so each case finishes the line with its charset and CRLF.
    const std::string plain = "Subject: s\r\nContent-Type: text/plain; charset=";
    const std::vector<Case> cases = {
        {"utf-8", Mail(plain + "utf-8\r\n", "x\r\n"), 65001, 1252},
        {"Latin-2", Mail(plain + "iso-8859-2\r\n", "x\r\n"), 28592, 1250},
        {"KOI8-R", Mail(plain + "KOI8-R\r\n", "x\r\n"), 20866, 1251},
        {"Windows-1253", Mail(plain + "windows-1253\r\n", "x\r\n"), 1253, 1253},
        {"Shift_JIS", Mail(plain + "shift_jis\r\n", "x\r\n"), 932, 932},
        {"unknown charset", Mail(plain + "x-unheard-of\r\n", "x\r\n"), 65001, 1252},
        {"no charset", Mail("Subject: s\r\n", "x\r\n"), 20127, 1252},
        // The HTML body is kept as UTF-8 whatever it came in.
        {"HTML in Latin-1",
         Mail("Subject: s\r\nContent-Type: text/html; charset=iso-8859-1\r\n",
              "<p>caf\xE9</p>\r\n"),
         65001, 1252},
        {"charset of the body, not of an attachment",
         Mail("Subject: s\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n",
              "--b\r\nContent-Type: text/plain; charset=iso-8859-15\r\n\r\nx\r\n"
              "--b\r\nContent-Type: text/plain; charset=utf-8\r\n"
              "Content-Disposition: attachment; filename=a.txt\r\n\r\ny\r\n--b--\r\n"),
         28605, 1252},
    };
    for (const Case& c : cases) {
        const Message m = ImportMessage(c.mime);
        EXPECT_EQ(m.props.Integer(PidTagInternetCodepage), c.internet) << c.name;
        EXPECT_EQ(m.props.Integer(PidTagMessageCodepage), c.ansi) << c.name;
    }
}

// The expected index is 22 bytes, 44 hex digits: six bytes of time, then a 16-byte GUID. The time
// comes from each mail's own Date and the GUID from the thread's first Message-ID, so a reply
// shares the last 32 digits with its original but not the first 12.
TEST(OutlookMailPropertiesTest, ConversationIndexGroupsAReplyWithItsOriginal) {
    const Message original =
        ImportMessage(Mail("Subject: Quarterly figures\r\nDate: Tue, 14 Nov 2023 22:13:20 +0100\r\n"
                           "Message-ID: <figures-1@example.com>\r\n",
                           "x\r\n"));
    // Four days later than the original and with a Message-ID of its own, which must not go into
    // the GUID.
    const Message reply = ImportMessage(
        Mail("Subject: Re: Quarterly figures\r\nDate: Sat, 18 Nov 2023 11:11:11 +0000\r\n"
             "Message-ID: <reply-1@example.com>\r\nIn-Reply-To: <figures-1@example.com>\r\n"
             "References: <figures-1@example.com>\r\n",
             "x\r\n"));
    // Same subject and Date as the original, so the Message-ID is the one thing that can set the
    // two indexes apart.
    const Message other =
        ImportMessage(Mail("Subject: Quarterly figures\r\nDate: Tue, 14 Nov 2023 22:13:20 +0100\r\n"
                           "Message-ID: <other@example.com>\r\n",
                           "x\r\n"));
    // 0x01, the FILETIME of 2023-11-14 21:13:20 UTC less its low 16 bits, big-endian, and
    // MD5("<figures-1@example.com>") marked as a name-based GUID.
    EXPECT_EQ(Hex(original.props.Bytes(PidTagConversationIndex)),
              "01da173f64a8d2a3fc0237823beca3cfbe95b43a1bab");
    EXPECT_EQ(Hex(reply.props.Bytes(PidTagConversationIndex)),
              "01da1a0fefbfd2a3fc0237823beca3cfbe95b43a1bab");
    // Skips 12 digits, the six time bytes, to compare the GUIDs alone. An equal subject must not
    // join two threads.
    EXPECT_NE(Hex(other.props.Bytes(PidTagConversationIndex)).substr(12),
              Hex(original.props.Bytes(PidTagConversationIndex)).substr(12));
    EXPECT_EQ(original.props.Integer(PidTagConversationIndexTracking), 1);

    // The mail's own Thread-Index stands.
    const Message threaded = ImportMessage(
        Mail("Subject: s\r\nThread-Index: AdAJ3p+oWGd0Zm9vYmFyYmF6cXV4cXV1\r\n", "x\r\n"));
    // All 24 bytes of the decoded header are expected unchanged, two more than a computed index
    // has.
    EXPECT_EQ(Hex(threaded.props.Bytes(PidTagConversationIndex)),
              "01d009de9fa8586774666f6f62617262617a717578717575");
}

// Numbers run per stem in the order of the parts: QUARTE and LONGNA each start at ~1. The two
// files called notes.txt keep the same name, because numbering applies to names that had to be
// shortened.
TEST(OutlookMailPropertiesTest, ShortAttachmentNamesAreUniqueInAMessage) {
    std::string body;
    const char* names[] = {"quarterly report 2023.pdf", "quarterly report 2024.pdf", "notes.txt",
                           "notes.txt"};
    for (const char* name : names) {
        body += std::string("--b\r\nContent-Type: application/octet-stream\r\n") +
                "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\nx\r\n";
    }
    // Eleven names with one stem take the numbers past a single digit: i = 8 gives LONGNA~9 and i
    // = 9 gives LONGN~10, both eight characters before the dot.
    for (int i = 0; i < 11; ++i) {
        body +=
            "--b\r\nContent-Type: application/octet-stream\r\n"
            "Content-Disposition: attachment; filename=\"long name number " +
            std::to_string(i) + ".bin\"\r\n\r\nx\r\n";
    }
    // The closing boundary must come after the last part, as a MIME parser takes what follows it
    // for epilogue.
    body += "--b--\r\n";
    const Message m = ImportMessage(Mail(
        "Subject: s\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n", body));
    std::vector<std::string> shortNames;
    for (const Attachment& a : m.attachments)
        shortNames.emplace_back(a.props.Bytes(PidTagAttachFilename));
    // A plain 8.3 name is the file's own and is left as it is; from ~10 on the stem gives up a
    // character, as Windows does.
    const std::vector<std::string> expected = {
        "QUARTE~1.PDF", "QUARTE~2.PDF", "NOTES.TXT",    "NOTES.TXT",    "LONGNA~1.BIN",
        "LONGNA~2.BIN", "LONGNA~3.BIN", "LONGNA~4.BIN", "LONGNA~5.BIN", "LONGNA~6.BIN",
        "LONGNA~7.BIN", "LONGNA~8.BIN", "LONGNA~9.BIN", "LONGN~10.BIN", "LONGN~11.BIN"};
    // Compares whole lists, so a lost, extra or reordered attachment fails as well as a wrong
    // name.
    EXPECT_EQ(shortNames, expected);
}

TEST(OutlookMailPropertiesTest, ReceivedMailCarriesWhatOutlookSetsOnIt) {
    const Message m = ImportMessage(
        Mail("Subject: RE: Lunch\r\nDate: Tue, 14 Nov 2023 22:13:20 +0000\r\n", "x\r\n"));
    EXPECT_EQ(m.props.Bytes(PidTagNormalizedSubject), "Lunch");
    EXPECT_EQ(m.props.Bytes(PidTagSubjectPrefix), "RE: ");
    EXPECT_EQ(m.props.Integer(PidTagMessageLocaleId), 1033);
    // The property must be there and hold 0. The -1 stands in for a missing value, which could
    // otherwise pass as 0; PidTagSenderFlags below is read the same way.
    EXPECT_EQ(m.props.Integer(PidTagRtfInSync, -1), 0);
    EXPECT_EQ(m.props.Integer(PidTagAccessLevel), 1);
    EXPECT_EQ(m.props.Integer(PidTagTrustSender), 1);
    EXPECT_EQ(m.props.Bytes(PidTagCreatorName), "Ann Example");
    EXPECT_EQ(m.props.Bytes(PidTagLastModifierName), "Ann Example");
    // An imported mail has its sender as creator, so both entry ids must be the same bytes.
    EXPECT_EQ(m.props.Bytes(PidTagCreatorEntryId), m.props.Bytes(PidTagSenderEntryId));
    // The simple display name is the address, unlike the creator name above, which is the name
    // from the From header.
    EXPECT_EQ(m.props.Bytes(PidTagSenderSimpleDisplayName), "ann@example.com");
    EXPECT_EQ(m.props.Bytes(PidTagSentRepresentingSimpleDisplayName), "ann@example.com");
    EXPECT_EQ(m.props.Integer(PidTagSenderFlags, -1), 0);
    const Message plain = ImportMessage(Mail("Subject: Lunch\r\n", "x\r\n"));
    EXPECT_EQ(plain.props.Bytes(PidTagNormalizedSubject), "Lunch");
    // A subject without a prefix still gets the property, with an empty value. Has checks that it
    // is there, which the comparison with "" does not show by itself.
    EXPECT_TRUE(plain.props.Has(PidTagSubjectPrefix));
    EXPECT_EQ(plain.props.Bytes(PidTagSubjectPrefix), "");
    // Fatal, so the test ends here rather than index an empty list. Mail() writes a single To
    // address, hence one row.
    ASSERT_EQ(m.recipients.size(), 1U);
    EXPECT_EQ(m.recipients[0].props.Integer(PidTagResponsibility), 1);
}

}  // namespace
}  // namespace tarnwick::store
