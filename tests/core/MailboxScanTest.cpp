/*
 * Checks how a mailbox file is split into messages and how those messages are read back later.
 * Each test writes a file, opens it, scans it as MBOX or IMM and compares the offset table, in
 * which message k runs from entry k up to entry k + 1 and a completed scan ends with the file
 * size. The reading tests then change, shrink or replace the file, or the table itself, between
 * the scan and ReadMessageBytes, which must return an error when it can no longer find the
 * message. Others check progress reports, stopping, the amount read, the number of open
 * descriptors and offsets beyond 4 GiB.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MailboxFile.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::RecordingHost;
using testing::TempDir;
using Table = MessageOffsetTable;

struct ScanCase {
    const char* name;
    std::string bytes;
    Table expected;
};

// Opens and scans `file` with the given block size and returns a copy of the table, as the mailbox
// is local. Without a host the scan has nobody to report to.
Table Scan(const std::filesystem::path& file, bool imm, std::size_t blockSize,
           HostPort* host = nullptr) {
    MailboxFile mailbox(host);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(mailbox.Open(file));
    mailbox.SetScanBlockSizeForTesting(blockSize);
    imm ? mailbox.ScanImm() : mailbox.ScanMbox();
    return mailbox.offsets;
}

// Every case runs with tiny blocks too, so that each pattern also lies across a block boundary.
constexpr std::size_t kBlockSizes[] = {1, 2, 3, 7, 1 << 20};

TEST(ScanMbox, SplitsAtLineBreaksFollowedByFrom) {
    // An entry is the offset of the line break before "From ", so a message begins with that
    // break. In "From a\nbody\nFrom b\nx\n" the break after "body" is at 11 and the size is 21,
    // which gives {0, 11, 21}. A file that begins with the break gets 0 twice, so its message 0 is
    // empty. In "a\r\nFrom x" the CR is followed by LF and not by "From ", so only the LF at 2
    // counts. The last case passes its length of 15 because it contains zero bytes.
    const std::vector<ScanCase> cases = {
        {"empty file", "", {0}},
        {"no separator", "just text\n", {0, 10}},
        {"leading From line has no entry of its own", "From a\nbody\nFrom b\nx\n", {0, 11, 21}},
        {"file begins with LF From", "\nFrom a\nx", {0, 0, 9}},
        {"CR LF: the entry is the LF", "From a\r\nx\r\nFrom b\r\n", {0, 10, 19}},
        {"bare CR splits", "a\rFrom b", {0, 1, 8}},
        {"too close to the end", "a\nFrom", {0, 6}},
        {"just fits at the end", "a\nFrom ", {0, 1, 7}},
        {"lower case from", "a\nfrom x\n", {0, 9}},
        {"quoted >From", "a\n>From x\n", {0, 10}},
        {"From without space", "a\nFromx\n", {0, 8}},
        {"CR then LF then From counts once", "a\r\nFrom x", {0, 2, 9}},
        {"NUL bytes and garbage", std::string("\0\xff\n\0From \nFrom ", 15), {0, 9, 15}},
    };
    TempDir dir;
    for (const ScanCase& c : cases) {
        const auto file = dir.Write("case.mbox", c.bytes);
        for (std::size_t block : kBlockSizes) {
            EXPECT_EQ(Scan(file, false, block), c.expected) << c.name << ", block " << block;
        }
    }
}

// Returns where the given occurrence of `needle` starts, counting from 1. The text must contain it
// that often, since a failed search makes the next one begin at 0 again.
std::uint64_t PositionOf(const std::string& text, const std::string& needle, int occurrence = 1) {
    std::size_t at = std::string::npos;
    for (int k = 0; k < occurrence; ++k) {
        at = text.find(needle, at == std::string::npos ? 0 : at + 1);
    }
    return at;
}

TEST(ScanImm, FindsWhereEachHeaderBlockStarts) {
    const std::string single = "To: a\nMIME-Version: 1.0\n\nbody\n";
    // The first match belongs to message 0, which starts at 0 although "x" comes before its
    // MIME-Version line. The second has "To: b" below it, so message 1 starts at the LF right
    // before that line.
    const std::string afterLine =
        "x\nMIME-Version: 1.0\nTo: a\n\nbody\n\nMIME-Version: 1.0\nX: 1\nTo: b\n\nbody\n";
    // No address or subject follows the second match, so the scan walks back over the CR LF lines.
    // It finds all three fields, and the message starts at the "T" of "To: a", not at a line
    // break.
    const std::string crlfBefore =
        "x\r\nMIME-Version: 1.0\r\n\r\nbody\r\n"
        "To: a\r\nFrom: b\r\nSubject: c\r\nMIME-Version: 1.0\r\n\r\nbody2\r\n";
    // The same fields stand above the second match, but with bare LF ends. The message starts at
    // the LF before MIME-Version, which leaves those three lines at the end of message 0.
    const std::string lfBefore =
        "x\nMIME-Version: 1.0\n\nbody\nTo: a\nFrom: b\nSubject: c\nMIME-Version: 1.0\n\nb\n";
    // Counting back from the second MIME-Version line, the break after "Subject: c" is the first,
    // the one after "9" the second, and the one after "1" the tenth.
    const std::string onlySubjectBefore =
        "x\r\nMIME-Version: 1.0\r\n\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n"
        "Subject: c\r\nMIME-Version: 1.0\r\n";
    // The match at offset 0 has no LF before it but must still count as that of message 0.
    // Otherwise the next match would be taken for message 0's and one entry would be lost.
    const std::string startsWithMime =
        "MIME-Version: 1.0\nTo: a\n\n1\nMIME-Version: 1.0\nTo: b\n\n2\nMIME-Version: 1.0\nTo: c\n";
    const std::string wrongCase = "x\nMIME-Version: 1.0\n\nmime-version: 1.0\nMIME-version: 1.0\n";
    const std::vector<ScanCase> cases = {
        {"single MIME-Version line", single, {0, single.size()}},
        {"To: among the lines after it",
         afterLine,
         {0, PositionOf(afterLine, "\nMIME", 2), afterLine.size()}},
        {"To, From and Subject in the CR LF lines before it",
         crlfBefore,
         {0, PositionOf(crlfBefore, "To: a"), crlfBefore.size()}},
        {"bare LF lines are not walked",
         lfBefore,
         {0, PositionOf(lfBefore, "\nMIME", 2), lfBefore.size()}},
        // Not all three are found, so the message starts at the tenth break walked over: the
        // CR that ends line "1".
        {"walk stops after ten breaks",
         onlySubjectBefore,
         {0, PositionOf(onlySubjectBefore, "1\r\n2") + 1, onlySubjectBefore.size()}},
        {"case matters", wrongCase, {0, wrongCase.size()}},
        {"file begins with its first message's MIME-Version line",
         startsWithMime,
         {0, PositionOf(startsWithMime, "\nMIME"), PositionOf(startsWithMime, "\nMIME", 2),
          startsWithMime.size()}},
        {"empty file", "", {0}},
    };
    TempDir dir;
    for (const ScanCase& c : cases) {
        const auto file = dir.Write("case.imm", c.bytes);
        for (std::size_t block : kBlockSizes) {
            EXPECT_EQ(Scan(file, true, block), c.expected) << c.name << ", block " << block;
        }
    }
}

TEST(ScanImm, HeaderWalkStopsAtThePreviousMessage) {
    // Message 1 starts at the LF before its MIME-Version line (To: follows it). Message 2 has
    // no header after its MIME-Version line, so the walk goes back; once past message 1's
    // start it would reach the "To: a" of message 0 and put message 2 before message 1.
    const std::string bytes =
        "MIME-Version: 1.0\r\nTo: a\r\n\r\nA\r\n"
        "MIME-Version: 1.0\r\nTo: b\r\n\r\nB\r\n"
        "MIME-Version: 1.0\r\n\r\nC\r\n";
    // Message 2 starts at "To: b", within the text after message 1's MIME-Version line. That is
    // still later than the start of message 1, so the table keeps rising and message 1 keeps just
    // its MIME-Version line.
    const Table expected = {0, PositionOf(bytes, "\nMIME"), PositionOf(bytes, "To: b"),
                            bytes.size()};
    TempDir dir;
    const auto file = dir.Write("walk.imm", bytes);
    for (std::size_t block : kBlockSizes) {
        EXPECT_EQ(Scan(file, true, block), expected) << "block " << block;
    }
}

TEST(ScanImm, LfOnlyFileIsReadAFewTimesAtMost) {
    // The usual header order (MIME-Version last) with bare LF line ends: no header line follows
    // the MIME-Version line, so every match walks back, and must stop at the message before.
    const std::string body(40, 'b');
    std::string bytes = "first\n";
    Table expected = {0};
    for (int k = 0; k < 1000; ++k) {
        // The line is left without its LF so that bytes.size() is the offset of the LF before
        // MIME-Version, which is where the message is expected to start.
        bytes += "Subject: s\nTo: t\nFrom: f";
        expected.push_back(bytes.size());
        bytes += "\nMIME-Version: 1.0\n\n";
        for (int line = 0; line < 20; ++line) {
            bytes += body + "\n";
        }
    }
    expected.push_back(bytes.size());
    // The first match belongs to message 0.
    expected.erase(expected.begin() + 1);
    TempDir dir;
    MailboxFile mailbox;
    ASSERT_TRUE(mailbox.Open(dir.Write("lf.imm", bytes)));
    mailbox.ScanImm();
    EXPECT_EQ(mailbox.offsets, expected);
    // Each match reads a window or two around itself; a walk to the file's start for every
    // match would read about 500 times the file.
    EXPECT_LE(mailbox.BytesRead(), 16 * bytes.size());
}

// The positions a report at every multiple of 100 bytes would show, with repeats left out.
std::vector<int> ExpectedProgress(std::uint64_t size) {
    // Zero is left out because `last` starts at 0. With size 101 the steps are i = 0 and i = 100,
    // which give 0 and 990, so the result is {990, 1000}. Inside the loop i stays below `size`, so
    // the value stays below 1000 and the closing 1000 is no repeat.
    std::vector<int> values = {};
    std::uint64_t last = 0;
    for (std::uint64_t i = 0; i < size; i += 100) {
        const std::uint64_t value = i * 1000 / size;
        if (value != last) {
            values.push_back(static_cast<int>(value));
            last = value;
        }
    }
    values.push_back(1000);
    return values;
}

TEST(ScanMbox, ReportsEveryDistinctPermilleOnceInOrder) {
    TempDir dir;
    // Sizes 1, 99 and 100 have only the step at 0 and expect just the closing 1000, while 101 is
    // the first with a second step. At 3333333 a step is less than one permille, so many repeats
    // must be dropped.
    for (std::uint64_t size : {1ULL, 99ULL, 100ULL, 101ULL, 12345ULL, 1000000ULL, 3333333ULL}) {
        const auto file = dir.Write("p.mbox", std::string(size, 'x'));
        ConverterState state;
        RecordingHost host(state);
        Scan(file, false, 4096, &host);
        EXPECT_EQ(host.progressPositions, ExpectedProgress(size)) << "size " << size;
        // Asserted first because the lines below index `sent`. The range, with its maximum of
        // 1000, must be sent before any position.
        ASSERT_GE(host.sent.size(), 2u);
        EXPECT_EQ(host.sent[0].message, WindowMessage::UM_PROGRESS_RANGE);
        EXPECT_EQ(host.sent[0].lParam, 1000);
    }
}

TEST(ScanMbox, StopKeepsWhatWasFoundAndResetsTheFlag) {
    std::string bytes;
    for (int k = 0; k < 200; ++k) {
        bytes += "From x\nline\n";  // 12 bytes per message
    }
    TempDir dir;
    const auto file = dir.Write("stop.mbox", bytes);
    ConverterState state;
    RecordingHost host(state);
    MailboxFile mailbox(&host);
    ASSERT_TRUE(mailbox.Open(file));
    host.onSend = [&](const testing::SentMessage& m) {
        // Positions 0 and 1000 are left out so that the flag is cleared only in the middle of the
        // scan. Clearing it at the closing 1000 could undo the reset that is checked below.
        if (m.message == WindowMessage::UM_PROGRESS_POS && m.wParam > 0 && m.wParam < 1000) {
            mailbox.ContinueFlag = 0;
        }
    };
    mailbox.ScanMbox();
    // The scan sets the flag back to 1 itself, so an earlier stop does not carry over into the
    // next job.
    EXPECT_EQ(mailbox.ContinueFlag.load(), 1);
    ASSERT_FALSE(mailbox.offsets.empty());
    EXPECT_LT(mailbox.offsets.back(), bytes.size()) << "a stopped scan has no end entry";
    EXPECT_LT(mailbox.MessageCount(), 199u);
    // Even a stopped scan ends its progress at 1000.
    EXPECT_EQ(host.progressPositions.back(), 1000);
}

TEST(ReadMessageBytes, ReadsEachMessageAndRefusesWhatTheFileCannotHold) {
    TempDir dir;
    // The LF before "From b" is at offset 8 and the file has 18 bytes, so message 0 is bytes 0 to
    // 7 and message 1 is bytes 8 to 17.
    const auto file = dir.Write("r.mbox", "From a\nx\nFrom b\ny\n");
    MailboxFile mailbox;
    ASSERT_TRUE(mailbox.Open(file));
    mailbox.ScanMbox();
    ASSERT_EQ(mailbox.MessageCount(), 2u);
    EXPECT_EQ(*mailbox.ReadMessageBytes(0), "From a\nx");
    EXPECT_EQ(*mailbox.ReadMessageBytes(1), "\nFrom b\ny\n");
    // Index 2 equals the message count and has no end entry, so it must be refused.
    EXPECT_FALSE(mailbox.ReadMessageBytes(2));

    ::truncate(file.c_str(), 10);  // the mailbox shrank after its scan
    // Message 1 needs the bytes up to 18, and the error must name the size the file has now, not
    // the one it had at the scan.
    const auto shrunk = mailbox.ReadMessageBytes(1);
    ASSERT_FALSE(shrunk);
    EXPECT_NE(shrunk.error().find("now has only 10 bytes"), std::string::npos);

    // The table is overwritten by hand: message 0 would run from 5 back to 2, and message 1 from 2
    // to far beyond the end of the file. Both must come back as errors.
    mailbox.offsets = {5, 2, 1ULL << 62};  // backwards, then absurdly far
    EXPECT_NE(mailbox.ReadMessageBytes(0).error().find("ends before it starts"), std::string::npos);
    EXPECT_FALSE(mailbox.ReadMessageBytes(1));
}

// Rewrites `file` in place, keeping its size, as an editor or a mail program compacting the
// mailbox would while a job runs.
void RewriteInPlace(const std::filesystem::path& file, const std::string& bytes) {
    // Opened without O_TRUNC, so it stays the same file with the same size and only its content
    // differs. `bytes` must therefore be as long as the file.
    const int descriptor = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::pwrite(descriptor, bytes.data(), bytes.size(), 0),
              static_cast<ssize_t>(bytes.size()));
    ::close(descriptor);
}

TEST(ReadMessageBytes, RefusesAMessageThatNoLongerBeginsWhereTheScanFoundIt) {
    // In the first case the scan finds starts at 0, 9 and 18. After the rewrite the second
    // separator is at 8, so message 1 is refused at 9, while the third is still at 18 and message
    // 2 can be read. Message 0 stays readable although its body changed, because it still begins
    // where it did. The last case guards against refusing an unchanged IMM message that starts at
    // a header field and not at a line break.
    const struct {
        const char* name;
        const char* fileName;
        std::string before;
        std::string after;  // same size
        std::vector<bool> readable;
    } cases[] = {
        {"MBOX with its messages moved",
         "m.mbox",
         "From a\nxx\nFrom b\ny\nFrom c\nz\n",
         "From a\nx\nFrom b\nyy\nFrom c\nz\n",
         {true, false, true}},
        {"MBOX unchanged",
         "m.mbox",
         "From a\nx\nFrom b\ny\n",
         "From a\nx\nFrom b\ny\n",
         {true, true}},
        {"IMM with its second message moved",
         "m.imm",
         "MIME-Version: 1.0\nTo: a\n\n1\nMIME-Version: 1.0\nTo: b\n\n2\n",
         "MIME-Version: 1.0\nTo: a\n\n12\nMIME-Version: 1.0\nTo: b\n\n\n",
         {true, false}},
        {"IMM message that starts at its header block",
         "m.imm",
         "x\r\nMIME-Version: 1.0\r\n\r\nb\r\nTo: a\r\nFrom: b\r\nSubject: c\r\n"
         "MIME-Version: 1.0\r\n\r\nb2\r\n",
         "x\r\nMIME-Version: 1.0\r\n\r\nb\r\nTo: a\r\nFrom: b\r\nSubject: c\r\n"
         "MIME-Version: 1.0\r\n\r\nb2\r\n",
         {true, true}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.before.size(), c.after.size()) << c.name;
        TempDir dir;
        const auto file = dir.Write(c.fileName, c.before);
        MailboxFile mailbox;
        ASSERT_TRUE(mailbox.Open(file));
        // The file name in the case decides which scan runs.
        IsImmPath(file) ? mailbox.ScanImm() : mailbox.ScanMbox();
        ASSERT_EQ(mailbox.MessageCount(), c.readable.size()) << c.name;
        // Has to happen between the scan and the first read, with the mailbox still open.
        RewriteInPlace(file, c.after);
        std::uint64_t refused = 0;
        for (std::uint64_t k = 0; k < c.readable.size(); ++k) {
            const auto bytes = mailbox.ReadMessageBytes(k);
            EXPECT_EQ(bytes.ok(), c.readable[k]) << c.name << ", message " << k;
            if (!bytes) {
                ++refused;
                EXPECT_NE(bytes.error().find("the mailbox changed since it was scanned"),
                          std::string::npos)
                    << c.name;
            }
        }
        // Each message was read once, so the mailbox's own count must equal the refusals seen
        // here.
        EXPECT_EQ(mailbox.MessagesChangedSinceScan(), refused) << c.name;
    }
}

// Lowers the process's descriptor limit for the life of the object.
class DescriptorLimit {
  public:
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    explicit DescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        struct rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    // Not copyable, because a copy would put the old limit back when it is destroyed, while the
    // original still needs the lowered one.
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  private:
    struct rlimit saved_ {};
};

TEST(ReadOnlyFile, MoreMailboxesThanTheProcessMayOpenStayReadable) {
    TempDir dir;
    const DescriptorLimit limit(128);
    // Declared after `limit`, so the mailboxes are destroyed and their files closed before the old
    // limit returns.
    std::vector<std::unique_ptr<MailboxFile>> mailboxes;
    // With 400 mailboxes kept open against a limit of 128, one descriptor for each would run out.
    for (int k = 0; k < 400; ++k) {
        const auto file = dir.Write(std::to_string(k) + ".mbox",
                                    "From a\nSubject: " + std::to_string(k) + "\n\nbody\n");
        mailboxes.push_back(std::make_unique<MailboxFile>());
        ASSERT_TRUE(mailboxes.back()->Open(file)) << k << ": " << mailboxes.back()->OpenError();
        mailboxes.back()->ScanMbox();
    }
    EXPECT_LE(ReadOnlyFile::FilesHoldingADescriptor(), 32u) << "a quarter of the limit";
    // Far more mailboxes are read than may hold a descriptor, so most of these reads have to open
    // their file again.
    for (int k = 0; k < 400; ++k) {
        const auto bytes = mailboxes[k]->ReadMessageBytes(0);
        ASSERT_TRUE(bytes) << k << ": " << bytes.error();
        EXPECT_EQ(*bytes, "From a\nSubject: " + std::to_string(k) + "\n\nbody\n");
    }
    // A mailbox replaced by another file while it had no descriptor is not read as if it
    // were the one scanned.
    std::filesystem::rename(dir / "1.mbox", dir / "0.mbox");
    for (int k = 2; k < 100; ++k) {
        mailboxes[k]->ReadMessageBytes(0);  // makes mailbox 0 the least recently used
    }
    // The file now at this path has the same size and layout as the scanned one, with just another
    // digit in the subject. Its length and the start of its message would therefore pass, so the
    // replacement has to be noticed by which file it is.
    const auto replaced = mailboxes[0]->ReadMessageBytes(0);
    ASSERT_FALSE(replaced);
    EXPECT_NE(replaced.error().find("replaced by another one"), std::string::npos)
        << replaced.error();
}

TEST(ScanMbox, OffsetsAbove4GiBAreExact) {
    TempDir dir;
    const auto file = dir / "big.mbox";
    // A 32-bit offset would wrap this to 2^30 + 7, so a truncated value could not match the
    // expected table.
    const std::uint64_t separator = (5ULL << 30) + 7;  // past 4 GiB, odd on purpose
    const std::string tail = "\nFrom big\nbody\n";
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "From a\n", 7, 0), 7);
        // Writing this far past the end leaves a gap that reads as zero bytes. On file systems
        // with sparse files the 5 GiB take hardly any disk space.
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(separator)),
                  static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    MailboxFile mailbox;
    ASSERT_TRUE(mailbox.Open(file));
    mailbox.ScanMbox();
    const Table expected = {0, separator, separator + tail.size()};
    EXPECT_EQ(mailbox.offsets, expected);
    // Message 1 is just the 15 bytes of `tail`. Message 0 is not read, as it would fill 5 GiB of
    // memory.
    EXPECT_EQ(*mailbox.ReadMessageBytes(1), tail);
}

}  // namespace
}  // namespace tarnwick
