// The list fill on worker threads against the same fill on the job's own thread: the rows and
// everything sent to the window must be the same, message for message, whatever the mailbox.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content/ListFill.h"
#include "core/ScanJob.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::RecordingHost;
using testing::SentMessage;
using testing::TempDir;

// What one fill leaves behind, copied out because the host that recorded it is local to Fill.
struct Filled {
    std::vector<MessageListRow> rows;
    std::vector<SentMessage> sent;
    std::vector<std::string> logged;
};

// Scans `mbox`, optionally cuts the file to `cutTo` bytes after the scan (so later messages
// cannot be read), and lists it with `threads` workers; `stopAt` sets Stop when the progress
// reaches that message.
Filled Fill(const std::filesystem::path& mbox, unsigned threads, std::optional<int> stopAt,
            std::optional<std::uintmax_t> cutTo, const TempDir& dir) {
    ConverterState state;
    RecordingHost host(state);
    // Both fills of a comparison share `dir`, so the thread count in the name gives each its own
    // temp folder, such as temp1 and temp4.
    state.ChosenTempPath = dir / ("temp" + std::to_string(threads));
    std::filesystem::create_directories(state.ChosenTempPath);
    EXPECT_TRUE(ScanFiles(state, host, {mbox}));
    // The cut has to come after the scan: the offsets found then still name messages beyond the
    // new end, and reading those is what must fail.
    if (cutTo) {
        std::filesystem::resize_file(mbox, *cutTo);
    }
    // The first child of the tree's root is chosen before the fill, and what this choice sends is
    // cleared below so that it does not enter the comparison.
    EXPECT_TRUE(TreeItemChosen(state, host, host.tree.GetChildItem(host.tree.GetRootItem())));
    host.sent.clear();  // from here on what the list fill itself sends
    host.loggedLines.clear();
    if (stopAt) {
        // Stop is raised from inside the send of one chosen progress position. That ties it to a
        // message number and not to time, so runs with different thread counts stop at the same
        // place.
        host.onSend = [&](const SentMessage& sent) {
            if (sent.message == WindowMessage::UM_PROGRESS_POS &&
                sent.wParam == static_cast<std::uint64_t>(*stopAt)) {
                state.JobRunning = 0;
            }
        };
    }
    ListFill(state, host, threads);
    return {host.list.rows, host.sent, host.loggedLines};
}

// The sizes are asserted before the loops index both vectors by the same i. A failed ASSERT leaves
// only this helper, not the test that called it.
void ExpectSame(const Filled& one, const Filled& many, const std::string& label) {
    ASSERT_EQ(one.rows.size(), many.rows.size()) << label;
    for (std::size_t i = 0; i < one.rows.size(); ++i) {
        const MessageListRow& a = one.rows[i];
        const MessageListRow& b = many.rows[i];
        EXPECT_EQ(a.itemData, b.itemData) << label << " row " << i;
        EXPECT_EQ(a.subject, b.subject) << label << " row " << i;
        EXPECT_EQ(a.from, b.from) << label << " row " << i;
        EXPECT_EQ(a.to, b.to) << label << " row " << i;
        EXPECT_EQ(a.date, b.date) << label << " row " << i;
        EXPECT_EQ(a.hasAttachments, b.hasAttachments) << label << " row " << i;
    }
    // Sends are compared by position, so the order in which the window gets them counts as much as
    // their content.
    ASSERT_EQ(one.sent.size(), many.sent.size()) << label;
    for (std::size_t i = 0; i < one.sent.size(); ++i) {
        EXPECT_EQ(one.sent[i].message, many.sent[i].message) << label << " send " << i;
        EXPECT_EQ(one.sent[i].wParam, many.sent[i].wParam) << label << " send " << i;
        EXPECT_EQ(one.sent[i].lParam, many.sent[i].lParam) << label << " send " << i;
        EXPECT_EQ(one.sent[i].text, many.sent[i].text) << label << " send " << i;
    }
    EXPECT_EQ(one.logged, many.logged) << label;
}

std::string Numbered(int count) {
    std::string mbox;
    for (int i = 0; i < count; ++i) {
        mbox += "From x@y Mon Jan  1 00:00:00 2024\nFrom: a" + std::to_string(i) +
                "@example.org\nTo: b@example.org\nSubject: m" + std::to_string(i) +
                "\nDate: Mon, 1 Jan 2024 00:00:00 +0000\n\nbody " + std::to_string(i) + "\n\n";
    }
    return mbox;
}

