// Real mail nobody here wrote, converted as a user would (`tarnwick convert`) into every kind
// and read back: each .msg by msgreader, olefile and msgconvert, whose subjects must agree
// with GMime's reading of the same message saved as EML; each .rtf by unrtf and rtf-parser;
// each .html checked for scripts and for links to files that exist.

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <regex>

#include "tests/store/MessageFileReaders.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::CorpusFolder;
using testing::ReadFileBytes;
using testing::TempDir;

// Each name is used twice: as the file to read in the corpus, and as the folder its messages are
// converted into.
const std::vector<std::string> kMailboxes = {"mailpile-tests.mbox", "spamassassin-nice.mbox",
                                             "mimekit-issue1189.mbox", "git-t5100-sample.mbox",
                                             "mmmp-mailarc-2.mbox"};

// Returns an empty string both when GMime finds no message and when the message has no subject, so
// callers cannot tell the two apart.
std::string GMimeSubjectOf(const std::filesystem::path& eml) {
    g_mime_init();
    const std::string bytes = ReadFileBytes(eml);
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    std::string subject;
    if (message != nullptr) {
        // The text belongs to the message, so it is copied into `subject` before the message is
        // released.
        if (const char* text = g_mime_message_get_subject(message))
            subject = text;
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return subject;
}

// Runs of white space as one space, none at the ends: readers unfold headers differently.
std::string Spaces(const std::string& s) {
    std::string out;
    for (char c : s) {
        // The cast matters for UTF-8 subjects: std::isspace is undefined for negative values,
        // which bytes above 0x7F have where char is signed.
        if (std::isspace(static_cast<unsigned char>(c))) {
            // The test for an empty `out` drops leading blanks. " a \r\n b " becomes "a b " in
            // this loop, and the one blank that can be left at the end is removed after it.
            if (!out.empty() && out.back() != ' ')
                out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Each test gets a fresh fixture, so it does its own conversions in its own temporary folder.
struct CorpusConversion : ::testing::Test {
    // A skip here also keeps the test body from running, so the bodies can rely on `mailboxes`
    // being filled.
    void SetUp() override {
        if (CorpusFolder().empty())
            GTEST_SKIP() << "the shared corpus is absent (../shared/corpus)";
        for (const std::string& name : kMailboxes) {
            mailboxes.push_back((CorpusFolder() / "mbox" / name).string());
        }
    }

    // Converts every mailbox into `kind` under a folder of its own; the folder.
    std::filesystem::path Convert(const std::string& kind) {
        const auto out = dir / kind;
        std::filesystem::create_directory(out);
        std::vector<std::string> args = {"convert", "--to", kind, "--dest", out.string()};
        args.insert(args.end(), mailboxes.begin(), mailboxes.end());
        const testing::CommandResult result = testing::RunTarnwick(args);
        // EXPECT rather than ASSERT, because ASSERT macros cannot be used in a function that
        // returns a value. A failed run is reported and the caller carries on with whatever was
        // written.
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return out;
    }

    // Looks only at the folder's direct entries and compares the extension exactly, case included.
    // Directory order is unspecified, so the list is sorted to be the same on every run.
    std::vector<std::filesystem::path> Files(const std::filesystem::path& folder,
                                             const std::string& extension) {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            if (e.path().extension() == extension)
                files.push_back(e.path());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    TempDir dir;
    std::vector<std::string> mailboxes;
};

// msgconvert names its output after the file alone, so every copy gets a name of its own.
std::filesystem::path CopyName(const std::filesystem::path& folder,
                               const std::filesystem::path& file, const std::string& extension) {
    // For example, "7.msg" in folder "a.mbox" becomes "a.mbox-7.msg", or "a.mbox-7.eml" when asked
    // for msgconvert's result.
    return folder /
           (file.parent_path().filename().string() + "-" + file.stem().string() + extension);
}

TEST_F(CorpusConversion, MsgFilesAgreeWithTheEmlOfTheSameMessage) {
    const auto eml = Convert("eml");
    const auto msg = Convert("msg");
    std::vector<std::filesystem::path> all;
    for (const std::string& name : kMailboxes) {
        const auto msgFiles = Files(msg / name, ".msg");
        // Twins are later found by folder and file stem, so both conversions must have written the
        // same number of messages.
        ASSERT_EQ(msgFiles.size(), Files(eml / name, ".eml").size()) << name;
        EXPECT_FALSE(std::filesystem::exists(msg / name / (name + "_Attachment")));
        all.insert(all.end(), msgFiles.begin(), msgFiles.end());
    }
    // Without a lower bound, a conversion that wrote nothing would pass the loops below unchecked.
    ASSERT_GT(all.size(), 30u);
    const testing::NodeReaderView view = testing::ReadAllWithMsgReader(all);
    ASSERT_EQ(view.error, "");
    // msgconvert writes each file's .eml beside a copy of it.
    const auto copies = dir / "copies";
    // Changing folder first makes msgconvert's output land among the copies. The command is only
    // put together here; the folder is created in the loop, before the command runs.
    std::string command = "cd " + testing::Quote(copies) + " && msgconvert";
    for (const auto& file : all) {
        const auto copy = CopyName(copies, file, ".msg");
        std::filesystem::create_directories(copies);
        // copy_file fails if the target exists, so two mailboxes with equally named messages
        // depend on CopyName to keep them apart.
        std::filesystem::copy_file(file, copy);
        command += " " + testing::Quote(copy);
    }
    EXPECT_EQ(testing::RunCommand(command + " >/dev/null 2>&1").status, 0);
    for (const auto& file : all) {
        const std::string where =
            file.parent_path().filename().string() + "/" + file.filename().string();
        EXPECT_EQ(testing::OlefileComplaints(file), "") << where;
        // The results are keyed by the same path string that was handed to the reader.
        const nlohmann::json& read = view.tree[file.string()];
        ASSERT_FALSE(read.contains("error")) << where << ": " << read["error"];
        const auto twin =
            eml / file.parent_path().filename() / file.filename().replace_extension(".eml");
        // GMime's reading of the EML is the yardstick for both comparisons: msgreader's subject
        // directly, and msgconvert's after GMime has parsed its .eml.
        const std::string subject = Spaces(GMimeSubjectOf(twin));
        EXPECT_EQ(Spaces(read["message"]["subject"].get<std::string>()), subject) << where;
        const auto converted = CopyName(copies, file, ".eml");
        ASSERT_TRUE(std::filesystem::exists(converted)) << "msgconvert did not read " << where;
        EXPECT_EQ(Spaces(GMimeSubjectOf(converted)), subject) << where;
    }
}

TEST_F(CorpusConversion, RtfFilesReadWithBothReaders) {
    const auto rtf = Convert("rtf");
    std::vector<std::filesystem::path> files;
    for (const std::string& name : kMailboxes) {
        for (const auto& file : Files(rtf / name, ".rtf")) {
            // unrtf runs once per file with its error output mixed into the text, while rtf-parser
            // gets the whole list in one call further down.
            const testing::CommandOutput text =
                testing::RunCommand("unrtf --text --nopict " + testing::Quote(file) + " 2>&1");
            EXPECT_EQ(text.status, 0) << file;
            EXPECT_NE(text.text.find("Subject:"), std::string::npos) << file;
            files.push_back(file);
        }
    }
    ASSERT_GT(files.size(), 30u);
    const testing::NodeReaderView view = testing::ReadAllWithRtfParser(files);
    ASSERT_EQ(view.error, "");
    for (const auto& file : files) {
        const nlohmann::json& read = view.tree[file.string()];
        EXPECT_FALSE(read.contains("error")) << file << ": " << read.dump();
        // value() yields "" when there is no text, so a file without any fails this check instead
        // of throwing.
        EXPECT_NE(read.value("text", "").find("Subject:"), std::string::npos) << file;
    }
}

TEST_F(CorpusConversion, HtmlFilesRunNothingAndLinkWhatExists) {
    const auto html = Convert("html");
    // Captures only double-quoted targets that lead into an attachment folder; other links in a
    // message are not followed.
    const std::regex link("(?:href|src)=\"([^\"]*_Attachment/[^\"]*)\"");
    int links = 0;
    for (const std::string& name : kMailboxes) {
        for (const auto& file : Files(html / name, ".html")) {
            const std::string page = ReadFileBytes(file);
            // The lower-case copy lets the tag checks ignore case. Links are taken from `page`
            // itself, since file names may depend on case.
            std::string lower = page;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            EXPECT_NE(lower.find("<meta charset=\"utf-8\">"), std::string::npos) << file;
            EXPECT_EQ(lower.find("<script"), std::string::npos) << file;
            // Looks for event handlers such as onload= within a tag; ruling out ">" keeps ordinary
            // text after a tag from matching.
            EXPECT_EQ(std::regex_search(lower, std::regex("<[^>]*\\son[a-z]+\\s*=")), false)
                << file;
            for (auto m = std::sregex_iterator(page.begin(), page.end(), link);
                 m != std::sregex_iterator(); ++m) {
                std::string path = (*m)[1];
                std::string decoded;
                for (std::size_t i = 0; i < path.size(); ++i) {
                    // Undoes percent-encoding to get the name on disk: "%20" is read as hex 20, a
                    // blank, and `i` skips both digits. A "%" with fewer than two characters after
                    // it is kept as it is.
                    if (path[i] == '%' && i + 2 < path.size()) {
                        decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
                        i += 2;
                    } else {
                        decoded += path[i];
                    }
                }
                // Links are relative to the page, so they are resolved from the folder of its
                // mailbox.
                EXPECT_TRUE(std::filesystem::exists(html / name / decoded)) << decoded;
                ++links;
            }
        }
    }
    // Makes sure the corpus really exercised the link check.
    EXPECT_GT(links, 0);
}

}  // namespace
}  // namespace tarnwick
