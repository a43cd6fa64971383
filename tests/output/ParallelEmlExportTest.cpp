// The EML export on worker threads against the same export on one thread: the same files with
// the same bytes and times, the same log lines and progress, for every kind of mailbox and
// with Stop, unreadable and unwritable messages among them, whether the files start unnamed
// or under temporary names.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/AtomicFile.h"
#include "core/ScanJob.h"
#include "output/EmlWriter.h"
#include "output/MessageFilter.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

// Records every progress position, not only the last, and plays the Stop button when the
// progress reaches `stopAt`.
class ProgressHost : public testing::RecordingHost {
  public:
    ProgressHost(ConverterState& state, std::optional<int> stopAt)
        : RecordingHost(state), state_(state), stopAt_(stopAt) {}
    void SetProgressPosition(int position) override {
        positions.push_back(position);
        if (stopAt_ && position == *stopAt_) {
            state_.JobRunning = 0;
        }
        RecordingHost::SetProgressPosition(position);
    }
    std::vector<int> positions;

  private:
    ConverterState& state_;
    std::optional<int> stopAt_;
};

struct Exported {
    std::map<std::string, std::string> files;   // name → bytes
    std::map<std::string, std::int64_t> times;  // name → modification time
    std::vector<std::string> logged;            // with the output folder written as <out>/
    std::vector<int> positions;
    EmlSaveSummary summary;
};

struct Case {
    const char* name;
    std::function<std::optional<std::filesystem::path>(const TempDir&)> mailbox;
    std::optional<int> stopAt;        // Stop when the progress reaches this message
    std::optional<double> cutShare;   // the file cut to this share of its size after its scan
    std::optional<std::string> fail;  // writes of this file name fail (a full disk)
};

Exported Export(const std::filesystem::path& mbox, const Case& c, unsigned threads,
                const TempDir& dir, const std::string& label) {
    ConverterState state;
    ProgressHost host(state, c.stopAt);
    state.ChosenTempPath = dir / ("temp" + label);
    std::filesystem::create_directories(state.ChosenTempPath);
    EXPECT_TRUE(ScanFiles(state, host, {mbox}));
    state.MakeCurrent(0);
    if (c.cutShare) {
        std::filesystem::resize_file(
            mbox, static_cast<std::uintmax_t>(
                      static_cast<double>(std::filesystem::file_size(mbox)) * *c.cutShare));
    }
    const std::filesystem::path out = dir / ("out" + label);
    std::filesystem::create_directories(out);
    if (c.fail) {
        SetWriteFaultForTesting([&](const std::filesystem::path& target, std::uint64_t) {
            return target.filename() == *c.fail ? ENOSPC : 0;
        });
    }
    host.loggedLines.clear();
    host.positions.clear();
    state.JobRunning = 1;
    const std::string folder = out.string() + "/";
    Exported result;
    ExportEmlMailbox(state, host, folder, result.summary, nullptr, threads);
    SetWriteFaultForTesting({});
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        result.files[name] = ReadFileBytes(entry.path());
        struct stat info {};
        EXPECT_EQ(::stat(entry.path().c_str(), &info), 0);
        result.times[name] = info.st_mtime;
    }
    for (std::string line : host.loggedLines) {
        for (std::size_t at = line.find(folder); at != std::string::npos; at = line.find(folder)) {
            line.replace(at, folder.size(), "<out>/");
        }
        result.logged.push_back(line);
    }
    result.positions = host.positions;
    return result;
}

std::string Numbered(int count) {
    std::string mbox;
    for (int i = 0; i < count; ++i) {
        mbox += "From x\nSubject: m" + std::to_string(i) +
                "\nDate: Thu, 01 Jan 2015 00:00:" + std::to_string(10 + i % 50) +
                " +0000\n\nbody " + std::to_string(i) + "\n";
    }
    return mbox;
}

// The .eml of message i of Numbered(count), written out by hand: the From line and the line
// break before the next message go, line ends become CR LF.
std::string NumberedEml(int i, int count) {
    return "Subject: m" + std::to_string(i) +
           "\r\nDate: Thu, 01 Jan 2015 00:00:" + std::to_string(10 + i % 50) +
           " +0000\r\n\r\nbody " + std::to_string(i) + (i + 1 == count ? "\r\n" : "");
}