struct Case {
    const char* name;
    // Creates the mailbox in the given folder and returns its path, or nullopt when its source
    // file does not exist.
    std::function<std::optional<std::filesystem::path>(const TempDir&)> mailbox;
    std::optional<int> stopAt;
    // Bytes the file is cut to after its scan, as a share of its size.
    std::optional<double> cutShare;
    std::size_t expectRows;  // 0: compare only (a corpus file of unknown count)
};

TEST(ParallelListFill, WorkersGiveTheRowsAndMessagesOfOneThread) {
    const std::filesystem::path corpus =
        std::filesystem::path(TARNWICK_SOURCE_DIR) / "../shared/corpus/mbox";
    auto generated = [](int count) {
        // Captures `count` by value, because this lambda is stored in a Case and outlives the call
        // that made it.
        return [count](const TempDir& dir) -> std::optional<std::filesystem::path> {
            return dir.Write("gen.mbox", Numbered(count));
        };
    };
    auto real = [&](const char* file) {
        // `corpus` may be captured by reference since it is declared before `cases` and lives as
        // long as the test. The file is copied so that the fills work on a copy and leave the
        // corpus alone.
        return [&corpus, file](const TempDir& dir) -> std::optional<std::filesystem::path> {
            if (!std::filesystem::exists(corpus / file)) {
                return std::nullopt;
            }
            std::filesystem::copy_file(corpus / file, dir / file);
            return dir / file;
        };
    };
    // A stop at position 137 must leave exactly 137 rows, m0 to m136, even if workers have already
    // prepared later ones. The single message is there for the case of more workers than messages.
    const std::vector<Case> cases = {
        {"one message", generated(1), std::nullopt, std::nullopt, 1},
        {"many messages", generated(300), std::nullopt, std::nullopt, 300},
        {"stop in the middle", generated(300), 137, std::nullopt, 137},
        {"messages past a cut cannot be read", generated(300), std::nullopt, 0.5, 0},
        {"real mail", real("mmmp-mailarc-1.mbox"), std::nullopt, std::nullopt, 0},
        {"real mail, CR LF", real("mmmp-mailarc-1-dos.mbox"), std::nullopt, std::nullopt, 0},
        {"real mail, odd separators", real("mmmp-separators1.mbox"), std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        for (unsigned threads : {2U, 4U, 7U}) {
            // A new folder for each thread count means that a file cut in one round is not the
            // input of the next.
            const TempDir dir;
            const std::optional<std::filesystem::path> mbox = c.mailbox(dir);
            if (!mbox) {
                std::printf("skipped %s: the corpus is not there\n", c.name);
                continue;
            }
            // The same file name in another folder: the captions and lines name the file.
            const std::filesystem::path copy = dir / "copy" / mbox->filename();
            std::filesystem::create_directory(dir / "copy");
            // Copied before the first Fill, which may cut the original.
            std::filesystem::copy_file(*mbox, copy);
            std::optional<std::uintmax_t> cut;
            // The size is also taken before any fill, so both files are cut to the same number of
            // bytes; the fraction is dropped.
            if (c.cutShare) {
                cut = static_cast<std::uintmax_t>(std::filesystem::file_size(*mbox) * *c.cutShare);
            }
            const Filled one = Fill(*mbox, 1, c.stopAt, cut, dir);
            const Filled many = Fill(copy, threads, c.stopAt, cut, dir);
            const std::string label = std::string(c.name) + ", " + std::to_string(threads);
            ExpectSame(one, many, label);
            // Two fills can agree and both be wrong, so mailboxes of known content are also
            // checked against the text that Numbered wrote.
            if (c.expectRows != 0) {
                ASSERT_EQ(one.rows.size(), c.expectRows) << label;
                for (std::size_t i = 0; i < one.rows.size(); ++i) {
                    EXPECT_EQ(many.rows[i].subject, "m" + std::to_string(i)) << label;
                    EXPECT_EQ(many.rows[i].from, "a" + std::to_string(i) + "@example.org") << label;
                }
            }
            // Each of the 300 messages must end up either as a row or as one logged line, so the
            // two counts add up to 300. Half the bytes hold somewhat more than 150 messages,
            // because those with shorter numbers come first; the bound of 100 leaves room for
            // that.
            if (c.cutShare) {
                std::size_t unreadable = 0;
                for (const std::string& line : many.logged) {
                    unreadable += line.find("cannot be read") != std::string::npos;
                }
                EXPECT_GT(unreadable, 100u) << label;
                EXPECT_GT(many.rows.size(), 100u) << label;
                EXPECT_EQ(many.rows.size() + unreadable, 300u) << label;
            }
            // The number of messages is not known here, but more than one row is required so that
            // two empty lists do not pass as equal.
            if (!c.cutShare && c.expectRows == 0) {
                EXPECT_GT(one.rows.size(), 1u) << label;
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick
