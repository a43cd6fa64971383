// The Message imported from a plain message's bytes against the Message of GMime's full parse:
// every property of every bag, the recipient rows, the attachments and embedded messages must
// be the same, whether the quick reading was sure of the message or left it to the parse.
// Real mail from the shared corpus, the shapes of the generated benchmark mailbox, hand-made
// messages at each edge of what the quick reading accepts, and random edits of them all.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "store/import/EmlImport.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/support/MailSamples.h"
#include "tests/support/TempDir.h"

namespace tarnwick::store {
namespace {

using namespace mapi;

// The tag is padded to eight hex digits, so 0x1A comes out as "0x0000001A" and failure lines stay
// aligned and easy to search. That takes 10 characters and the final zero byte, which fit in the
// 16 of the buffer.
std::string Hex(std::uint32_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", tag);
    return text;
}

// Bytes in C escapes, the middle of a long value left out.
std::string Escaped(std::string_view bytes) {
    // Corpus messages hold bytes of any charset, zero bytes and long bodies, and a failure line
    // has to stay readable and on one line whatever the value is. The result is therefore
    // printable ASCII, with the other bytes written as \xNN.
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A value of up to 160 bytes is shown whole. For a longer one, bytes 0 to 59 have been
        // written when i reaches 60; then i jumps to the last 60 bytes. With 200 bytes, i goes
        // from 60 to 140 and the loop carries on through 199. The jump lands at 101 or later, so
        // it can't happen twice.
        if (bytes.size() > 160 && i == 60) {
            out += "...";
            i = bytes.size() - 60;
        }
        // Plain char may be signed. Without the cast a byte such as 0xE9 could be negative, and
        // %02X would print it widened to FFFFFFE9, which is also more than the small buffer below
        // holds.
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The backslash and the double quote are escaped as well, as \x5C and \x22. A quote in the
        // data can thus not be taken for the end of the quoted text in Shown, nor a literal
        // backslash for the start of an escape.
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out.push_back(static_cast<char>(c));
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    return out;
}

// One form serves values of every property type: the integer, the byte string and the list are
// printed whether or not the type uses them, so a flag set to 1 reads as: integer 1, 0 bytes "".
// The size is taken from the whole value, because Escaped may cut the text that follows it.
std::string Shown(const PropertyValue& value) {
    std::ostringstream out;
    out << "integer " << value.integer << ", " << value.bytes.size() << " bytes \""
        << Escaped(value.bytes) << "\"";
    // Adds one quoted item for each entry of a multiple value and nothing when the list is empty.
    for (const std::string& item : value.values) {
        out << ", \"" << Escaped(item) << "\"";
    }
    return out.str();
}

// The differences between two property bags, each as a line.
void CompareBags(const PropertyBag& quick, const PropertyBag& parsed, const std::string& where,
                 std::vector<std::string>& differences) {
    // The two lists are merged in one walk, which relies on All() giving its entries in ascending
    // order of tag. Were a list out of order, a tag held by both bags could be reported as missing
    // from each. With tags 1 and 3 against 2 and 3, the walk reports 1 for the quick import, then
    // 2 for the parse, then compares the two values of 3.
    const auto& a = quick.All();
    const auto& b = parsed.All();
    std::size_t i = 0;
    std::size_t j = 0;
    // The walk goes on until both lists are used up, so entries left at the end of the longer one
    // are reported too. Two empty bags give no difference.
    while (i < a.size() || j < b.size()) {
        // The end of b is tested before b[j] is read, and the end of a before a[i]. When b is used
        // up, the loop condition guarantees that a still has an entry to report here.
        if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
            differences.push_back(where + Hex(a[i].first) +
                                  " only in the quick import: " + Shown(a[i].second));
            ++i;
        } else if (i == a.size() || b[j].first < a[i].first) {
            differences.push_back(where + Hex(b[j].first) +
                                  " only in the parse: " + Shown(b[j].second));
            ++j;
        } else {
            // Both indexes are in range here and neither tag is smaller, so the tags are equal and
            // the values can be set against each other.
            const PropertyValue& x = a[i].second;
            const PropertyValue& y = b[j].second;
            // Each member is compared whatever the type of the property, so a stray value left in
            // a member that the type doesn't use counts as a difference as well.
            if (x.integer != y.integer || x.real != y.real || x.bytes != y.bytes ||
                x.values != y.values) {
                differences.push_back(where + Hex(a[i].first) + " quick " + Shown(x) + " / parse " +
                                      Shown(y));
            }
            // Both sides move on together, whether or not the values agreed, so one differing
            // property doesn't throw off the comparison of those after it.
            ++i;
            ++j;
        }
    }
}

// Walks the message tree: the message's own properties, then its recipients, then its attachments,
// calling itself for a message embedded in an attachment. Differences are collected instead of
// stopping at the first. The prefix in `where` grows with the depth, so a line may begin
// "attachment 0 embedded recipient 1 ". The quick message must be passed first, as the texts name
// the sides by position.
void CompareMessages(const Message& quick, const Message& parsed, const std::string& where,
                     std::vector<std::string>& differences) {
    CompareBags(quick.props, parsed.props, where, differences);
    // A different count is one difference by itself; the rows both sides have are still compared
    // below, up to the smaller count.
    if (quick.recipients.size() != parsed.recipients.size()) {
        differences.push_back(where + "recipients: " + std::to_string(quick.recipients.size()) +
                              " / " + std::to_string(parsed.recipients.size()));
    }
    // Rows are paired by position, so the order of the recipients is part of what must agree. If a
    // row were missing at the front, the count and the shifted pairs after it would both show up
    // in the output.
    for (std::size_t r = 0; r < std::min(quick.recipients.size(), parsed.recipients.size()); ++r) {
        CompareBags(quick.recipients[r].props, parsed.recipients[r].props,
                    where + "recipient " + std::to_string(r) + " ", differences);
    }
    if (quick.attachments.size() != parsed.attachments.size()) {
        differences.push_back(where + "attachments: " + std::to_string(quick.attachments.size()) +
                              " / " + std::to_string(parsed.attachments.size()));
    }
    // The same pairing by position as for the recipients: with 3 attachments against 2, the counts
    // are reported and then attachments 0 and 1 are compared.
    for (std::size_t k = 0; k < std::min(quick.attachments.size(), parsed.attachments.size());
         ++k) {
        const Attachment& x = quick.attachments[k];
        const Attachment& y = parsed.attachments[k];
        const std::string at = where + "attachment " + std::to_string(k) + " ";
        CompareBags(x.props, y.props, at, differences);
        // The test is on whether each side holds an embedded message, not on its content. It must
        // come before the recursion: once both are known to agree, testing x alone is enough to
        // dereference both. An attachment without an embedded message on either side falls through
        // with nothing to add, and that is where the recursion ends.
        if (static_cast<bool>(x.embedded) != static_cast<bool>(y.embedded)) {
            differences.push_back(at + "embedded message in one of them only");
        } else if (x.embedded) {
            // The embedded message gets the full comparison, attachments included, so a message
            // forwarded inside a forwarded message is checked at each level.
            CompareMessages(*x.embedded, *y.embedded, at + "embedded ", differences);
        }
    }
}

// Running counts for one test, handed by reference through its calls of ExpectSameMessage. They
// let a test check that the comparison had something to work on: if the quick reading refused
// everything, both sides would come from the parse and agree without proving anything.
struct Compared {
    // Counts imports, not distinct messages: a message tried with LF and again with CR LF adds
    // two.
    std::size_t messages = 0;
    std::size_t quick = 0;  // messages the quick reading was sure of
};

// Imports `bytes` both ways and expects one Message; returns whether the quick way was taken.
bool ExpectSameMessage(const std::string& bytes, const std::string& label, Compared& compared) {
    // The full parse gives the reference result. ImportMessage is then free to choose its own way,
    // so the comparison also covers messages that it leaves to the parse.
    const Message parsed = ImportMessageByParse(bytes);
    const Message imported = ImportMessage(bytes);
    std::vector<std::string> differences;
    CompareMessages(imported, parsed, "", differences);
    for (const std::string& difference : differences) {
        // ADD_FAILURE records the failure and lets the test go on, so one run lists each
        // difference of each message. The label is escaped too, since some callers put raw message
        // bytes in it.
        ADD_FAILURE() << Escaped(label) << ": " << difference;
    }
    // The Message itself doesn't show which way it was made, so that is asked separately, on the
    // same bytes. The answer is returned and counted but not judged here; callers that expect a
    // certain way check it themselves.
    const bool quick = ImportsWithoutParse(bytes);
    ++compared.messages;
    compared.quick += quick ? 1 : 0;
    return quick;
}

// LF line ends as CR LF, as the mailbox reader hands messages to the importer; bytes that have
// a CR LF pair already are left as they are.
std::string WithCrLf(const std::string& bytes) {
    // A single CR LF pair anywhere is enough for the bytes to be returned unchanged, so a message
    // with mixed line ends stays mixed. Converting a message twice is therefore harmless: the
    // second call finds the pairs of the first.
    return bytes.find("\r\n") != std::string::npos ? bytes : testing::CrLf(bytes);
}

TEST(QuickImport, GivesTheParsedMessageForEveryMessageOfTheCorpus) {
    // An empty path stands for a corpus that isn't present. The test is then reported as skipped,
    // not as passed, and the skip leaves the test body before anything is read.
    const std::filesystem::path corpus = testing::CorpusFolder();
    if (corpus.empty()) {
        GTEST_SKIP() << "the shared mail corpus (../shared/corpus) is not here";
    }
    Compared realMail;  // mbox/ and eml/: malformed/ holds fuzzing inputs more than mail
    Compared malformed;
    for (const auto& [label, bytes] : testing::CorpusMessages(corpus)) {
        // The group is chosen by how the label begins, so this depends on CorpusMessages starting
        // its labels with the folder's name.
        Compared& compared = label.starts_with("malformed") ? malformed : realMail;
        // Each message goes in as stored and again with CR LF line ends. One that already has a CR
        // LF pair is imported in the same form both times, and both count.
        ExpectSameMessage(bytes, label, compared);
        ExpectSameMessage(WithCrLf(bytes), label + ", CR LF", compared);
    }
    std::printf(
        "corpus: %zu forms of messages of mbox/ and eml/, %zu imported quickly; %zu of "
        "malformed/, %zu imported quickly\n",
        realMail.messages, realMail.quick, malformed.messages, malformed.quick);
    // Guards against a corpus that is there but nearly empty. As each message counts twice, more
    // than 500 messages of mbox/ and eml/ are needed to pass.
    EXPECT_GT(realMail.messages, 1000U);
    // The division drops the remainder: of 1200 forms, at least 401 must be read quickly. The
    // malformed messages are left out of this share and have no expected number of their own; they
    // must just import the same.
    EXPECT_GT(realMail.quick, realMail.messages / 3) << "much real mail takes the quick way";
}

TEST(QuickImport, ImportsEveryShapeOfTheBenchmarkMailboxQuickly) {
    // Needed by ExpectSameMessage, but not evaluated here: this test demands the quick way for
    // each of the 12 variants, so a share would add nothing.
    Compared compared;
    for (int shape = 0; shape < 3; ++shape) {
        for (const bool encoded : {false, true}) {
            for (const bool crLf : {false, true}) {
                const std::string plain = testing::GeneratedShape(shape, encoded);
                const std::string message = crLf ? WithCrLf(plain) : plain;
                const std::string label = "shape " + std::to_string(shape) +
                                          (encoded ? ", encoded" : "") +
                                          (crLf ? ", CR LF" : ", LF");
                // Two checks in one: ExpectSameMessage reports differences in content, and its
                // result tells whether the quick way was taken. A shape that falls back to the
                // parse fails here even if its Message is right.
                EXPECT_TRUE(ExpectSameMessage(message, label, compared))
                    << label << " was left to the parser";
                // With the line break before its "From " (a message after the first, as a
                // caller might hand it), the message is not read quickly, and still the same.
                ExpectSameMessage((crLf ? "\r\n" : "\n") + message, label + " after a break",
                                  compared);
            }
        }
    }
}

// One hand-made message and the way it must be imported. The expectation is exact in both
// directions: a message marked false that is suddenly read quickly fails the test just as one
// marked true that is refused. Whichever way is taken, the Message must equal that of the parse.
struct EdgeCase {
    // Appears in the failure text, so it should say which rule the message tries.
    const char* name;
    std::string message;  // LF line ends; imported CR LF too
    bool quick;           // whether the quick reading takes it
};

// The table serves two tests: the edge test checks each entry's expected way, and the random edits
// use each message as a seed, so a new entry widens both. Many entries stand in pairs on either
// side of a rule. Two From or two To fields are read quickly, for instance, while two Subject or
// two Date fields are left to the parse; a comment after text/plain is accepted, but after
// multipart/mixed it is not.
const std::vector<EdgeCase>& EdgeCases() {
    // Built once, on the first call. Messages come from plain literals, which end at the first
    // zero byte, so a message holding one can't be listed here. A \x escape takes in all hex
    // digits after it: end the literal and open a new one if the next letter is a to f. In the
    // case of nine nested multiparts the boundaries a1 to a9 have equal length, so none begins
    // another, which is a reason for refusal with a case of its own.
    static const std::vector<EdgeCase> cases = {
        {"plain text without a content type", "Subject: s\nFrom: a@x\n\nbody\n", true},
        {"html with a charset",
         "From: a@x\nTo: b@x\nContent-Type: text/html; charset=\"iso-8859-1\"\n\n<p>caf\xE9</p>\n",
         true},
        {"upper-case type and encoding",
         "CONTENT-TYPE: TEXT/PLAIN; CHARSET=UTF-8\nCONTENT-TRANSFER-ENCODING: BASE64\n\n"
         "Y2Fmw6k=\n",
         true},
        {"quoted-printable text",
         "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
         "caf=C3=A9 soft=\n break =3D\n",
         true},
        {"quoted-printable with broken escapes",
         "Content-Transfer-Encoding: quoted-printable\n\n=ZZ =4 =\n", true},
        {"base64 with junk and padding in the middle",
         "Content-Type: application/octet-stream; name=a.bin\n"
         "Content-Transfer-Encoding: base64\n\nAAEC!!AwQ=\nBQY=\n",
         true},
        {"8bit and binary and 7bit",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Transfer-Encoding: 8bit\n\n"
         "caf\xC3\xA9\n--b\nContent-Transfer-Encoding: binary\nContent-Type: image/gif\n\nGIF\n"
         "--b\nContent-Transfer-Encoding: 7bit\nContent-Type: text/html\n\n<p>\n--b--\n",
         true},
        {"unknown encoding", "Content-Transfer-Encoding: x-gzip\n\nbody\n", false},
        {"uuencode", "Content-Transfer-Encoding: x-uuencode\n\nbegin 644 a\n`\nend\n", false},
        {"encoding with a comment", "Content-Transfer-Encoding: base64 (yes)\n\nYQ==\n", false},
        {"folded and encoded headers",
         "From: \"Long\n Name\" <a@example.org>\nSubject: =?UTF-8?Q?caf=C3=A9?=\n"
         " =?UTF-8?Q?_cr=C3=A8me?=\nTo: =?KOI8-R?B?6dfBzg==?= <ivan@example.ru>, b@x\n"
         "Cc: Team: c@x, d@x;\nBcc: e@x\nReply-To: r@x, s@x\nSender: t@x\n\nbody\n",
         true},
        {"raw 8-bit headers",
         "Subject: caf\xE9 cr\xE8me\nFrom: M\xC3\xBCller <m@x>\nX-Note: \xFF\n\nb\n", true},
        {"every header the mapping reads",
         "Received: from a by b; Tue, 5 Mar 2024 10:00:00 +0000\n"
         "Received: from c by d; Mon, 4 Mar 2024 10:00:00 +0000\n"
         "Date: Mon, 4 Mar 2024 09:13:00 +0100\nMessage-ID: <1@x>\nIn-Reply-To: <0@x>\n"
         "References: <a@x>\n <0@x>\nThread-Index: AcaBBBCCCDDDEEEFFFGGGHHHIIIJJJ==\n"
         "Importance: High\nX-Priority: 5\nSensitivity: Private\n"
         "Disposition-Notification-To: a@x\nStatus: RO\nX-Mozilla-Status: 0001\n"
         "Subject: RE: all\n\nb\n",
         true},
        {"received without a date", "Received: from a by b\nSubject: s\n\nb\n", true},
        {"status without R", "Status: O\nSubject: s\n\nb\n", true},
        {"two of the same plain header", "Message-ID: <1@x>\nMessage-ID: <2@x>\n\nb\n", true},
        {"two subjects", "Subject: first\nSUBJECT: second\n\nb\n", false},
        {"two dates", "Date: Mon, 4 Mar 2024 09:13:00 +0100\nDate: Tue, 5 Mar 2024\n\nb\n", false},
        {"two to fields", "to: lower@x\nTo: upper@x, \"Second\" <second@x>\n\nb\n", true},
        {"two of every address field",
         "From: a@x\nFrom: \"B\" <b@x>\nSender: s@x\nSender: t@x\nReply-To: r@x\nreply-to: q@x\n"
         "Cc: Team: c@x, d@x;\nCc: e@x\nBcc:\nBcc: f@x\nTo:\nTo: ,\n\nb\n",
         true},
        {"two from fields", "From: a@x\nFrom: b@x\n\nb\n", true},
        {"encoded date", "Date: =?UTF-8?Q?Mon=2C_4_Mar_2024?=\n\nb\n", false},
        {"8-bit date", "Date: Mon, 4 Mar 2024 09:13:00 +0100 \xE9\n\nb\n", false},
        {"unparsable date", "Date: someday\nSubject: s\n\nb\n", true},
        {"empty values", "Subject:\nFrom:   \nTo: a@x   \nDate:\t\tMon\n\nb\n", true},
        {"two content types", "Content-Type: text/plain\nContent-Type: text/html\n\n<p>\n", false},
        {"two transfer encodings",
         "Content-Transfer-Encoding: base64\nContent-Transfer-Encoding: 7bit\n\nYQ==\n", false},
        {"ill-formed content type", "Content-Type: text\n\nbody\n", true},
        {"content type with a comment", "Content-Type: text/plain (comment)\n\nbody\n", true},
        {"content type with an encoded word",
         "Content-Type: text/plain; name=\"=?UTF-8?Q?a.txt?=\"\n\nbody\n", true},
        {"rfc 2231 name", "Content-Type: application/pdf; name*=utf-8''%C3%A9.pdf\n\n%PDF\n", true},
        {"rfc 2231 continued filename and a folded name",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b\n"
         "Content-Type: text/plain; name=\"this_is_a\n really_long name\"\n"
         "Content-Disposition: attachment; filename*0=\"a \"; filename*1=\"b.txt\"\n\ny\n--b\n"
         "Content-Disposition: attachment; filename=\"=?ISO-8859-1?Q?r=E9sum=E9?=.doc\"\n\nz\n"
         "--b--\n",
         true},
        {"name with bytes past ASCII",
         "Content-Type: application/octet-stream; name=\"caf\xE9 cr\xC3\xA8me.bin\"\n\nx\n", false},
        {"multipart with a comment",
         "Content-Type: multipart/mixed (comment); boundary=b\n\n--b\n\nx\n--b--\n", false},
        {"boundary with a blank at its end",
         "Content-Type: multipart/mixed; boundary=\"b \"\n\n--b \n\nx\n--b --\n", false},
        {"two parameters of one name", "Content-Type: text/plain; charset=a; charset=b\n\nx\n",
         false},
        {"trailing semicolon", "Content-Type: text/plain; charset=utf-8;\n\nx\n", true},
        {"trailing semicolon after the type", "Content-Type: text/html;\n\t\n\n<p>\n", true},
        {"doubled semicolon", "Content-Type: text/plain;; charset=utf-8\n\nx\n", true},
        {"top part with a name",
         "Content-Type: application/pdf; name=\"a.pdf\"\nContent-Transfer-Encoding: base64\n\n"
         "JVBERg==\n",
         true},
        {"top part as an attachment", "Content-Disposition: attachment; filename=a.txt\n\nx\n",
         true},
        {"disposition with an odd form", "Content-Disposition: attachment; filename\n\nx\n", true},
        {"disposition with a final semicolon", "Content-Disposition: attachment;\n\nx\n", true},
        {"inline image with a content id",
         "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n<img>\n"
         "--r\nContent-Type: image/png; name=logo.png\nContent-Disposition: inline\n"
         "Content-ID: <logo@x>\nContent-Location: http://x/\n logo.png\n"
         "Content-Transfer-Encoding: base64\n\niVBORw==\n--r--\n",
         true},
        {"content id without brackets",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: image/png\n"
         "Content-ID: logo\n\nPNG\n--b--\n",
         true},
        {"alternative with both bodies",
         "Content-Type: multipart/alternative; boundary=\"alt\"\n\npreface\n--alt\n"
         "Content-Type: text/plain; charset=us-ascii\n\nplain\n--alt\n"
         "Content-Type: text/html; charset=utf-8\n\n<p>html</p>\n--alt--\npostface\n",
         true},
        {"nested multiparts",
         "Content-Type: multipart/mixed; boundary=outer\n\n--outer\n"
         "Content-Type: multipart/alternative; boundary=\"alt-x\"\n\n--alt-x\n"
         "Content-Type: text/plain\n\ntext\n--alt-x\n"
         "Content-Type: multipart/related; boundary=rel\n\n--rel\nContent-Type: text/html\n\n<p>\n"
         "--rel\nContent-Type: application/pdf\nContent-Disposition: attachment;\n"
         " filename=\"deep.pdf\"\n\n%PDF\n--rel--\n--alt-x--\n--outer\n"
         "Content-Type: text/plain; name=notes.txt\n\nnotes\n--outer--\n",
         true},
        {"charset of a part that is not text",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
         "Content-Type: application/octet-stream; charset=koi8-r\n\nx\n--b\n"
         "Content-Type: text/plain; charset=iso-8859-2\n\ny\n--b--\n",
         true},
        {"unnamed text and html attachments",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nfirst\n"
         "--b\nContent-Type: text/plain\nContent-Disposition: attachment\n\nsecond\n--b\n"
         "Content-Type: text/html\nContent-Disposition: attachment\n\n<p>\n--b--\n",
         true},
        {"several texts in a sequence",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nno headers\n--b\n"
         "Content-Type: text/html\n\n<p>x</p>\n--b\nContent-Type: text/plain\n\ny\n--b--\n",
         true},
        {"empty part", "Content-Type: multipart/mixed; boundary=b\n\n--b\n\n--b--\n", true},
        {"empty part with headers",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n--b--\n",
         true},
        {"blank lines before a boundary",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n\n\n--b--\n", true},
        {"long names and short names",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n--b\n"
         "Content-Type: application/octet-stream; name=\"a very long report name.data\"\n\n1\n"
         "--b\nContent-Type: application/octet-stream; name=\"a very long report name 2.data\"\n\n"
         "2\n--b\nContent-Disposition: attachment; filename=\"../x/y:z?.txt\"\n\n3\n--b--\n",
         true},
        {"signed",
         "Content-Type: multipart/signed; protocol=\"application/pgp-signature\"; micalg=pgp-sha1;"
         " boundary=s\n\n--s\n\nx\n--s\nContent-Type: application/pgp-signature\n\nsig\n--s--\n",
         true},
        {"encrypted",
         "Content-Type: multipart/encrypted; boundary=e\n\n--e\n"
         "Content-Type: application/pgp-encrypted\n\nVersion: 1\n--e\n"
         "Content-Type: application/octet-stream\n\n-----BEGIN PGP MESSAGE-----\n--e--\n",
         true},
        {"report with a delivery status",
         "Content-Type: multipart/report; report-type=delivery-status; boundary=r\n\n--r\n"
         "Content-Type: text/plain\n\nnot delivered\n--r\n"
         "Content-Type: message/delivery-status\n\nReporting-MTA: dns; x\n\nAction: failed\n"
         "--r\nContent-Type: text/rfc822-headers\n\nSubject: lost\n--r--\n",
         true},
        {"partial message", "Content-Type: message/partial; id=a; number=1\n\nSubject: p\n\nx\n",
         false},
        {"upper-case digest",
         "Content-Type: MULTIPART/DIGEST; boundary=b\n\n--b\n\nSubject: d\n\nx\n--b--\n", false},
        {"pkcs7", "Content-Type: application/pkcs7-mime; name=smime.p7m\n\nMIA=\n", true},
        {"digest", "Content-Type: multipart/digest; boundary=b\n\n--b\n\nSubject: d\n\nx\n--b--\n",
         false},
        {"attached message",
         "Subject: outer\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\nsee below\n--b\n"
         "Content-Type: message/rfc822; name=fwd.eml\nContent-Disposition: attachment\n\n"
         "SUBJECT:  inner  \nFrom: \"In Ner\" <i@x>\nTo: o@x\nX-Folded: a\n\tb\n"
         "Date: Mon, 4 Mar 2024 09:13:00 +0100\nMIME-Version: 1.0\n"
         "Content-Type: text/plain; charset=utf-8\nContent-Description: inner text\n\n"
         "inner body\n--b--\n",
         true},
        {"attached message with parts of its own",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n\n"
         "Subject: inner\nContent-Type: multipart/alternative; boundary=i\n\n--i\n\nplain\n--i\n"
         "Content-Type: text/html\n\n<p>html</p>\n--i--\n--b\nContent-Type: text/plain; "
         "name=after.txt\n\nafter\n--b--\n",
         true},
        {"attached message in an attached message",
         "Content-Type: message/rfc822\n\nSubject: middle\nContent-Type: multipart/mixed; "
         "boundary=m\n\n--m\nContent-Type: message/rfc822\n\nSubject: RE: deep\n\ndeep\n"
         "--m--\n",
         true},
        {"attached message without a subject",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n\n"
         "From: a@x\n\nno subject\n--b--\n",
         true},
        {"attached message in base64",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n"
         "Content-Transfer-Encoding: base64\n\nU3ViamVjdDogaW5uZXINCg0KeA0K\n--b--\n",
         false},
        {"attached message with an mbox line",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n\n"
         "From a@b Mon Jan  1 00:00:00 2024\nSubject: inner\n\nx\n--b--\n",
         false},
        {"attached message without headers",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n\n"
         "\nSubject: inner\n\nx\n--b--\n",
         false},
        {"attached message with two subjects",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n\n"
         "Subject: one\nSubject: two\n\nx\n--b--\n",
         false},
        {"attached message that is a boundary line",
         "Content-Type: multipart/mixed; boundary=\"a=:b\"\n\n--a=:b\n"
         "Content-Type: message/rfc822\n\n--a=:b--\n\n--a=:b--\n",
         false},
        {"part header that is a boundary line",
         "Content-Type: multipart/mixed; boundary=\"a=:b\"\n\n--a=:b\n--a=:b: x\n\ny\n--a=:b--\n",
         false},
        {"attached news and global messages",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/news\n\n"
         "Subject: news\n\nx\n--b\nContent-Type: message/global\n\nSubject: global\n\ny\n"
         "--b\nContent-Type: message/rfc2822\n\nSubject: old\n\nz\n--b--\n",
         true},
        {"multipart without a boundary", "Content-Type: multipart/mixed\n\n--b\n\nx\n", false},
        {"no closing boundary",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n",
         false},
        {"no part at all", "Content-Type: multipart/mixed; boundary=b\n\njust a preface\n", false},
        {"only a closing line", "Content-Type: multipart/mixed; boundary=b\n\n--b--\n", false},
        {"boundary line with trailing blanks",
         "Content-Type: multipart/mixed; boundary=b\n\n--b  \nContent-Type: text/plain\n\nx\n"
         "--b--\n",
         false},
        {"boundary that begins another",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
         "Content-Type: multipart/mixed; boundary=bb\n\n--bb\n\nx\n--bb--\n--b--\n",
         false},
        {"inner part runs into the outer boundary",
         "Content-Type: multipart/mixed; boundary=o\n\n--o\n"
         "Content-Type: multipart/alternative; boundary=i\n\n--i\n\nx\n--o\n"
         "Content-Type: image/gif; name=g.gif\n\nGIF\n--o--\n",
         false},
        {"postface that looks like a part",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b--\n"
         "Content-Type: text/plain; name=in-postface\n\ny\n",
         true},
        {"dashes in the body",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\n-- \nsig\n--c\n--\n--b--\n", true},
        {"part header without an empty line",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n--b--\n",
         false},
        {"too deep",
         "Content-Type: multipart/mixed; boundary=a1\n\n--a1\n"
         "Content-Type: multipart/mixed; boundary=a2\n\n--a2\n"
         "Content-Type: multipart/mixed; boundary=a3\n\n--a3\n"
         "Content-Type: multipart/mixed; boundary=a4\n\n--a4\n"
         "Content-Type: multipart/mixed; boundary=a5\n\n--a5\n"
         "Content-Type: multipart/mixed; boundary=a6\n\n--a6\n"
         "Content-Type: multipart/mixed; boundary=a7\n\n--a7\n"
         "Content-Type: multipart/mixed; boundary=a8\n\n--a8\n"
         "Content-Type: multipart/mixed; boundary=a9\n\n--a9\n\nx\n--a9--\n--a8--\n--a7--\n"
         "--a6--\n--a5--\n--a4--\n--a3--\n--a2--\n--a1--\n",
         false},
        {"mbox separator", "From someone Mon Jan  1 00:00:00 2024\nSubject: s\n\nb\n", true},
        {"two separators", "From a Mon Jan  1 00:00:00 2024\nFrom b Mon Jan 1\nSubject: s\n\nb\n",
         false},
        {"blank before the colon", "Subject : spaced\nFrom: f@x\n\nb\n", false},
        {"line without a colon in the header", "Subject: s\nnot a field\n\nb\n", false},
        {"first line a continuation", " Subject: s\nFrom: f@x\n\nb\n", false},
        {"headers without an empty line", "Subject: s\nFrom: f@x\n", false},
        {"no headers", "\nbody only\n", false},
        {"empty message", "", false},
    };
    // The reference stays valid after the call because the table is static; callers can loop over
    // it without a copy.
    return cases;
}

TEST(QuickImport, GivesTheParsedMessageAtTheEdges) {
    Compared compared;
    for (const EdgeCase& c : EdgeCases()) {
        // The expected way holds for both line ends, so an entry can't be marked quick if it is
        // read quickly in one form alone. No message of the table has a CR LF pair, so WithCrLf
        // does convert each one that has line breaks.
        for (const bool crLf : {false, true}) {
            const std::string label = std::string(c.name) + (crLf ? ", CR LF" : ", LF");
            const bool quick =
                ExpectSameMessage(crLf ? WithCrLf(c.message) : c.message, label, compared);
            // A wrong way is recorded without stopping the loop, so a change to the quick reading
            // shows all the cases it affects in one run.
            EXPECT_EQ(quick, c.quick) << label << ": quick reading taken or not";
        }
    }
    // A zero byte in a header, a lone CR, and line ends mixed within one message.
    for (const std::string& odd :
         {std::string("Subject: a\0b\nFrom: f@x\n\nb\n", 26), std::string("Subject: a\rb\n\nb\n"),
          std::string("Subject: a\r\n b\nFrom: f@x\r\n\r\nb\n"),
          std::string("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\nContent-Type: a/b; "
                      "name=c\r\n\nx\n--b--\r\n")}) {
        // No way is expected for these, just the same Message. The first is built with its length,
        // 26, because a string made from the bare literal would end at the zero byte, after the 10
        // characters of "Subject: a". The bytes are repeated in the label, where Escaped makes the
        // zero byte and the line ends visible.
        ExpectSameMessage(odd, "odd line ends: " + odd, compared);
    }
    std::printf("edge cases: %zu messages, %zu imported quickly\n", compared.messages,
                compared.quick);
}

TEST(QuickImport, GivesTheParsedMessageForMessagesEditedAtRandom) {
    // Messages the quick reading refuses are seeds as well as those it accepts, since an edit can
    // carry a message over the line in either direction.
    std::vector<std::string> seeds;
    for (const EdgeCase& c : EdgeCases()) {
        seeds.push_back(c.message);
        seeds.push_back(WithCrLf(c.message));
    }
    for (int shape = 0; shape < 3; ++shape) {
        // Of the generated shapes, the LF seeds have shape 1 encoded and the other two plain,
        // while the CR LF seeds are plain for all three. Together they add six seeds to the two
        // from each edge case.
        seeds.push_back(testing::GeneratedShape(shape, shape == 1));
        seeds.push_back(WithCrLf(testing::GeneratedShape(shape, false)));
    }
    // The fixed start value makes the generator give the same numbers on each run, so a failure
    // can be repeated. Changing the seed list changes which messages are tried.
    std::mt19937 random(20270104);
    Compared compared;
    testing::ForEachEditedSeed(seeds, 60, random,
                               [&](const std::string& message, const std::string& label) {
                                   // The way taken is not checked for the single message, as
                                   // nobody can say beforehand what an edit does to it. The lambda
                                   // holds `compared` by reference, so the counts add up over all
                                   // the edits and can be tested after the loop.
                                   ExpectSameMessage(message, label, compared);
                               });
    std::printf("edited messages: %zu, %zu imported quickly\n", compared.messages, compared.quick);
    // Keeps the test meaningful: of 8000 edited messages, more than 1000 must still be read
    // quickly. A run without any messages fails too, since 0 is not greater than 0.
    EXPECT_GT(compared.quick, compared.messages / 8) << "the edits leave many messages plain";
}

TEST(QuickImport, GivesTheParsedMessageForCorpusMessagesEditedAtRandom) {
    const std::filesystem::path corpus = testing::CorpusFolder();
    if (corpus.empty()) {
        GTEST_SKIP() << "the shared mail corpus (../shared/corpus) is not here";
    }
    std::mt19937 random(20270105);
    Compared compared;
    for (const auto& [label, raw] : testing::CorpusMessages(corpus)) {
        // Converted before the check below, so that the check, the choice of lines and the edits
        // all work on the same form of the message.
        const std::string bytes = WithCrLf(raw);
        // The filter looks at the message before it is edited. The edited form may well be refused
        // by the quick reading, and is compared all the same.
        if (!ImportsWithoutParse(bytes)) {
            continue;  // edits of what the parser reads anyway prove nothing
        }
        // Worked out once from the unedited message and shared by its three edits.
        const std::vector<std::string> tempting = testing::TemptingLines(bytes);
        for (int edit = 0; edit < 3; ++edit) {
            // Each edit starts from the unedited bytes, so changes don't pile up from one to the
            // next. The number in the label, 0 to 2, tells which edit of the message a failure
            // belongs to.
            ExpectSameMessage(testing::Mutated(bytes, tempting, random),
                              label + " edit " + std::to_string(edit), compared);
        }
    }
    // The counts are printed for the reader and not tested; the demand that enough real mail goes
    // the quick way is made in the test of the unedited corpus.
    std::printf("edited corpus messages: %zu, %zu imported quickly\n", compared.messages,
                compared.quick);
}

}  // namespace
}  // namespace tarnwick::store
