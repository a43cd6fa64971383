// Importing on worker threads: the messages reach the caller in order and equal to importing
// each in turn (and make a sound PST), skipped messages stay out, and a failure in the source
// or the consumer ends the run with that failure after the messages before it. The same for
// .eml files, where a file that cannot be read is handed over in its place with the reason.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/StoreError.h"
#include "store/import/EmlImport.h"
#include "store/import/ParallelImport.h"
#include "store/pst/PstChecker.h"
#include "store/pst/PstWriter.h"
#include "tests/support/TempDir.h"

namespace tarnwick::store {
namespace {

using namespace mapi;

// Messages of several shapes: plain, multipart with an attachment, encoded subject, no headers.
std::string Eml(std::size_t i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
        case 0:
            return "From: A <a" + n + "@example.org>\r\nTo: b@example.org\r\nSubject: plain " + n +
                   "\r\nDate: Mon, 4 Mar 2024 09:12:00 +0100\r\n\r\nbody " + n + "\r\n";
        case 1:
            return "From: a@example.org\r\nSubject: parts " + n +
                   "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                   "--b\r\nContent-Type: text/plain\r\n\r\ntext " +
                   n + "\r\n--b\r\nContent-Type: application/octet-stream; name=f" + n +
                   ".bin\r\nContent-Transfer-Encoding: base64\r\n\r\nAAECAwQF\r\n--b--\r\n";
        case 2:
            return "Subject: =?UTF-8?B?w6TDtsO8?= " + n + "\r\n\r\nencoded\r\n";
        default:
            return "no headers at all " + n;
    }
}

std::vector<std::string> Subjects(const std::vector<Message>& messages) {
    std::vector<std::string> out;
    for (const Message& m : messages)
        out.emplace_back(m.props.Bytes(PidTagSubject));
    return out;
}

TEST(ParallelImportTest, DeliversInOrderWhatImportingInTurnGives) {
    constexpr std::size_t kCount = 300;
    std::vector<Message> inTurn;
    for (std::size_t i = 0; i < kCount; ++i)
        inTurn.push_back(ImportMessage(Eml(i)));
    for (unsigned threads : {1U, 2U, 5U}) {
        std::vector<std::size_t> order;
        std::vector<Message> parallel;
        ImportInOrder(
            kCount, [](std::size_t i) -> std::optional<std::string> { return Eml(i); },
            [&](std::size_t i, Message&& m) {
                order.push_back(i);
                parallel.push_back(std::move(m));
            },
            threads);
        ASSERT_EQ(parallel.size(), kCount) << threads << " threads";
        for (std::size_t i = 0; i < kCount; ++i) {
            EXPECT_EQ(order[i], i);
            EXPECT_EQ(parallel[i].props.All().size(), inTurn[i].props.All().size()) << i;
            EXPECT_EQ(parallel[i].props.Bytes(PidTagBody), inTurn[i].props.Bytes(PidTagBody));
            ASSERT_EQ(parallel[i].attachments.size(), inTurn[i].attachments.size());
            for (std::size_t a = 0; a < parallel[i].attachments.size(); ++a)
                EXPECT_EQ(parallel[i].attachments[a].props.Bytes(PidTagAttachDataBinary),
                          inTurn[i].attachments[a].props.Bytes(PidTagAttachDataBinary));
        }
        EXPECT_EQ(Subjects(parallel), Subjects(inTurn));

        // The same messages written to a PST: a sound file.
        pst::MemorySink sink;
        pst::PstWriter writer(sink);
        const auto folder = writer.CreateFolder(writer.TopOfPersonalFolders(), "F");
        for (const Message& m : parallel)
            writer.AddMessage(folder, m);
        writer.Finish();
        EXPECT_EQ(pst::CheckPst(sink.Bytes()), std::vector<std::string>{});
    }
}

TEST(ParallelImportTest, SkippedMessagesAreNotDelivered) {
    std::vector<std::size_t> delivered;
    ImportInOrder(
        50,
        [](std::size_t i) -> std::optional<std::string> {
            if (i % 7 == 3)
                return std::nullopt;
            return Eml(i);
        },
        [&](std::size_t i, Message&&) { delivered.push_back(i); }, 3);
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < 50; ++i)
        if (i % 7 != 3)
            expected.push_back(i);
    EXPECT_EQ(delivered, expected);
}

