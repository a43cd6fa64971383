// Real mailboxes nobody here wrote, converted as a user converts them: every message of the
// scan must be in the PST, in its mailbox's order, with the subject GMime reads from the same
// message saved as EML; libpff and pst-extractor read the subjects, readpst counts the
// messages, and the check finds nothing.

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "store/pst/PstChecker.h"
#include "tests/output/PstReaders.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::RunCommand;
using testing::TempDir;

// An unset variable and an empty one both give an empty string, which the test takes as its reason
// to skip.
std::string Cli() {
    const char* cli = std::getenv("TARNWICK_CLI");
    return cli == nullptr ? std::string() : cli;
}

// Gives an empty string both when GMime cannot build a message and when the message has no
// subject, so each file still yields one entry and the order of the list holds.
std::string GMimeSubject(const fs::path& file) {
    g_mime_init();
    const std::string bytes = testing::ReadFileBytes(file);
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    std::string subject;
    if (message != nullptr) {
        // The text belongs to the message, so it is copied before the message is released.
        if (const char* text = g_mime_message_get_subject(message))
            subject = text;
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return subject;
}

// Subjects are compared with each run of white space as one space and none at either end:
// where a header was folded, GMime keeps the tab that began the continuation line and the
// importer stores a space.
std::string Trimmed(const std::string& text) {
    std::string out;
    bool pendingSpace = false;
    // White space is only remembered here and written just before the next visible character, so a
    // run at the end is never written. With nothing in `out` yet it is not remembered either: "
    // a\t\n b " becomes "a b".
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out.push_back(' ');
        pendingSpace = false;
        out.push_back(c);
    }
    return out;
}

// Works on its own copy and changes only the subjects; folder names are compared exactly as read.
testing::Outline TrimmedOutline(testing::Outline outline) {
    for (auto& [folder, subjects] : outline)
        for (std::string& subject : subjects)
            subject = Trimmed(subject);
    return outline;
}

TEST(PstCorpusTest, EveryScannedMessageIsInThePstInOrder) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    const fs::path corpus = testing::CorpusFolder();
    if (corpus.empty() || !fs::is_directory(corpus / "mbox"))
        GTEST_SKIP() << "the shared corpus is absent (../shared/corpus/mbox)";
    std::vector<fs::path> mailboxes;
    for (const auto& entry : fs::directory_iterator(corpus / "mbox")) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".mbox" || ext == ".imm"))
            mailboxes.push_back(entry.path());
    }
    // A directory iterator promises no order; sorting gives each run of the test the same command
    // line.
    std::sort(mailboxes.begin(), mailboxes.end());
    ASSERT_FALSE(mailboxes.empty());
    TempDir dir;
    for (const char* folder : {"eml", "pst", "single", "work"})
        fs::create_directory(dir / folder);
    std::string files;
    for (const fs::path& mailbox : mailboxes)
        files += " " + Quote(mailbox);
    // Standard error is joined to the output so that a failed conversion can show its reason in
    // the test's message. `files` already starts with a space.
    const auto convert = [&](const std::string& how, const char* folder) {
        return RunCommand(Quote(Cli()) + " convert --quiet --temp " + Quote(dir / "work") + " " +
                          how + " --dest " + Quote(dir / folder) + files + " 2>&1");
    };
    // The expected subjects come from these EML files, so nothing can be compared without them and
    // the test ends here on failure. The PST runs only record a failure, and their files are still
    // examined.
    ASSERT_EQ(convert("--to eml", "eml").status, 0);
    const auto separate = convert("--to pst --verify", "pst");
    EXPECT_EQ(separate.status, 0) << separate.text.substr(0, 4000);
    const auto single = convert("--to single-pst --hierarchy --verify", "single");
    EXPECT_EQ(single.status, 0) << single.text.substr(0, 4000);

    testing::Outline whole;
    std::size_t total = 0;
    for (const fs::path& mailbox : mailboxes) {
        const std::string name = mailbox.filename().string();
        SCOPED_TRACE(name);
        std::vector<std::string> expected;
        // The files are numbered from 1 and the first missing number ends the list: with 1.eml to
        // 3.eml, k = 4 stops the loop. Counting keeps 10.eml after 9.eml, which sorting by name
        // would not.
        for (std::size_t k = 1; fs::exists(dir / "eml" / name / (std::to_string(k) + ".eml")); ++k)
            expected.push_back(
                Trimmed(GMimeSubject(dir / "eml" / name / (std::to_string(k) + ".eml"))));
        ASSERT_FALSE(expected.empty());
        total += expected.size();
        // Only the file name is in capitals, as in INBOX.MBOX.PST for Inbox.mbox; the folder
        // inside keeps the mailbox's own spelling.
        std::string upper = name + ".pst";
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const fs::path pst = dir / "pst" / upper;
        EXPECT_TRUE(store::pst::CheckPstFile(pst).empty());
        EXPECT_EQ(TrimmedOutline(testing::LibpffOutline(pst)),
                  (testing::Outline{{name, expected}}));
        // With the hierarchy, the folder path follows the mailbox's path without its root:
        // /data/mbox/a.mbox is expected as data/mbox/a.mbox.
        std::string chain;
        for (const auto& part : mailbox.parent_path().relative_path())
            chain += part.string() + "/";
        whole.emplace_back(chain + name, expected);
    }
    // LibpffOutline returns its folders sorted, so these must be too. The subjects inside each
    // folder stay in message order.
    std::sort(whole.begin(), whole.end());
    const fs::path resultant = dir / "single" / "Resultant.pst";
    EXPECT_TRUE(store::pst::CheckPstFile(resultant).empty());
    EXPECT_EQ(TrimmedOutline(testing::LibpffOutline(resultant)), whole) << "libpff";
    EXPECT_EQ(testing::ReadWithReadpst(resultant).size(), total) << "readpst";
    const testing::PstExtractorView extractor = testing::ReadWithPstExtractor(resultant);
    ASSERT_TRUE(extractor.error.empty()) << extractor.error;
    std::size_t extracted = 0;
    // The walk starts at the root and leaves no folder out, not even "Deleted Items", so a stray
    // message outside the expected folders would also upset the total. It is a std::function
    // because it calls itself.
    std::function<void(const nlohmann::json&)> count = [&](const nlohmann::json& folder) {
        extracted += folder["messages"].size();
        for (const nlohmann::json& child : folder["folders"])
            count(child);
    };
    count(extractor.tree);
    EXPECT_EQ(extracted, total) << "pst-extractor";
}

}  // namespace
}  // namespace tarnwick
