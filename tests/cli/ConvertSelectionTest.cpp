// `tarnwick convert` with the options that choose which messages are saved, through the built
// program: what lands in the destination, what the PST readers find in the files written, and
// what the log says about the messages left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "tests/cli/CliProcess.h"
#include "tests/cli/ConvertRun.h"
#include "tests/output/PstReaders.h"
#include "tests/store/MessageFileReaders.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::RunTarnwickIn;
using testing::TempDir;

// One message of a generated mailbox. The tests give the subject and dating lines and leave `body`
// out unless the text itself matters, as it does for copies and for sizes.
struct Mail {
    std::string subject;
    // Mbox() adds one more "\n" straight after this to make the blank line that ends the header.
    // Without the final "\n" here, the last header line would run on into the body with no blank
    // line between.
    std::string header;  // the header lines besides From and Subject, each ending in "\n"
    // Empty stands for "Text of SUBJECT", so a message with no body at all can't be asked for
    // through this field.
    std::string body = "";
};

// Joins the messages into one mbox text. The "From " line and the sender are the same for all of
// them, so two entries with equal subject, header and body come out byte for byte alike, which the
// duplicate tests rely on. Each body is followed by an empty line that separates it from the next
// "From " line and is not part of the message.
std::string Mbox(const std::vector<Mail>& mails) {
    std::string out;
    for (const Mail& mail : mails) {
        out +=
            "From ann@example.com Tue Nov 14 22:13:20 2023\nFrom: Ann <ann@example.com>\n"
            "Subject: " +
            mail.subject + "\n" + mail.header + "\n" +
            (mail.body.empty() ? "Text of " + mail.subject + "\n" : mail.body) + "\n";
    }
    return out;
}

// Messages around the range from 2020-01-01 to 2021-01-01 (UTC), one per way of being dated.
const std::vector<Mail>& RangeEdges() {
    // The order matters: output files are numbered by place, so for the whole year 2020 messages
    // 2, 4 and 6 stay. Number 3 is 01:00 at +0200, which is 23:00 UTC on 31 December 2019 and so
    // before the start. Number 4 has no Date and stays because of its first Received line (June
    // 2020); the second one (December 2019) would put it outside. Number 7 falls exactly on the
    // end, which is excluded.
    static const std::vector<Mail> mails = {
        {"last second before", "Date: Tue, 31 Dec 2019 23:59:59 +0000\n"},
        {"first second", "Date: Wed, 01 Jan 2020 00:00:00 +0000\n"},
        {"new year east of UTC", "Date: Wed, 01 Jan 2020 01:00:00 +0200\n"},
        {"only received",
         "Received: from a by b; Mon, 01 Jun 2020 10:00:00 +0000\n"
         "Received: from c by d; Sat, 28 Dec 2019 10:00:00 +0000\n"},
        {"undated", "X-Mailer: none\n"},
        {"last second", "Date: Thu, 31 Dec 2020 23:59:59 +0000\n"},
        {"end of range", "Date: Fri, 01 Jan 2021 00:00:00 +0000\n"},
    };
    return mails;
}

// Lists the direct entries of `folder`, folders included, so an unexpected attachment folder fails
// a comparison too. They are sorted because directory iteration has no fixed order; the sort is by
// text, which puts "10.eml" before "2.eml". A missing folder throws, and the test fails there.
std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

using Outcome = testing::ConvertOutcome;
using testing::HaveCli;

// Callers start at the options after `convert`; RunConvert puts the command word and the private
// working folder in front. Relative paths in `arguments` are resolved from `dir`.
Outcome Convert(const TempDir& dir, std::vector<std::string> arguments) {
    return testing::RunConvert(dir, std::move(arguments));
}