// A failure while reading message k or while consuming it: rethrown once 0..k-1 were
// consumed, nothing after it consumed, and no thread left waiting (the call returns).
TEST(ParallelImportTest, AFailureEndsTheRunAfterTheMessagesBeforeIt) {
    struct Case {
        const char* name;
        bool inSource;
    };
    for (const Case& c : {Case{"source", true}, Case{"consumer", false}}) {
        std::vector<std::size_t> delivered;
        try {
            ImportInOrder(
                1000,
                [&](std::size_t i) -> std::optional<std::string> {
                    if (c.inSource && i == 37)
                        throw StoreError("cannot read message 37");
                    return Eml(i);
                },
                [&](std::size_t i, Message&&) {
                    if (!c.inSource && i == 37)
                        throw StoreError("cannot write message 37");
                    delivered.push_back(i);
                },
                4);
            ADD_FAILURE() << c.name << ": no failure reported";
        } catch (const StoreError& error) {
            EXPECT_NE(std::string(error.what()).find("message 37"), std::string::npos);
        }
        ASSERT_EQ(delivered.size(), 37U) << c.name;
        EXPECT_EQ(delivered.back(), 36U) << c.name;
    }
}

// A folder of numbered .eml files (Eml(i) each), among them one whose header block never ends
// and one that is not there.
class FileImportTest : public ::testing::Test {
  protected:
    static constexpr std::size_t kCount = 120;
    static constexpr std::size_t kEndless = 41;
    static constexpr std::size_t kMissing = 77;

    FileImportTest() {
        for (std::size_t i = 0; i < kCount; ++i) {
            if (i == kEndless) {
                std::string eml = "Subject: endless\r\n";
                while (eml.size() <= kMaxHeaderBlock)
                    eml += "X-Filler: " + std::string(990, 'f') + "\r\n";
                paths_.push_back(dir_.Write(std::to_string(i) + ".eml", eml));
            } else if (i == kMissing) {
                paths_.push_back(dir_ / "missing.eml");
            } else {
                paths_.push_back(dir_.Write(std::to_string(i) + ".eml", Eml(i)));
            }
        }
    }

    testing::TempDir dir_;
    std::vector<std::filesystem::path> paths_;
};

TEST_F(FileImportTest, DeliversEveryFileInOrderWithTheFailuresInTheirPlace) {
    for (unsigned threads : {1U, 3U, 8U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::size_t> order;
        std::vector<ImportedFile> files;
        ImportFilesInOrder(
            kCount, [&](std::size_t i) { return paths_[i]; },
            [&](std::size_t i, ImportedFile&& file) {
                order.push_back(i);
                files.push_back(std::move(file));
            },
            threads);
        ASSERT_EQ(files.size(), kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            EXPECT_EQ(order[i], i);
            if (i == kEndless || i == kMissing) {
                EXPECT_FALSE(files[i].message) << i;
                continue;
            }
            ASSERT_TRUE(files[i].message) << i << ": " << files[i].skipped;
            EXPECT_EQ(files[i].skipped, "");
            const Message inTurn = ImportFile(paths_[i]);
            EXPECT_EQ(files[i].message->props.All().size(), inTurn.props.All().size()) << i;
            EXPECT_EQ(files[i].message->props.Bytes(PidTagSubject),
                      inTurn.props.Bytes(PidTagSubject));
            EXPECT_EQ(files[i].message->props.Bytes(PidTagBody), inTurn.props.Bytes(PidTagBody));
            EXPECT_EQ(files[i].message->attachments.size(), i % 4 == 1 ? 1U : 0U) << i;
        }
        EXPECT_EQ(files[kEndless].skipped, "the header block of " + paths_[kEndless].string() +
                                               " does not end within 16 MiB");
        EXPECT_NE(files[kMissing].skipped.find("cannot open " + paths_[kMissing].string()),
                  std::string::npos)
            << files[kMissing].skipped;
    }
}

// The caller stops the run (as Stop does) while taking file 50: nothing after it is taken and
// the call returns with the caller's exception.
TEST_F(FileImportTest, AStopWhileTakingEndsTheRun) {
    struct Stop {};
    std::vector<std::size_t> taken;
    EXPECT_THROW(ImportFilesInOrder(
                     kCount, [&](std::size_t i) { return paths_[i]; },
                     [&](std::size_t i, ImportedFile&&) {
                         if (i == 50)
                             throw Stop{};
                         taken.push_back(i);
                     },
                     4),
                 Stop);
    ASSERT_EQ(taken.size(), 50U);
    EXPECT_EQ(taken.back(), 49U);
}

}  // namespace
}  // namespace tarnwick::store
