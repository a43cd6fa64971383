// Real mail nobody here wrote: every mailbox of the shared corpus is saved as EML, and what we
// write is judged by GMime and, for one mailbox, by the split another mail library made.

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "content/MessageFixups.h"
#include "core/ScanJob.h"
#include "output/EmlWriter.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::CorpusFolder;
using testing::ReadFileBytes;
using testing::TempDir;

// The subject GMime reads from `bytes`, or none when it finds no header block at all.
std::optional<std::string> GMimeSubject(const std::string& bytes) {
    g_mime_init();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    std::optional<std::string> subject;
    if (message != nullptr) {
        // Null when the message has no Subject, so that case returns none as well. The text
        // belongs to the message and has to be copied before the unref below.
        const char* text = g_mime_message_get_subject(message);
        if (text != nullptr)
            subject = text;
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return subject;
}

// Makes two messages comparable whatever their line ends and however many line breaks close them:
// "b\r\n\r\n" and "b" both become "b".
std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

struct SavedMailbox {
    std::filesystem::path folder;
    // Also the number of the last file, as the saved messages are called 1.eml, 2.eml and so on.
    std::uint64_t messages = 0;
};

// Runs a whole scan and save with a state of its own, so nothing carries over between mailboxes.
// The returned folder lies inside `dir`, which has to outlive its use.
SavedMailbox SaveOne(const TempDir& dir, const std::filesystem::path& mailbox) {
    ConverterState state;
    testing::RecordingHost host(state);
    std::filesystem::create_directories(dir / "temp");
    std::filesystem::create_directories(dir / "out");
    state.ChosenTempPath = dir / "temp";
    ScanFiles(state, host, {mailbox});
    SaveOptions options;
    options.destinationFolder = (dir / "out").string() + "/";
    // The save takes a zero here as a request to stop, so the flag has to be set before it starts.
    state.JobRunning = 1;
    const EmlSaveSummary summary = SaveAsEml(state, host, options);
    // An ASSERT cannot be used in a function that returns a value, so after a failure here the
    // caller still goes on with the count it gets.
    EXPECT_TRUE(summary.Complete()) << mailbox;
    return {dir / "out" / mailbox.filename(), summary.messagesSaved};
}

TEST(EmlCorpus, SplitMatchesAnotherLibraryAndGMimeReadsTheHeaders) {
    const std::filesystem::path corpus = CorpusFolder();
    if (corpus.empty())
        GTEST_SKIP() << "the shared mail corpus is not beside the checkout";
    TempDir dir;
    const SavedMailbox saved = SaveOne(dir, corpus / "mbox/mime4j-mbox.rlug.mbox");
    // The loop below is fixed at five files, so another count has to end the test here.
    ASSERT_EQ(saved.messages, 5u);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // Our files count from 1 and the expected ones from 0: for k = 0, 1.eml is compared with
        // msg-0.eml.
        const std::string ours = ReadFileBytes(saved.folder / (std::to_string(k + 1) + ".eml"));
        const std::string theirs =
            ReadFileBytes(corpus / ("mbox/expected/mime4j-rlug/msg-" + std::to_string(k) + ".eml"));
        EXPECT_EQ(WithoutCarriageReturns(ours), WithoutCarriageReturns(theirs));
        // The comparison above drops carriage returns, so CR LF line ends in our file need this
        // check of their own.
        EXPECT_NE(ours.find("\r\n"), std::string::npos);
        EXPECT_EQ(GMimeSubject(ours), GMimeSubject(theirs));
        // Two missing subjects would compare as equal; this demands that there is one.
        EXPECT_TRUE(GMimeSubject(ours).has_value());
    }
}

TEST(EmlCorpus, NoSavedMessageStartsWithTheMboxSeparatorLine) {
    const std::filesystem::path corpus = CorpusFolder();
    if (corpus.empty())
        GTEST_SKIP() << "the shared mail corpus is not beside the checkout";
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "mbox")) {
        if (entry.path().extension() != ".mbox")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        TempDir dir;
        const SavedMailbox saved = SaveOne(dir, entry.path());
        for (std::uint64_t k = 1; k <= saved.messages; ++k) {
            const std::string bytes = ReadFileBytes(saved.folder / (std::to_string(k) + ".eml"));
            // With a start position of 0, rfind can match nowhere but at the very beginning. The
            // blank belongs to the pattern, so a message that begins with a From: field passes.
            EXPECT_NE(bytes.rfind("From ", 0), 0u) << k;
        }
        total += saved.messages;
    }
    // Keeps the test from passing on a corpus folder that holds few or no messages.
    EXPECT_GT(total, 100u);
}

// name -> attachment count, as Python's email parser sees the files of `folder`.
std::map<std::string, int> PythonAttachmentCounts(const std::filesystem::path& folder) {
    const std::filesystem::path script =
        std::filesystem::path(TARNWICK_SOURCE_DIR) / "tests/output/attachment_counts.py";
    // The exit status is not looked at here. A script that fails shows up as missing names, which
    // the caller finds by comparing the number of entries.
    const std::string out =
        testing::RunProgram("/usr/bin/python3", {script.string(), folder.string()}).out;
    std::map<std::string, int> counts;
    std::size_t start = 0;
    // Takes complete lines, so text after the last line feed is dropped. "12.crlf\t3" becomes the
    // name 12.crlf with the count 3; a line without a tab is passed over.
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = out.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            counts[line.substr(0, tab)] = std::atoi(line.c_str() + tab + 1);
    }
    return counts;
}

TEST(EmlCorpus, NoMessageLosesAnAttachmentPythonFinds) {
    const std::filesystem::path corpus = CorpusFolder();
    if (corpus.empty())
        GTEST_SKIP() << "the shared mail corpus is not beside the checkout";
    // Each corpus message as an MBOX would hold it, with its own line ends and with CR LF ones
    // (the text fix-up only looks at CR LF lines), before and after our EML step.
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    std::filesystem::create_directories(dir / "out");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus / "eml")) {
        if (!entry.is_regular_file())
            continue;
        const std::string bytes = ReadFileBytes(entry.path());
        const std::string forms[] = {bytes, NormalizeLineEndings(bytes)};
        for (int form = 0; form < 2; ++form) {
            // The same name is used in both folders, so the counts before and after can be matched
            // by name. Two forms per message make the 2 * files entries expected below.
            const std::string name = std::to_string(files) + (form == 0 ? ".as-is" : ".crlf");
            std::ofstream(dir / "in" / name, std::ios::binary) << forms[form];
            // The line feed in front plays the split point of an MBOX, which EmlBytesOf takes off
            // again. Both streams are temporaries and close at the end of their statement, so
            // Python later finds complete files.
            std::ofstream(dir / "out" / name, std::ios::binary)
                << EmlBytesOf("\n" + forms[form], /*isImm=*/false);
        }
        ++files;
    }
    ASSERT_GT(files, 100u);
    const std::map<std::string, int> before = PythonAttachmentCounts(dir / "in");
    const std::map<std::string, int> after = PythonAttachmentCounts(dir / "out");
    ASSERT_EQ(before.size(), 2 * files) << "Python read every file";
    std::size_t withAttachments = 0;
    for (const auto& [name, count] : before) {
        if (count <= 0)
            continue;
        ++withAttachments;
        // More attachments than before are accepted, fewer are not. A name absent from the second
        // run makes at() throw, which fails the test too.
        EXPECT_GE(after.at(name), count) << name << " lost an attachment";
    }
    EXPECT_GT(withAttachments, 50u);
}

}  // namespace
}  // namespace tarnwick