// Saves the same mailbox once as .eml files and once as a single PST. Both must keep the same
// three messages and print the same line about the four left out.
TEST(ConvertDateRange, KeepsTheMessagesOfTheRangeInEveryKind) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    dir.Write("Mail/Inbox.mbox", Mbox(RangeEdges()));
    const std::vector<std::string> range = {"--after", "2020-01-01", "--before", "2021-01-01"};
    // The counts follow from RangeEdges(): messages 1 and 3 lie before the start, 7 on the end and
    // 5 has no time at all. The singular "1 message" is part of what is checked.
    const std::string leftOut =
        "Left out by the date range (from 2020-01-01 00:00:00 UTC, before 2021-01-01 00:00:00 "
        "UTC): 2 messages dated before its start, 1 message dated at or after its end, 1 "
        "message with neither a Date nor a Received time.";

    fs::create_directories(dir / "eml");
    std::vector<std::string> arguments = {"--to", "eml", "--dest", "eml", "Mail/Inbox.mbox"};
    // The range goes in after the mailbox name while --to and --dest stand before it, so this also
    // covers options given on both sides of a file.
    arguments.insert(arguments.end(), range.begin(), range.end());
    const Outcome eml = Convert(dir, arguments);
    EXPECT_EQ(eml.process.exitStatus, 0) << eml.Printed();
    EXPECT_TRUE(Has(eml.Printed(), leftOut)) << eml.Printed();
    EXPECT_TRUE(Has(eml.Printed(),
                    "Saved 3 message(s) as .eml files in eml/Inbox.mbox/; 4 "
                    "message(s) left out as asked (the log says why)."))
        << eml.Printed();
    // A file keeps the number of its message's place in the mailbox.
    EXPECT_EQ(FileNames(dir / "eml/Inbox.mbox"),
              (std::vector<std::string>{"2.eml", "4.eml", "6.eml"}));
    // The mbox has bare "\n" line ends and the saved file "\r\n". The "From " line and the empty
    // separator line of the mailbox must both be gone, so the file ends right after its one line
    // of body.
    EXPECT_EQ(testing::ReadFileBytes(dir / "eml/Inbox.mbox/2.eml"),
              "From: Ann <ann@example.com>\r\nSubject: first second\r\n"
              "Date: Wed, 01 Jan 2020 00:00:00 +0000\r\n\r\nText of first second\r\n");

    fs::create_directories(dir / "pst");
    arguments = {"--to", "single-pst", "--verify", "--dest", "pst", "Mail/Inbox.mbox"};
    arguments.insert(arguments.end(), range.begin(), range.end());
    const Outcome single = Convert(dir, arguments);
    EXPECT_EQ(single.process.exitStatus, 0) << single.Printed();
    EXPECT_TRUE(Has(single.Printed(), leftOut)) << single.Printed();
    // A PST has no file numbers to compare, so the kept messages are recognised by subject, in
    // mailbox order.
    testing::ExpectReadersSee(dir / "pst/Resultant.pst",
                              {{"Inbox.mbox", {"first second", "only received", "last second"}}},
                              /*checkSenders=*/false);
}

// With no --after nothing can be too early, and the log line must name just the one bound. The
// counts are totals over both mailboxes, not one line for each.
TEST(ConvertDateRange, OneBoundAloneAndAcrossMailboxes) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    dir.Write("Inbox.mbox", Mbox(RangeEdges()));
    dir.Write("Sent.mbox", Mbox({{"sent early", "Date: Mon, 01 Jan 2018 08:00:00 -0800\n"},
                                 {"sent late", "Date: Mon, 01 Jan 2024 08:00:00 -0800\n"}}));
    fs::create_directories(dir / "out");
    // 02:00 at +02:00 is midnight UTC, so the bound equals a plain 2020-01-01 and the log prints
    // it in UTC. Of the inbox, messages 2, 4, 6 and 7 are too late; with "sent late" that makes
    // the 5 in the log line, and the undated message is the 1.
    const Outcome before = Convert(dir, {"--to", "pst", "--dest", "out", "--before",
                                         "2020-01-01T02:00+02:00", "Inbox.mbox", "Sent.mbox"});
    EXPECT_EQ(before.process.exitStatus, 0) << before.Printed();
    EXPECT_TRUE(Has(before.Printed(),
                    "Left out by the date range (before 2020-01-01 00:00:00 UTC): 5 messages "
                    "dated at or after its end, 1 message with neither a Date nor a Received "
                    "time."))
        << before.Printed();
    testing::ExpectReadersSee(dir / "out/INBOX.MBOX.PST",
                              {{"Inbox.mbox", {"last second before", "new year east of UTC"}}},
                              /*checkSenders=*/false);
    testing::ExpectReadersSee(dir / "out/SENT.MBOX.PST", {{"Sent.mbox", {"sent early"}}},
                              /*checkSenders=*/false);
}

