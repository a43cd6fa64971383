// tarnwick dump through the built command: the folder tree and every property of a message of
// a PST we wrote, with values taken from the mail it was made from, clear errors for what is
// not there, and, on Outlook's own files, the same properties libpff reads on each object.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/store/StoreTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

namespace tarnwick::store {
namespace {

using testing::RunTarnwick;
using testing::TempDir;

// Each test in this file asks this first and skips itself when the variable is unset, so a run
// without the built command reports skips rather than failures.
bool HaveCli() {
    return std::getenv("TARNWICK_CLI") != nullptr;
}

// The expectations of the first test are taken from these headers and this body. The quotes in the
// subject and the CR LF after the body text come back escaped in the dump, as \" and \r\n.
const char* kMail =
    "From: Ann Example <ann@example.com>\r\n"
    "To: Bob <bob@example.com>\r\n"
    "Subject: Dump me \"now\"\r\n"
    "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n"
    "Message-ID: <dump-1@example.com>\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "\r\n"
    "Line one\r\n";

// Matches whole lines, so the indent counts: a property of a recipient, four spaces in, cannot
// pass for one of the message itself, two spaces in.
bool HasLine(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string each; std::getline(in, each);) {
        if (each == line)
            return true;
    }
    return false;
}

TEST(DumpCommandTest, TreeAndMessageOfAWrittenPst) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const auto eml = dir.Write("Letters/a.eml", kMail);
    const auto pst = dir / "out.pst";
    ASSERT_EQ(RunTarnwick({"eml-to-pst", pst.string(), (dir / "Letters").string()}).exitStatus, 0);

    const auto tree = RunTarnwick({"dump", pst.string()});
    EXPECT_EQ(tree.exitStatus, 0) << tree.err;
    // The whole output is compared, so an extra folder, another order or a wrong count fails. Each
    // level is indented by two spaces, and a count of one takes the singular "message".
    EXPECT_EQ(tree.out,
              "Top of Personal Folders (0 messages)\n"
              "  Deleted Items (0 messages)\n"
              "  Letters (1 message)\n"
              "Search Root (0 messages)\n"
              "IPM_COMMON_VIEWS (0 messages)\n"
              "SPAM Search Folder 2 (0 messages)\n");

    // A path joins folder names with '/', and a last part such as "#1" picks a message of that
    // folder, counted from 1.
    const auto message = RunTarnwick({"dump", pst.string(), "Top of Personal Folders/Letters/#1"});
    EXPECT_EQ(message.exitStatus, 0) << message.err;
    // Only these lines are looked for; other properties may stand between them. The first four hex
    // digits of a tag are the property id and the last four its type: 0x0037001F is property
    // 0x0037 as a Unicode string.
    for (const char* line : {
             "  0x0037001F String \"Dump me \\\"now\\\"\"",
             "  0x00390040 Time 2023-11-14 22:13:20 UTC",
             "  0x0C1F001F String \"ann@example.com\"",
             "  0x1035001F String \"<dump-1@example.com>\"",
             "  0x1000001F String \"Line one\\r\\n\"",
             "  recipient 1 (row id 0)",
             "    0x3003001F String \"bob@example.com\"",
             "    0x0C150003 Integer32 1",
         }) {
        EXPECT_TRUE(HasLine(message.out, line)) << "no line: " << line << "\n" << message.out;
    }

    const auto folder = RunTarnwick({"dump", pst.string(), "Top of Personal Folders/Letters"});
    EXPECT_TRUE(HasLine(folder.out, "  0x3001001F String \"Letters\"")) << folder.out;
    EXPECT_TRUE(HasLine(folder.out, "  0x36020003 Integer32 1")) << folder.out;
    const auto store = RunTarnwick({"dump", pst.string(), "#store"});
    EXPECT_TRUE(HasLine(store.out, "  0x3001001F String \"Personal Folders\"")) << store.out;
}

TEST(DumpCommandTest, WhatIsNotThereIsAClearError) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const auto eml = dir.Write("a.eml", kMail);
    const auto pst = dir / "out.pst";
    // The file is passed loose, not in a folder, so its message lands in "Imported", the folder
    // the past-the-end case below relies on.
    ASSERT_EQ(RunTarnwick({"eml-to-pst", pst.string(), eml.string()}).exitStatus, 0);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* error;
    };
    // Status 1 goes with a file, folder or message that cannot be read or found, status 2 with a
    // command line that names no PST.
    const std::vector<Case> cases = {
        {"missing folder", {pst.string(), "Top of Personal Folders/Nope"}, 1, "no folder \"Nope\""},
        {"message past the end",
         {pst.string(), "Top of Personal Folders/Imported/#2"},
         1,
         "holds 1 message, not 2"},
        {"not a PST", {eml.string()}, 1, "not a PST file"},
        {"missing file", {(dir / "none.pst").string()}, 1, "cannot open"},
        {"no file", {}, 2, "no PST file given"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"dump"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        const auto run = RunTarnwick(words);
        EXPECT_EQ(run.exitStatus, c.status) << c.name;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.name << ": " << run.err;
        // Errors belong on the error stream alone; a script reading the output must not get a
        // partial dump.
        EXPECT_EQ(run.out, "") << c.name;
    }
}

