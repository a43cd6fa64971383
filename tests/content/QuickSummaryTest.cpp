// The list row read quickly from a message's bytes against the row of the full MIME parse:
// they must be the same for every message, whether the quick reading was sure of it or left
// it to the parser. Real mail from the shared corpus, the shapes of the generated benchmark
// mailbox, and hand-made messages at the edges of what the quick reading accepts.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "content/MessageFixups.h"
#include "content/MessageSummary.h"
#include "content/QuickSummary.h"
#include "core/MailboxFile.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/support/MailSamples.h"

namespace tarnwick {
namespace {

using testing::CorpusMessages;
using testing::CrLf;
using testing::GeneratedShape;
using testing::Mutated;
using testing::TemptingLines;

// Running totals that ExpectSameRow adds to. The row comparison alone would also pass if the quick
// reading declined everything, since the parser would then stand on both sides; the quick count
// lets a test demand that the quick way was really taken.
struct Compared {
    std::size_t messages = 0;
    std::size_t quick = 0;  // rows the quick reading was sure of
};

// Whether QuickSummary answers for these bytes (prepared as SummarizeMessage prepares them).
bool QuickIsSure(std::string bytes, bool isImm, const MailboxFile* immMailbox) {
    // Only bytes with no CR LF pair at all are normalized; one pair anywhere keeps mixed line ends
    // as they stand. The string is a by-value parameter, so the caller's bytes do not change.
    if (!HasCrLfPair(bytes)) {
        bytes = NormalizeLineEndings(std::move(bytes));
    }
    // The view must be taken after the normalizing step, which can replace the buffer it points
    // into.
    std::string_view text(bytes);
    // Up to two leading line breaks are dropped, but a bare LF only in the second pass, so at most
    // one of those goes. "\r\n\nSubject" loses both breaks, while "\n\nSubject" in a message with
    // a CR LF pair further on passes the first round untouched and loses one LF in the second.
    for (int i = 0; i < 2; ++i) {
        if (text.starts_with("\r\n")) {
            text.remove_prefix(2);
        } else if (i == 1 && text.starts_with('\n')) {
            text.remove_prefix(1);
        }
    }
    return QuickSummary(text, isImm, immMailbox).has_value();
}

// Summarizes the message both ways, compares the rows field by field and adds to the totals. The
// expectations do not end the test, so a bad message reports each field that differs and the
// remaining messages are still compared.
void ExpectSameRow(const std::string& bytes, const std::string& label, Compared& compared,
                   bool isImm = false, const MailboxFile* immMailbox = nullptr) {
    // Each call gets a copy of its own, as preparing may rewrite the string it is given. With a
    // shared one the second call would see bytes already prepared by the first, and the original
    // must stay raw for QuickIsSure below.
    std::string forParse = bytes;
    std::string forList = bytes;
    const MessageRow parsed = SummarizeMessageByParse(forParse, isImm, immMailbox);
    const MessageRow listed = SummarizeMessage(forList, isImm, immMailbox);
    EXPECT_EQ(listed.to, parsed.to) << label;
    EXPECT_EQ(listed.from, parsed.from) << label;
    EXPECT_EQ(listed.subject, parsed.subject) << label;
    EXPECT_EQ(listed.date, parsed.date) << label;
    EXPECT_EQ(listed.hasAttachments, parsed.hasAttachments) << label;
    EXPECT_EQ(forList, forParse) << label << ": the caller's bytes are prepared the same way";
    ++compared.messages;
    // A separate run on the untouched bytes decides the count. QuickIsSure repeats the preparation
    // by itself, so it has to follow any change in how SummarizeMessage prepares its input, or the
    // totals stop matching what the list does.
    compared.quick += QuickIsSure(bytes, isImm, immMailbox) ? 1 : 0;
}

TEST(QuickSummary, GivesTheParsedRowForEveryMessageOfTheCorpus) {
    const std::filesystem::path corpus = testing::CorpusFolder();
    if (corpus.empty()) {
        GTEST_SKIP() << "the shared mail corpus (../shared/corpus) is not here";
    }
    Compared compared;
    Compared realMail;  // mbox/ and eml/: malformed/ holds fuzzing inputs more than mail
    for (const auto& [label, bytes] : CorpusMessages(corpus)) {
        // The label's start picks the tally. Malformed messages get the same row comparison, but
        // the two floors at the end look at real mail alone, so broken input does not pull the
        // share down.
        const bool real = !label.starts_with("malformed");
        ExpectSameRow(bytes, label, real ? realMail : compared);
    }
    std::printf(
        "corpus: %zu messages of mbox/ and eml/, %zu read quickly; %zu of malformed/, "
        "%zu read quickly\n",
        realMail.messages, realMail.quick, compared.messages, compared.quick);
    // The first floor fails the test when the corpus folder is there but holds too little for the
    // share below to mean much. The division rounds down: of 501 messages, more than 250 must be
    // read quickly.
    EXPECT_GT(realMail.messages, 500U);
    EXPECT_GT(realMail.quick, realMail.messages / 2) << "most real mail takes the quick way";
}

// Three shapes, encoded or not, with LF or CR LF, first in the mailbox or later, make 3 * 2 * 2 *
// 2 = 24 messages, and the quick reading must be sure of each one.
TEST(QuickSummary, ReadsEveryShapeOfTheBenchmarkMailboxQuickly) {
    Compared compared;
    for (int shape = 0; shape < 3; ++shape) {
        for (const bool encoded : {false, true}) {
            for (const bool crLf : {false, true}) {
                const std::string plain = GeneratedShape(shape, encoded);
                // A message after the first comes with the line break before its "From ".
                for (const std::string& bytes : {plain, "\n" + plain}) {
                    const std::string message = crLf ? CrLf(bytes) : bytes;
                    const std::string label = "shape " + std::to_string(shape) +
                                              (encoded ? ", encoded" : "") +
                                              (crLf ? ", CR LF" : ", LF");
                    // Comparing the count around each call names the shape that fell back; one
                    // total at the end would only tell how many did.
                    const std::size_t before = compared.quick;
                    ExpectSameRow(message, label, compared);
                    EXPECT_EQ(compared.quick, before + 1) << label << " was left to the parser";
                }
            }
        }
    }
}

// The name is more than a label: GivesTheParsedRowAtTheEdges finds one case by it. As the message
// is a plain C string, a zero byte ends it when it is turned into a std::string.
struct EdgeCase {
    const char* name;
    const char* message;  // LF line ends; written CR LF too
};

// The entries hold no expected rows, because the full parse supplies them. They start with header
// fields and encoded words, go on to multipart structure and attachment names, and end with
// damaged or nearly empty messages. Each entry is also a seed for the random edits further down.
const EdgeCase kEdgeCases[] = {
    {"folded subject and from",
     "From: \"Long\n Name\" <a@example.org>\nSubject: one\n\ttwo\n  three\nTo: b@example.org\n\n"
     "body\n"},
    {"folded encoded words",
     "Subject: =?UTF-8?Q?caf=C3=A9?=\n =?UTF-8?Q?_cr=C3=A8me?=\nFrom: x@example.org\n\nbody\n"},
    {"encoded words in several charsets",
     "From: =?KOI8-R?B?6dfBzg==?= <ivan@example.ru>\n"
     "To: =?ISO-2022-JP?B?GyRCMnFEOxsoQg==?= <kaigi@example.jp>, =?GB2312?B?1tDOxA==?= <c@e.cn>\n"
     "Subject: =?ISO-8859-7?Q?=CA=E1=EB=E7=EC=DD=F1=E1?= =?windows-1252?Q?=80uro?=\n"
     "Date: Thu, 16 May 2024 08:00:00 +0300\n\nbody\n"},
    {"group addresses",
     "To: undisclosed-recipients:;\nFrom: Team: a@example.org, b@example.org;\n"
     "Subject: groups\n\nbody\n"},
    {"missing fields", "Message-ID: <1@x>\n\nonly a body\n"},
    {"first of two fields wins",
     "Subject: first\nSUBJECT: second\nto: lower@x\nTo: upper@x\n\nb\n"},
    {"empty values and trailing blanks", "Subject:\nFrom:   \nTo: a@x   \nDate:\t\tMon\n\nb\n"},
    {"raw 8-bit subject", "Subject: caf\xE9 cr\xE8me\nFrom: M\xC3\xBCller <m@x>\n\nb\n"},
    {"attachment deep in a multipart",
     "Content-Type: multipart/mixed; boundary=outer\n\n--outer\n"
     "Content-Type: multipart/alternative; boundary=\"alt-x\"\n\n--alt-x\n"
     "Content-Type: text/plain\n\ntext\n--alt-x\n"
     "Content-Type: multipart/related; boundary=rel\n\n--rel\nContent-Type: text/html\n\n<p>\n"
     "--rel\nContent-Type: application/pdf\nContent-Disposition: attachment;\n"
     " filename=\"deep.pdf\"\n\n%PDF\n--rel--\n--alt-x--\n--outer--\n"},
    {"inline image with a name",
     "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n<img>\n"
     "--r\nContent-Type: image/png; name=logo.png\nContent-Disposition: inline\n"
     "Content-ID: <logo>\n\niVBO\n--r--\n"},
    {"inline image without a name",
     "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n<img>\n"
     "--r\nContent-Type: image/png\nContent-Disposition: inline\nContent-ID: <logo>\n\niVBO\n"
     "--r--\n"},
    {"name only in the body text",
     "Content-Type: text/plain\n\nmy name is Bob; filename=\"x\"\nContent-Type: a/b; name=c\n"},
    {"name of a multipart itself",
     "Content-Type: multipart/mixed; boundary=b; name=\"outer.txt\"\n\n--b\n"
     "Content-Type: text/plain\n\nx\n--b--\n"},
    {"top part with a name", "Content-Type: application/pdf; name=\"a.pdf\"\n\n%PDF\n"},
    {"filename on the top part", "Content-Disposition: attachment; filename=a.txt\n\nx\n"},
    {"empty quoted name",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain; name=\"\"\n\n"
     "x\n--b--\n"},
    {"blank quoted filename",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
     "Content-Disposition: attachment; filename=\"  \"\n\nx\n--b--\n"},
    {"rfc 2231 names",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
     "Content-Type: text/plain; name*=utf-8''%C3%A9.txt\n\nx\n--b\n"
     "Content-Disposition: attachment; filename*0=\"a\"; filename*1=\"b.txt\"\n\ny\n--b--\n"},
    {"encoded word name",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
     "Content-Type: text/plain; name=\"=?UTF-8?Q?=C3=A9.txt?=\"\n\nx\n--b--\n"},
    {"x-name is not a name",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain; x-name=y\n\n"
     "x\n--b--\n"},
    {"trailing semicolon and comment",
     "Content-Type: multipart/mixed; boundary=b;\n\n--b\n"
     "Content-Type: text/plain (comment); name=a\n\nx\n--b--\n"},
    {"two content types", "Content-Type: text/plain\nContent-Type: image/png; name=a.png\n\nx\n"},
    {"upper-case field names",
     "CONTENT-TYPE: MULTIPART/MIXED; BOUNDARY=B\n\n--B\nCONTENT-TYPE: TEXT/PLAIN; NAME=A\n\nx\n"
     "--B--\n"},
    {"boundary line with trailing blanks",
     "Content-Type: multipart/mixed; boundary=b\n\n--b  \nContent-Type: text/plain; name=a\n\n"
     "x\n--b--\n"},
    {"boundary that begins another",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
     "Content-Type: multipart/mixed; boundary=bb\n\n--bb\nContent-Type: text/plain; name=a\n\n"
     "x\n--bb--\n--b--\n"},
    {"multipart without a boundary",
     "Content-Type: multipart/mixed\n\n--b\nContent-Type: text/plain; name=a\n\nx\n"},
    {"no closing boundary",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n--b\n"
     "Content-Type: text/plain; name=late.txt\n\ny\n"},
    {"inner part runs into the outer boundary",
     "Content-Type: multipart/mixed; boundary=o\n\n--o\n"
     "Content-Type: multipart/alternative; boundary=i\n\n--i\nContent-Type: text/plain\n\nx\n"
     "--o\nContent-Type: image/gif; name=g.gif\n\nGIF\n--o--\n"},
    {"postface and preface",
     "Content-Type: multipart/mixed; boundary=b\n\npreface --b\n--b\nContent-Type: text/plain\n\n"
     "x\n--b--\npostface\n--b\nContent-Type: text/plain; name=after-end\n\ny\n"},
    {"postface that looks like a part",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nx\n--b--\n"
     "Content-Type: text/plain; name=in-postface\n\ny\n"},
    {"nested postface that looks like a part",
     "Content-Type: multipart/mixed; boundary=o\n\n--o\n"
     "Content-Type: multipart/alternative; boundary=i\n\n--i\nContent-Type: text/plain\n\nx\n"
     "--i--\nContent-Type: text/plain; name=in-postface\n\ny\n--o--\n"},
    {"dashes in the body",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n-- \nsig\n"
     "--c\n--\n--b--\n"},
    {"part without headers",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nno headers\n--b\n"
     "Content-Type: text/plain; name=n\n\nx\n--b--\n"},
    {"closing line that reads as a field",
     "Content-Type: multipart/mixed; boundary=\"a=:b\"\n\n--a=:b\n--a=:b--\n\n--a=:b\n"
     "Content-Type: text/plain; name=after-end.txt\n\ny\n"},
    {"part header without an empty line",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain; name=n\n--b--\n"},
    {"attached message",
     "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n\n"
     "Subject: inner\nContent-Type: text/plain; name=inner.txt\n\ninner\n--b--\n"},
    {"digest", "Content-Type: multipart/digest; boundary=b\n\n--b\n\nSubject: d\n\nx\n--b--\n"},
    {"mbox separator and a quoted one",
     "From someone Mon Jan  1 00:00:00 2024\n>From: quoted\nSubject: s\n\nb\n"},
    {"separator followed by a continuation", "From someone\n continued\nSubject: s\n\nb\n"},
    {"headers without an empty line", "Subject: s\nFrom: f@x\nthis is the body\n"},
    {"headers only, no body", "Subject: s\nFrom: f@x\n"},
    {"blank before the colon", "Subject : spaced\nFrom: f@x\n\nb\n"},
    {"line without a colon in the header", "Subject: s\nnot a field\nFrom: f@x\n\nb\n"},
    {"first line a continuation", " Subject: s\nFrom: f@x\n\nb\n"},
    {"zero byte in a value", "Subject: a\0b\nFrom: f@x\n\nb\n"},
    {"empty message", ""},
    {"only a line break", "\n"},
};

// Compares each case in three forms. How many were read quickly is printed but not checked, as a
// case may well belong to the parser and only the row must agree.
TEST(QuickSummary, GivesTheParsedRowAtTheEdges) {
    Compared compared;
    for (const EdgeCase& c : kEdgeCases) {
        // The zero-byte case needs its length from the table entry, not strlen.
        std::string message = c.message;
        // Rebuilt with an explicit length: 13 bytes for the subject line with its zero byte, 10
        // for the From line, 1 for the empty line and 2 for the body make 26. The name must stay
        // the same here and in the table, or the case shrinks to "Subject: a" with no failure to
        // show it.
        if (std::string_view(c.name) == "zero byte in a value") {
            message = std::string("Subject: a\0b\nFrom: f@x\n\nb\n", 26);
        }
        ExpectSameRow(message, std::string(c.name) + ", LF", compared);
        ExpectSameRow(CrLf(message), std::string(c.name) + ", CR LF", compared);
        ExpectSameRow("\n" + message, std::string(c.name) + ", after a line break", compared);
    }
    // Line ends mixed within one message (kept as they are: it has a CR LF pair), and a CR
    // on its own.
    for (const char* mixed :
         {"Subject: a\r\nFrom: f@x\n\nb\r\n", "Subject: a\r\n b\nFrom: f@x\r\n\r\n",
          "Subject: a\rb\r\nFrom: f@x\r\n\r\nb\r\n",
          "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\nContent-Type: a/b; name=c\r\n\n"
          "x\n--b--\r\n"}) {
        // These go in as written, since CrLf would even out the very line ends under test.
        ExpectSameRow(mixed, std::string("mixed line ends: ") + mixed, compared);
    }
    std::printf("edge cases: %zu messages, %zu read quickly\n", compared.messages, compared.quick);
}

TEST(QuickSummary, GivesTheParsedRowForMessagesEditedAtRandom) {
    std::vector<std::string> seeds;
    for (const EdgeCase& c : kEdgeCases) {
        seeds.push_back(c.message);
        seeds.push_back(CrLf(c.message));
    }
    for (int shape = 0; shape < 3; ++shape) {
        seeds.push_back(GeneratedShape(shape, shape == 1));
        seeds.push_back(CrLf(GeneratedShape(shape, false)));
    }
    // A fixed start value gives the same numbers in each run, so a failing edit comes back. The
    // seeds share one generator, so adding a seed can change the edits of those after it.
    std::mt19937 random(20270103);
    Compared compared;
    testing::ForEachEditedSeed(seeds, 100, random,
                               [&](const std::string& message, const std::string& label) {
                                   ExpectSameRow(message, label, compared);
                               });
    std::printf("edited messages: %zu, %zu read quickly\n", compared.messages, compared.quick);
    // Without this floor, edits that damaged nearly every message would send them to the parser,
    // and comparing the parser with itself would still look like a pass.
    EXPECT_GT(compared.quick, compared.messages / 4) << "the edits leave many messages plain";
}

TEST(QuickSummary, GivesTheParsedRowForCorpusMessagesEditedAtRandom) {
    const std::filesystem::path corpus = testing::CorpusFolder();
    if (corpus.empty()) {
        GTEST_SKIP() << "the shared mail corpus (../shared/corpus) is not here";
    }
    std::mt19937 random(20270104);
    Compared compared;
    for (const auto& [label, bytes] : CorpusMessages(corpus)) {
        // The filter looks at the unedited message. An edit may still push it over to the parser;
        // the quick reading then has to notice what changed, and the row must agree either way.
        if (!QuickIsSure(bytes, false, nullptr)) {
            continue;  // edits of what the parser reads anyway prove nothing
        }
        const std::vector<std::string> tempting = TemptingLines(bytes);
        // Each edit starts from the original bytes, not from the edit before, so changes do not
        // pile up.
        for (int edit = 0; edit < 3; ++edit) {
            ExpectSameRow(Mutated(bytes, tempting, random), label + " edit " + std::to_string(edit),
                          compared);
        }
    }
    std::printf("edited corpus messages: %zu, %zu read quickly\n", compared.messages,
                compared.quick);
}

TEST(QuickSummary, ImmMessagesTakeTheMarkFromTheReferences) {
    Compared compared;
    MailboxFile mailbox;
    // The marker and file name stand in the body of a plain text message, so an attachment mark
    // cannot come from the MIME structure. The mailbox goes in by pointer, and the reference added
    // after the first comparison is therefore seen by the second.
    const std::string message = CrLf(
        "MIME-Version: 1.0\nFrom: =?UTF-8?B?w4lsaXNl?= <e@x>\nTo: t@x\nSubject: imm\n"
        "Date: Mon, 4 Mar 2024 09:13:00 +0100\nContent-Type: text/plain\n\n"
        "[%ImFilePath%]a1.txt\n");
    ExpectSameRow(message, "IMM without references", compared, true, &mailbox);
    mailbox.ImmAttachmentRefs.push_back("a1.txt");
    ExpectSameRow(message, "IMM with a reference", compared, true, &mailbox);
    ExpectSameRow(CrLf("MIME-Version: 1.0\nSubject only\n\nx\n"), "IMM with a broken header",
                  compared, true, &mailbox);
    // Two of the three: the well-formed message without and with a reference. The third has a
    // header line without a colon and is expected to go to the parser.
    EXPECT_EQ(compared.quick, 2U);
}

}  // namespace
}  // namespace tarnwick
