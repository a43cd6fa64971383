// `tarnwick report` through the built program: what it says a mailbox holds, against a mailbox
// written here whose contents are known, and its PST estimate against the PST a conversion
// of the same mailbox writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/cli/CliProcess.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::RunTarnwickIn;
using testing::TempDir;

// 300 bytes: 0..255 then 44 zero bytes, in base64 (RFC 4648) at 76 characters a line.
std::string Base64Attachment() {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    for (int k = 0; k < 256; ++k)
        bytes += static_cast<char>(k);
    bytes += std::string(44, '\0');
    std::string out;
    // 300 is a multiple of three, so bytes[k + 2] stays in range and no '=' padding is needed: 100
    // groups give 400 characters.
    for (std::size_t k = 0; k < bytes.size(); k += 3) {
        // Without the casts, bytes from 0x80 up would turn negative where char is signed and spoil
        // the upper bits of n. Bytes 0, 1, 2 give n = 258, whose 6-bit pieces 0, 0, 4, 2 become
        // "AAEC".
        const std::uint32_t n = (static_cast<unsigned char>(bytes[k]) << 16) |
                                (static_cast<unsigned char>(bytes[k + 1]) << 8) |
                                static_cast<unsigned char>(bytes[k + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += digits[(n >> shift) & 63];
        // A full line is 76 characters plus its line break, so it ends at sizes 76, 153, 230 and
        // so on. Characters come in fours and 76 is a multiple of four, so the test cannot step
        // over a line end.
        if (out.size() % 77 == 76)
            out += "\n";
    }
    // Five full lines take 380 of the 400 characters. The last line holds 20 and needs this break
    // so that the boundary after it starts a line.
    return out + "\n";
}

// Three messages: one dated with a +0100 offset, one with two attachments and a named text part
// that does not count as one, and one that has a Received line but no Date. The expected numbers
// in the first test depend on these exact bytes.
std::string ReportMailbox() {
    // This text makes the second message the largest by a wide margin.
    const std::string big(5000, 'x');
    return "From a@example.com Thu Mar  4 05:06:07 2021\n"
           "From: Ann <ann@example.com>\nSubject: early\n"
           "Date: Thu, 04 Mar 2021 06:06:07 +0100\n\nplain\n\n"
           "From a@example.com Sat Jan  1 09:00:00 2022\n"
           "From: Ann <ann@example.com>\nSubject: with files\n"
           "Date: Sat, 01 Jan 2022 09:00:00 +0000\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
           "--b\nContent-Type: text/plain\n\n" +
           big +
           "\n--b\nContent-Type: application/octet-stream; name=\"data.bin\"\n"
           "Content-Transfer-Encoding: base64\n\n" +
           Base64Attachment() +
           "--b\nContent-Type: text/plain; name=\"notes.txt\"\n\nnot an attachment\n"
           "--b\nContent-Type: image/png\nContent-Disposition: attachment; filename=\"a.png\"\n\n"
           "eleven byte\n--b--\n\n"
           "From a@example.com Sun Jun  1 10:00:00 2021\n"
           "From: Ann <ann@example.com>\nSubject: undated\n"
           "Received: by b; Tue, 01 Jun 2021 10:00:00 +0000\n\nbody\n";
}

TEST(ReportCommand, SaysWhatAMailboxHolds) {
    if (std::getenv("TARNWICK_CLI") == nullptr)
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const std::string mailbox = ReportMailbox();
    const fs::path inbox = dir.Write("Inbox.mbox", mailbox);
    const testing::ProcessRun run = RunTarnwickIn(dir.path(), {"report", "--json", "Inbox.mbox"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const nlohmann::json all = nlohmann::json::parse(run.out);
    // The output is an array even for a single mailbox. The assertion ends the test before all[0]
    // could reach past an empty one.
    ASSERT_EQ(all.size(), 1U) << run.out;
    const nlohmann::json& report = all[0];
    // The command gets the bare file name, yet the report must give the path with its folder.
    EXPECT_EQ(report["path"], inbox.string());
    EXPECT_EQ(report["messages"], 3);
    EXPECT_EQ(report["unreadable"], 0);
    // The Date header says 06:06:07 +0100; ignoring the offset would give a value 3600 higher.
    EXPECT_EQ(report["earliest"], 1614834367);  // 2021-03-04 05:06:07 UTC
    EXPECT_EQ(report["latest"], 1641027600);    // 2022-01-01 09:00:00 UTC
    // The third message's Received date lies between the other two dates, so earliest and latest
    // come out the same whether or not it is used.
    EXPECT_EQ(report["withoutDate"], 1);
    // data.bin and a.png count; notes.txt has a name but no attachment disposition, and does not.
    EXPECT_EQ(report["attachments"], 2);
    // The line break before a boundary belongs to the boundary (RFC 2046 section 5.1.1).
    EXPECT_EQ(report["attachmentBytes"], 300 + 11);
    // This is the message's position, counted from 1, not its size.
    EXPECT_EQ(report["largestMessage"], 2);
    // Each message loses its separator line and at most gains a CR per line.
    const std::uint64_t total = report["totalBytes"];
    // A line has at least its line feed, so one CR more per line can at most double the size. Each
    // separator line is 44 bytes long, which 45 covers with one to spare.
    EXPECT_LT(total, mailbox.size() * 2);
    EXPECT_GT(total, mailbox.size() - 3 * 45);

    // The estimate against the file a conversion writes.
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "work");
    const testing::ProcessRun convert =
        RunTarnwickIn(dir.path(), {"--quiet", "convert", "--temp", (dir / "work").string(), "--to",
                                   "pst", "--dest", "out", "Inbox.mbox"});
    ASSERT_EQ(convert.exitStatus, 0) << convert.err;
    const double written = static_cast<double>(fs::file_size(dir / "out/INBOX.MBOX.PST"));
    const double estimated = report["estimatedPstBytes"];
    // The estimate may be a fifth too low or up to twice the file: for a written file of 1,000,000
    // bytes, 800,000 to 2,000,000 passes.
    EXPECT_GE(estimated, written * 0.8);
    EXPECT_LE(estimated, written * 2.0);

    const testing::ProcessRun text = RunTarnwickIn(dir.path(), {"report", "Inbox.mbox"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    // The strings include the indentation and the line break, so the column layout is checked too.
    // The 311 bytes are 300 from data.bin and 11 from a.png.
    for (const std::string line :
         {"  messages:           3\n",
          "  dates:              2021-03-04 05:06:07 UTC to 2022-01-01 09:00:00 UTC\n",
          "  without Date:       1\n", "  attachments:        2, 311 bytes\n"}) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << " in\n" << text.out;
    }
}

// Repeats the estimate check on 300 messages, with a tighter upper bound than the three-message
// test: 1.3 times the written file instead of 2.0.
TEST(ReportCommand, LargeMailboxEstimateFollowsTheWrittenFile) {
    if (std::getenv("TARNWICK_CLI") == nullptr)
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    std::string mailbox;
    for (int k = 0; k < 300; ++k) {
        mailbox +=
            "From a@example.com Sat Jan  1 09:00:00 2022\nFrom: Ann <ann@example.com>\n"
            "Subject: message " +
            std::to_string(k) + "\nDate: Sat, 01 Jan 2022 09:00:00 +0000\n\n";
        // Bodies run from 40 lines (k = 0, 60, ...) to 99 (k = 59, 119, ...) of 51 bytes each,
        // about 1.06 MB in all. A line repeats one lower-case letter, so none can be taken for a
        // "From " separator.
        for (int line = 0; line < 40 + k % 60; ++line)
            mailbox += std::string(50, static_cast<char>('a' + (k + line) % 26)) + "\n";
        mailbox += "\n";
    }
    dir.Write("Big.mbox", mailbox);
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "work");
    const testing::ProcessRun report = RunTarnwickIn(dir.path(), {"report", "--json", "Big.mbox"});
    ASSERT_EQ(report.exitStatus, 0) << report.err;
    const testing::ProcessRun convert =
        RunTarnwickIn(dir.path(), {"--quiet", "convert", "--temp", (dir / "work").string(), "--to",
                                   "pst", "--dest", "out", "Big.mbox"});
    ASSERT_EQ(convert.exitStatus, 0) << convert.err;
    const double written = static_cast<double>(fs::file_size(dir / "out/BIG.MBOX.PST"));
    const double estimated = nlohmann::json::parse(report.out)[0]["estimatedPstBytes"];
    EXPECT_GE(estimated, written * 0.8);
    EXPECT_LE(estimated, written * 1.3);
}

}  // namespace
}  // namespace tarnwick