TEST(ParallelEmlExport, WorkersWriteWhatOneThreadWrites) {
    const std::filesystem::path corpus =
        std::filesystem::path(TARNWICK_SOURCE_DIR) / "../shared/corpus/mbox";
    auto generated = [](int count) {
        return [count](const TempDir& dir) -> std::optional<std::filesystem::path> {
            return dir.Write("gen.mbox", Numbered(count));
        };
    };
    auto real = [&](const char* file) {
        return [&corpus, file](const TempDir& dir) -> std::optional<std::filesystem::path> {
            if (!std::filesystem::exists(corpus / file)) {
                return std::nullopt;
            }
            std::filesystem::copy_file(corpus / file, dir / file);
            return dir / file;
        };
    };
    const std::vector<Case> cases = {
        {"one message", generated(1), std::nullopt, std::nullopt, std::nullopt},
        {"many messages", generated(200), std::nullopt, std::nullopt, std::nullopt},
        {"stop in the middle", generated(200), 77, std::nullopt, std::nullopt},
        {"messages past a cut cannot be read", generated(200), std::nullopt, 0.5, std::nullopt},
        {"one file cannot be written", generated(200), std::nullopt, std::nullopt, "13.eml"},
        {"real mail", real("mmmp-mailarc-1.mbox"), std::nullopt, std::nullopt, std::nullopt},
        {"real mail, CR LF", real("mmmp-mailarc-1-dos.mbox"), std::nullopt, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        for (unsigned threads : {2U, 4U, 7U}) {
            const std::string label = std::string(c.name) + ", " + std::to_string(threads);
            const TempDir dir;
            const std::optional<std::filesystem::path> mbox = c.mailbox(dir);
            if (!mbox) {
                std::printf("skipped %s: the corpus is not there\n", c.name);
                continue;
            }
            std::filesystem::create_directory(dir / "copy");
            const std::filesystem::path copy = dir / "copy" / mbox->filename();
            std::filesystem::copy_file(*mbox, copy);
            // The one-thread run names its files the old way, with temporary names, as on a
            // file system that cannot make unnamed files: both ways give the same folder.
            SetUnnamedFilesForTesting(UnnamedFilesForTesting::Never);
            const Exported one = Export(*mbox, c, 1, dir, "one");
            SetUnnamedFilesForTesting(UnnamedFilesForTesting::AsTheFolderAllows);
            const Exported many = Export(copy, c, threads, dir, "many");
            EXPECT_EQ(one.files, many.files) << label;
            EXPECT_EQ(one.times, many.times) << label;
            EXPECT_EQ(one.logged, many.logged) << label;
            EXPECT_EQ(one.positions, many.positions) << label;
            EXPECT_EQ(one.summary.messagesSaved, many.summary.messagesSaved) << label;
            EXPECT_EQ(one.summary.messagesNotSaved, many.summary.messagesNotSaved) << label;
            EXPECT_EQ(one.summary.stopped, many.summary.stopped) << label;
            if (std::string(c.name).starts_with("real")) {
                EXPECT_GT(many.files.size(), 1U) << label;
                continue;
            }
            // What the files must hold, known without the writer.
            const int count = std::string(c.name) == "one message" ? 1 : 200;
            const std::size_t expected = c.stopAt     ? static_cast<std::size_t>(*c.stopAt + 1)
                                         : c.fail     ? 199U
                                         : c.cutShare ? many.files.size()
                                                      : static_cast<std::size_t>(count);
            EXPECT_EQ(many.files.size(), expected) << label << ": no temporary file is left";
            for (const auto& [name, bytes] : many.files) {
                const int n = std::stoi(name);
                EXPECT_EQ(bytes, NumberedEml(n - 1, count)) << label << " " << name;
            }
            if (c.cutShare) {
                EXPECT_GT(many.files.size(), 50U) << label;
                EXPECT_LT(many.files.size(), 150U) << label;
                EXPECT_EQ(many.summary.messagesNotSaved, 200U - many.files.size()) << label;
            }
        }
    }
}

// Each message is read from the mailbox once whole: the check in message order before a file
// is committed reads only the message's first bytes.
TEST(ParallelEmlExport, EachMessageIsReadOnce) {
    constexpr int kCount = 300;
    const TempDir dir;
    const std::string mbox = Numbered(kCount);
    const auto path = dir.Write("gen.mbox", mbox);
    for (unsigned threads : {1U, 4U}) {
        ConverterState state;
        testing::RecordingHost host(state);
        state.ChosenTempPath = dir / "temp";
        std::filesystem::create_directories(state.ChosenTempPath);
        ASSERT_TRUE(ScanFiles(state, host, {path}));
        state.MakeCurrent(0);
        const std::uint64_t afterScan = state.CurrentMailbox->BytesRead();
        const auto out = dir / ("out" + std::to_string(threads));
        std::filesystem::create_directories(out);
        state.JobRunning = 1;
        EmlSaveSummary summary;
        // A save always hands its filter over, one that chooses nothing when no option is set.
        MessageFilter allMessages{MessageSelection{}};
        ExportEmlMailbox(state, host, out.string() + "/", summary, &allMessages, threads);
        EXPECT_EQ(summary.messagesSaved, static_cast<std::uint64_t>(kCount));
        EXPECT_LE(state.CurrentMailbox->BytesRead() - afterScan, mbox.size() + 32 * kCount)
            << threads << " threads";
    }
}

}  // namespace
}  // namespace tarnwick