// The Subject an outside reader finds in a message file: msgconvert for .msg, unrtf for .rtf;
// for .html only that the file is there.
std::string SubjectRead(const fs::path& file) {
    std::string text;
    if (file.extension() == ".msg") {
        int status = -1;
        text = testing::MsgconvertEml(file, status);
        EXPECT_EQ(status, 0) << file;
    } else if (file.extension() == ".rtf") {
        // The path goes through a shell, so it is quoted. The error stream is dropped to keep
        // unrtf's notices out of the text that is searched.
        const testing::CommandOutput read =
            testing::RunCommand("unrtf --text --nopict " + testing::Quote(file) + " 2>/dev/null");
        EXPECT_EQ(read.status, 0) << file;
        text = read.text;
    } else {
        return fs::is_regular_file(file) ? "(there)" : "";
    }
    // unrtf puts the value on the line after its label.
    std::size_t start = text.find("Subject:");
    if (start == std::string::npos)
        return "";
    // Steps over the 8 characters of "Subject:" and then over spaces and line ends alike, so
    // "Subject: one" on a single line (.msg) and a label with its value on the next line (.rtf)
    // both lead to "one".
    start = text.find_first_not_of(" \t\r\n", start + 8);
    if (start == std::string::npos)
        return "";
    // When no line end follows, the count becomes larger than the text that is left, and substr()
    // stops at the end of the string.
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

// What the date range keeps of a mailbox saved as message files: the file names, and what
// the readers say each file holds.
TEST(ConvertDateRange, KeepsTheMessagesOfTheRangeInTheMessageFileKinds) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    dir.Write("Mail/Inbox.mbox", Mbox(RangeEdges()));
    const std::string leftOut =
        "Left out by the date range (from 2020-01-01 00:00:00 UTC, before 2021-01-01 00:00:00 "
        "UTC): 2 messages dated before its start, 1 message dated at or after its end, 1 "
        "message with neither a Date nor a Received time.";
    for (const std::string kind : {"msg", "rtf", "html"}) {
        fs::create_directories(dir / kind);
        const Outcome run = Convert(dir, {"--to", kind, "--dest", kind, "--after", "2020-01-01",
                                          "--before", "2021-01-01", "Mail/Inbox.mbox"});
        EXPECT_EQ(run.process.exitStatus, 0) << run.Printed();
        EXPECT_TRUE(Has(run.Printed(), leftOut)) << run.Printed();
        EXPECT_TRUE(Has(run.Printed(), "Saved 3 message(s) as ." + kind + " files in " + kind +
                                           "/Inbox.mbox/; 4 message(s) left out as asked (the "
                                           "log says why)."))
            << run.Printed();
        const fs::path folder = dir / kind / "Inbox.mbox";
        // The list is complete, so this also shows that no attachment folder was made beside the
        // message files.
        EXPECT_EQ(FileNames(folder),
                  (std::vector<std::string>{"2." + kind, "4." + kind, "6." + kind}));
        if (kind == "html")
            continue;
        EXPECT_EQ(SubjectRead(folder / ("2." + kind)), "first second");
        EXPECT_EQ(SubjectRead(folder / ("4." + kind)), "only received");
        EXPECT_EQ(SubjectRead(folder / ("6." + kind)), "last second");
    }
}

// A range that every message falls in changes nothing in what is written.
TEST(ConvertDateRange, ARangeHoldingEveryMessageWritesWhatNoRangeWrites) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    std::vector<Mail> dated = RangeEdges();
    // Index 4 in RangeEdges(); it has to move along if that list is reordered. A message without a
    // time is left out however wide the range is, so it would make the two outputs differ. Six
    // messages remain.
    dated.erase(dated.begin() + 4);  // the undated one
    dir.Write("Inbox.mbox", Mbox(dated));
    for (const char* folder : {"plain", "ranged"})
        fs::create_directories(dir / folder);
    const Outcome plain = Convert(dir, {"--to", "eml", "--dest", "plain", "Inbox.mbox"});
    const Outcome ranged = Convert(dir, {"--to", "eml", "--dest", "ranged", "--after", "1999-01-01",
                                         "--before", "2030-01-01", "Inbox.mbox"});
    // Stops here on failure, since the comparisons below read the folders these two runs should
    // have written.
    ASSERT_EQ(plain.process.exitStatus, 0) << plain.Printed();
    ASSERT_EQ(ranged.process.exitStatus, 0) << ranged.Printed();
    EXPECT_FALSE(Has(ranged.Printed(), "Left out")) << ranged.Printed();
    const std::vector<std::string> names = FileNames(dir / "plain/Inbox.mbox");
    // Without this count, two outputs that both lack messages would compare equal and pass.
    EXPECT_EQ(names.size(), dated.size());
    EXPECT_EQ(FileNames(dir / "ranged/Inbox.mbox"), names);
    for (const std::string& name : names) {
        EXPECT_EQ(testing::ReadFileBytes(dir / "ranged/Inbox.mbox" / name),
                  testing::ReadFileBytes(dir / "plain/Inbox.mbox" / name))
            << name;
    }
    // A PST holds its own creation times, so two runs are compared as libpff reads them.
    const Outcome plainPst = Convert(dir, {"--to", "single-pst", "--dest", "plain", "Inbox.mbox"});
    const Outcome rangedPst = Convert(
        dir, {"--to", "single-pst", "--dest", "ranged", "--after", "1999-01-01", "Inbox.mbox"});
    ASSERT_EQ(plainPst.process.exitStatus, 0) << plainPst.Printed();
    ASSERT_EQ(rangedPst.process.exitStatus, 0) << rangedPst.Printed();
    const nlohmann::json read = testing::ReadWithLibpff(dir / "plain/Resultant.pst");
    // Guards the comparison below in the same way: two PSTs that both came out short must not
    // count as a match.
    EXPECT_EQ(testing::LibpffOutline(dir / "plain/Resultant.pst").front().second.size(),
              dated.size());
    EXPECT_EQ(testing::ReadWithLibpff(dir / "ranged/Resultant.pst"), read);
}

// Two mailboxes exported from one account: copies are saved once, in the first mailbox that
// holds them, whichever the kind of output.
TEST(ConvertSkipDuplicates, SavesEachMessageOnceAcrossMailboxes) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const std::string dated = "Date: Tue, 14 Nov 2023 22:13:20 +0000\n";
    // Messages 1, 2 and 3 are saved. Number 4 repeats 1 exactly. Number 5 has another subject and
    // an extra label line, yet it has the Message-ID and body of number 1, which is what decides,
    // so it is a copy as well.
    dir.Write("Inbox.mbox", Mbox({{"first", "Message-ID: <1@example.com>\n" + dated},
                                  {"second", "Message-ID: <2@example.com>\n" + dated},
                                  {"no id", dated},
                                  {"first", "Message-ID: <1@example.com>\n" + dated},
                                  {"first, filed again",
                                   "Message-ID: <1@example.com>\nX-Gmail-Labels: Work\n" + dated,
                                   "Text of first\n"}}));
    // Number 1 is a copy of the inbox's first message under a new subject. Number 2 reuses an ID,
    // but its default body is "Text of second edited", so it stays. Without an ID the bytes
    // decide: number 3 equals the inbox's third message and goes, while number 4 has one more
    // header line and stays. With the inbox's two copies that makes 4 left out and 6 saved.
    dir.Write("Archive.mbox",
              Mbox({{"first again", "Message-ID: <1@example.com>\n" + dated, "Text of first\n"},
                    {"second edited", "Message-ID: <2@example.com>\n" + dated},
                    {"no id", dated},
                    {"no id", "X-Mailer: another\n" + dated},
                    {"third", "Message-ID: <3@example.com>\n" + dated}}));
    const std::string leftOut =
        "Left out as copies of messages saved before in this save (the same Message-ID and body, "
        "or the same bytes where there is no Message-ID): 4 messages.";
    for (const char* folder : {"eml", "pst"})
        fs::create_directories(dir / folder);
    const Outcome eml = Convert(
        dir, {"--to", "eml", "--skip-duplicates", "--dest", "eml", "Inbox.mbox", "Archive.mbox"});
    EXPECT_EQ(eml.process.exitStatus, 0) << eml.Printed();
    EXPECT_TRUE(Has(eml.Printed(), leftOut)) << eml.Printed();
    EXPECT_EQ(FileNames(dir / "eml/Inbox.mbox"),
              (std::vector<std::string>{"1.eml", "2.eml", "3.eml"}));
    EXPECT_EQ(FileNames(dir / "eml/Archive.mbox"),
              (std::vector<std::string>{"2.eml", "4.eml", "5.eml"}));

    const Outcome single = Convert(dir, {"--to", "single-pst", "--skip-duplicates", "--verify",
                                         "--dest", "pst", "Inbox.mbox", "Archive.mbox"});
    EXPECT_EQ(single.process.exitStatus, 0) << single.Printed();
    EXPECT_TRUE(Has(single.Printed(), leftOut)) << single.Printed();
    EXPECT_TRUE(Has(single.Printed(), "Saved 6 message(s) into 1 PST file(s)")) << single.Printed();
    // The inbox was named first on the command line, so the shared messages are in its folder and
    // missing from the archive's, although the archive stands first in this list.
    testing::ExpectReadersSee(dir / "pst/Resultant.pst",
                              {{"Archive.mbox", {"second edited", "no id", "third"}},
                               {"Inbox.mbox", {"first", "second", "no id"}}});

    // Without the option every copy is saved.
    const Outcome all =
        Convert(dir, {"--to", "pst", "--dest", "pst", "Inbox.mbox", "Archive.mbox"});
    EXPECT_EQ(all.process.exitStatus, 0) << all.Printed();
    EXPECT_FALSE(Has(all.Printed(), "Left out")) << all.Printed();
    // All five messages of each mailbox are back, copies included. These PSTs are named after
    // their mailboxes, so they sit beside Resultant.pst from the run before without replacing it.
    EXPECT_EQ(testing::LibpffOutline(dir / "pst/INBOX.MBOX.PST").front().second.size(), 5U);
    EXPECT_EQ(testing::LibpffOutline(dir / "pst/ARCHIVE.MBOX.PST").front().second.size(), 5U);

    for (const std::string kind : {"msg", "rtf", "html"}) {
        fs::create_directories(dir / kind);
        const Outcome run = Convert(
            dir, {"--to", kind, "--skip-duplicates", "--dest", kind, "Inbox.mbox", "Archive.mbox"});
        EXPECT_EQ(run.process.exitStatus, 0) << run.Printed();
        EXPECT_TRUE(Has(run.Printed(), leftOut)) << run.Printed();
        EXPECT_TRUE(Has(run.Printed(), "Saved 6 message(s) as ." + kind)) << run.Printed();
        // Turns {"1", "2"} into {"1.msg", "2.msg"} for the kind at hand. The list is taken by
        // value, so it can be changed in place and returned.
        const auto named = [&](std::vector<std::string> numbers) {
            for (std::string& number : numbers)
                number += "." + kind;
            return numbers;
        };
        // RTF and HTML put an empty attachment folder nowhere: these messages have none.
        EXPECT_EQ(FileNames(dir / kind / "Inbox.mbox"), named({"1", "2", "3"}));
        EXPECT_EQ(FileNames(dir / kind / "Archive.mbox"), named({"2", "4", "5"}));
        if (kind == "html")
            continue;
        EXPECT_EQ(SubjectRead(dir / kind / "Archive.mbox" / ("2." + kind)), "second edited");
        EXPECT_EQ(SubjectRead(dir / kind / "Archive.mbox" / ("4." + kind)), "no id");
        EXPECT_EQ(SubjectRead(dir / kind / "Archive.mbox" / ("5." + kind)), "third");
    }
}

// A copy is left out only when the first copy was saved: when the first cannot be written,
// the next copy is.
TEST(ConvertSkipDuplicates, ACopyStandsInForAFirstThatCouldNotBeWritten) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const std::string header =
        "Message-ID: <1@example.com>\nDate: Tue, 14 Nov 2023 22:13:20 +0000\n";
    // Three identical messages: the first fails, the second must be saved in its place, and the
    // third is then a copy of the second. That is why one message is reported as left out and not
    // two.
    const fs::path inbox =
        dir.Write("Inbox.mbox", Mbox({{"one", header}, {"one", header}, {"one", header}}));
    // With --hierarchy the output folder is used as it stands; a folder where 1.eml belongs
    // makes the first message fail.
    const fs::path folder = dir / "out" / inbox.relative_path();
    // relative_path() above drops the leading "/". Joining an absolute path with `/` would throw
    // away the part before it and point at the mailbox itself instead of a folder below `out`.
    fs::create_directories(folder / "1.eml");
    const Outcome run = Convert(
        dir, {"--to", "eml", "--hierarchy", "--skip-duplicates", "--dest", "out", inbox.string()});
    // The message that could not be written still makes the run end with status 1, even though a
    // copy of it was saved.
    EXPECT_EQ(run.process.exitStatus, 1) << run.Printed();
    EXPECT_TRUE(fs::is_regular_file(folder / "2.eml")) << run.Printed();
    EXPECT_FALSE(fs::exists(folder / "3.eml")) << run.Printed();
    // The full stop is part of the text looked for, so "1 messages" or a larger count would not
    // match.
    EXPECT_TRUE(Has(run.Printed(), "Message-ID): 1 message.")) << run.Printed();

    // The same for a message file.
    fs::create_directories(dir / "msg" / inbox.relative_path() / "1.msg");
    const Outcome msg = Convert(
        dir, {"--to", "msg", "--hierarchy", "--skip-duplicates", "--dest", "msg", inbox.string()});
    EXPECT_EQ(msg.process.exitStatus, 1) << msg.Printed();
    EXPECT_TRUE(fs::is_regular_file(dir / "msg" / inbox.relative_path() / "2.msg"))
        << msg.Printed();
    EXPECT_FALSE(fs::exists(dir / "msg" / inbox.relative_path() / "3.msg")) << msg.Printed();
    EXPECT_TRUE(Has(msg.Printed(), "Message-ID): 1 message.")) << msg.Printed();
}

// A text body of about `bytes` that differs from message to message, so that no store could
// make it smaller than it is.
std::string Filler(std::size_t seed, std::size_t bytes) {
    std::string out;
    // Each seed starts its own sequence, and the same seed gives the same text on every run, so
    // sizes and the places where a PST is split don't vary by chance.
    std::uint64_t x = seed * 2654435761U + 1;
    // Whole lines of 61 bytes are added until the size is reached, so the result can be up to 60
    // bytes longer than asked: 8192 gives 135 lines, or 8235 bytes.
    while (out.size() < bytes) {
        for (int k = 0; k < 60; ++k) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            // Takes the top five bits, since the low bits of such a generator repeat after a short
            // while. That gives 0 to 31, and the remainder by 26 maps it to a letter. With
            // lower-case letters alone, no line can begin with "From " and be taken for the start
            // of a new message.
            out += static_cast<char>('a' + (x >> 59) % 26);
        }
        out += "\n";
    }
    return out;
}

struct Part {
    fs::path path;
    std::vector<std::string> subjects;
};

// Every part of a split PST passes the check and reads the same in every reader; the parts
// hold `folder` and nothing else, and stay within `limit` unless they hold one message.
std::vector<std::string> ReadParts(const std::vector<fs::path>& parts, const std::string& folder,
                                   std::uint64_t limit) {
    std::vector<std::string> subjects;
    for (const fs::path& part : parts) {
        const testing::Outline outline = testing::LibpffOutline(part);
        EXPECT_EQ(outline.size(), 1U) << part;
        // The checks above don't stop the function, so a part with no folder or several is skipped
        // here before front() is used. Its subjects are then missing from the result, which the
        // caller compares too.
        if (outline.size() != 1)
            continue;
        EXPECT_EQ(outline.front().first, folder) << part;
        EXPECT_FALSE(outline.front().second.empty()) << part;
        if (outline.front().second.size() > 1) {
            EXPECT_LE(fs::file_size(part), limit) << part;
        }
        // The expected outline is the one libpff has just read from the same part, so this checks
        // that the readers agree; whether the content is right is left to the caller's comparison
        // of subjects.
        testing::ExpectReadersSee(part, outline);
        subjects.insert(subjects.end(), outline.front().second.begin(),
                        outline.front().second.end());
    }
    return subjects;
}