// The tags of the object's own properties in a dump (two spaces, then the tag), less named
// properties, whose numbers differ from file to file.
std::set<std::string> DumpedTags(const std::string& text) {
    // Exactly two spaces before 0x keep recipient properties out, as their third character is
    // another space.
    static const std::regex line("^  0x([0-9A-F]{8}) .*");
    std::set<std::string> tags;
    std::istringstream in(text);
    for (std::string each; std::getline(in, each);) {
        std::smatch match;
        // Comparing as text works because the tags are fixed-width upper-case hex, where digits
        // sort before letters. "7FFF001F" is kept; "8000001F" is dropped, since it is longer than
        // its prefix "8000".
        if (std::regex_match(each, match, line) && match[1].str() < "8000")
            tags.insert(match[1].str());
    }
    return tags;
}

// Makes the same cut at 8000 as DumpedTags, so that the two sets can be compared for equality;
// entries that start with '{' are left out as well.
std::set<std::string> Unnamed(const nlohmann::json& tags) {
    std::set<std::string> out;
    for (const nlohmann::json& tag : tags) {
        const std::string text = tag.get<std::string>();
        if (text[0] != '{' && text < "8000")
            out.insert(text);
    }
    return out;
}

// The node id in the first line of a message's dump: "message N of "..." (node 0x...)".
std::string NodeOf(const std::string& dump) {
    const std::string first = dump.substr(0, dump.find('\n'));
    // Searched from the end, because the quoted text earlier in the line could itself contain
    // "(node 0x".
    const std::size_t at = first.rfind("(node 0x");
    // Skips the eight characters of "(node 0x" and takes the eight hex digits after them. The
    // empty string for a line without a node matches no key of byNode.
    return at == std::string::npos ? "" : first.substr(at + 8, 8);
}

TEST(DumpCommandTest, ShowsWhatLibpffReadsOnOutlookFiles) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    const std::filesystem::path corpus = testing::CorpusFolder();
    if (corpus.empty() || !std::filesystem::is_directory(corpus / "pst"))
        GTEST_SKIP() << "the shared corpus of Outlook-made PSTs is absent";
    std::size_t messages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "pst")) {
        if (entry.path().extension() != ".pst")
            continue;
        const std::string file = entry.path().string();
        SCOPED_TRACE(file);
        const nlohmann::json libpff = testing::ReadPropertyTagsWithLibpff(entry.path());
        ASSERT_TRUE(libpff.is_object());
        const auto store = RunTarnwick({"dump", file, "#store"});
        ASSERT_EQ(store.exitStatus, 0) << store.err;
        // Equal sets mean that a tag missing from the dump and one too many both fail; the values
        // are not compared here.
        EXPECT_EQ(DumpedTags(store.out), Unnamed(libpff["store"][0]["tags"]));
        for (const nlohmann::json& folder : libpff["folder"]) {
            const auto dump = RunTarnwick({"dump", file, folder["where"].get<std::string>()});
            ASSERT_EQ(dump.exitStatus, 0) << dump.err;
            EXPECT_EQ(DumpedTags(dump.out), Unnamed(folder["tags"])) << folder["where"];
        }
        // Messages by node: libpff lists them in its own order, the dump in the table's.
        std::map<std::string, std::set<std::string>> byNode;
        // A set, so that a folder holding many messages is walked only once.
        std::set<std::string> places;
        for (const nlohmann::json& message : libpff["message"]) {
            char node[9];
            // Eight upper-case digits with leading zeros, the form the lookup by NodeOf needs: id
            // 0x200024 becomes "00200024".
            std::snprintf(node, sizeof node, "%08X", message["id"].get<unsigned>());
            byNode[node] = Unnamed(message["tags"]);
            places.insert(message["where"].get<std::string>());
        }
        for (const std::string& where : places) {
            // The number of messages is not known here, so the walk goes on until the command
            // fails, as it does for a number past the end.
            for (int k = 1;; ++k) {
                const auto dump = RunTarnwick({"dump", file, where + "/#" + std::to_string(k)});
                if (dump.exitStatus != 0)
                    break;
                const auto it = byNode.find(NodeOf(dump.out));
                if (it == byNode.end())
                    continue;  // not a message of class IPM.Note
                EXPECT_EQ(DumpedTags(dump.out), it->second) << where << " #" << k;
                ++messages;
            }
        }
    }
    // Without this count the test would pass even if no dumped node had matched one of libpff's.
    EXPECT_GT(messages, 0U) << "no message of the corpus was compared";
}

}  // namespace
}  // namespace tarnwick::store