// Splits one mailbox of 90 messages, each with about 8 KB of text except number 30, whose 1200 KB
// exceed the 1 MB limit by themselves.
TEST(ConvertSplitSize, PartsAreCompletePstsThatAddUpToTheMailbox) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const std::string dated = "Date: Tue, 14 Nov 2023 22:13:20 +0000\n";
    std::vector<Mail> mails;
    std::vector<std::string> subjects;
    for (std::size_t k = 1; k <= 90; ++k) {
        subjects.push_back("message " + std::to_string(k));
        // One message larger than a part gets a part of its own.
        mails.push_back({subjects.back(), dated, Filler(k, k == 30 ? 1200 * 1024 : 8 * 1024)});
    }
    dir.Write("Mail/Inbox.mbox", Mbox(mails));
    fs::create_directories(dir / "single");
    const std::uint64_t limit = 1024 * 1024;
    const Outcome single = Convert(dir, {"--to", "single-pst", "--verify", "--split-size", "1M",
                                         "--dest", "single", "Mail/Inbox.mbox"});
    ASSERT_EQ(single.process.exitStatus, 0) << single.Printed();
    const std::vector<std::string> names = FileNames(dir / "single");
    // In mailbox order, with message 30 alone, three parts would be the least: those before it,
    // itself and those after. A fourth shows that the small messages were split by size as well.
    ASSERT_GE(names.size(), 4U) << single.Printed();
    // The paths are built by number because the sorted names can't give the order: "Resultant
    // (10).pst" comes before "Resultant (2).pst". As many paths are made as there are files, and
    // each must exist, so the folder can hold nothing else.
    std::vector<fs::path> parts = {dir / "single/Resultant.pst"};
    for (std::size_t k = 2; k <= names.size(); ++k)
        parts.push_back(dir / ("single/Resultant (" + std::to_string(k) + ").pst"));
    for (const fs::path& part : parts) {
        EXPECT_TRUE(fs::exists(part)) << part;
        EXPECT_TRUE(Has(single.Printed(), part.filename().string() + ": no problems found"))
            << part;
    }
    // Equality with the full list in order means that no message was lost, repeated or moved where
    // one part ends and the next begins.
    EXPECT_EQ(ReadParts(parts, "Inbox.mbox", limit), subjects);
    EXPECT_TRUE(Has(single.Printed(),
                    "Saved 90 message(s) into " + std::to_string(names.size()) + " PST file(s)"))
        << single.Printed();
    // The large message stands alone.
    bool alone = false;
    for (const fs::path& part : parts)
        alone = alone || testing::LibpffOutline(part).front().second ==
                             std::vector<std::string>{"message 30"};
    EXPECT_TRUE(alone);
}

// One mailbox is large enough to be split and the other is not; the small one must keep its plain
// name and get no second part. The size is written "1m" here, so the lower-case unit is covered
// too.
TEST(ConvertSplitSize, SeparatePstsSplitEachOnItsOwn) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const std::string dated = "Date: Tue, 14 Nov 2023 22:13:20 +0000\n";
    std::vector<Mail> inbox;
    std::vector<std::string> subjects;
    for (std::size_t k = 1; k <= 80; ++k) {
        subjects.push_back("in " + std::to_string(k));
        inbox.push_back({subjects.back(), dated, Filler(k, 8 * 1024)});
    }
    dir.Write("Mail/Inbox.mbox", Mbox(inbox));
    dir.Write("Mail/Sent.mbox", Mbox({{"sent", dated}}));
    fs::create_directories(dir / "out");
    const Outcome run = Convert(dir, {"--to", "pst", "--hierarchy", "--split-size", "1m", "--dest",
                                      "out", "Mail/Inbox.mbox", "Mail/Sent.mbox"});
    ASSERT_EQ(run.process.exitStatus, 0) << run.Printed();
    // With --hierarchy the folders inside the PST repeat the mailbox's absolute path without its
    // root: a mailbox in /tmp/x/Mail gives "tmp/x/Mail/" and then the file name. The PST files
    // themselves still lie directly in `out`.
    std::string chain;
    for (const auto& component : (dir / "Mail").relative_path())
        chain += component.string() + "/";
    std::vector<fs::path> parts = {dir / "out/INBOX.MBOX.PST"};
    // Counts up to the first number that has no file. A gap in the numbering would end the loop
    // early, and the file count at the end of the test would then be too high.
    for (unsigned k = 2; fs::exists(dir / ("out/INBOX.MBOX (" + std::to_string(k) + ").PST")); ++k)
        parts.push_back(dir / ("out/INBOX.MBOX (" + std::to_string(k) + ").PST"));
    EXPECT_GE(parts.size(), 2U);
    EXPECT_EQ(ReadParts(parts, chain + "Inbox.mbox", 1024 * 1024), subjects);
    EXPECT_FALSE(fs::exists(dir / "out/SENT.MBOX (2).PST"));
    testing::ExpectReadersSee(dir / "out/SENT.MBOX.PST", {{chain + "Sent.mbox", {"sent"}}});
    // The inbox's parts and the one PST for Sent.mbox, with nothing else left in the destination.
    EXPECT_EQ(FileNames(dir / "out").size(), parts.size() + 1);
}

}  // namespace
}  // namespace tarnwick
