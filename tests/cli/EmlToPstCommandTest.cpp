// tarnwick eml-to-pst end to end, through the built command: folders and loose files land
// where the user expects, the result passes tarnwick check and reads back through libpff,
// readpst and pst-extractor, and real mail of the shared corpus converts message for message.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

#include "store/import/EmlImport.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

namespace tarnwick::store {
namespace {

using testing::RunTarnwick;
using testing::TempDir;

std::string Cli() {
    const char* cli = std::getenv("TARNWICK_CLI");
    return cli == nullptr ? std::string() : cli;
}

// A sort key for a file name that puts 2.eml before 10.eml: each run of digits as its value
// (by length after the leading zeros, then digit by digit) behind a '0', so that against any
// other byte it sorts where a digit would; each other byte as itself.
std::vector<std::string> NumberAwareKey(const std::string& name) {
    std::vector<std::string> key;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t j = i;
        if (std::isdigit(static_cast<unsigned char>(name[i]))) {
            while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])))
                ++j;
            std::string digits = name.substr(i, j - i);
            digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
            key.push_back("0" + std::string(1, static_cast<char>(digits.size())) + digits);
        } else {
            key.push_back(std::string(1, name[i]));
            j = i + 1;
        }
        i = j;
    }
    return key;
}

// The .eml files of a folder in numbered-name order, the order eml-to-pst adds them in.
std::vector<std::filesystem::path> EmlFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.is_regular_file() &&
            (file.path().extension() == ".eml" || file.path().extension() == ".EML"))
            files.push_back(file.path());
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        const auto ka = NumberAwareKey(a.filename().string());
        const auto kb = NumberAwareKey(b.filename().string());
        return ka != kb ? ka < kb : a < b;
    });
    return files;
}

// libpff 20180714 garbles characters outside the basic plane; both sides of a comparison put
// '?' for each of them.
std::string BasicPlane(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xF8) == 0xF0 && i + 3 < text.size()) {
            out.push_back('?');
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string Eml(const std::string& subject) {
    return "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: " + subject +
           "\r\nDate: Tue, 14 Nov 2023 22:13:20 +0000\r\n\r\nText of " + subject + "\r\n";
}

TEST(EmlToPstCommandTest, FoldersAndLooseFilesBecomePstFolders) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    dir.Write("Letters/b.eml", Eml("second"));
    dir.Write("Letters/a.eml", Eml("first"));
    dir.Write("Letters/notes.txt", "not mail");
    const auto loose = dir.Write("loose.eml", Eml("loose one"));
    const auto pst = dir / "out.pst";
    const auto run =
        RunTarnwick({"eml-to-pst", pst.string(), (dir / "Letters").string(), loose.string()});
    EXPECT_EQ(run.exitStatus, 0);
    const auto check = RunTarnwick({"check", pst.string()});
    EXPECT_EQ(check.exitStatus, 0) << check.out;
    const nlohmann::json tree = testing::ReadWithLibpff(pst);
    ASSERT_FALSE(tree.is_null());
    const nlohmann::json* letters =
        testing::FindFolder(tree, {"Top of Personal Folders", "Letters"});
    ASSERT_NE(letters, nullptr);
    ASSERT_EQ((*letters)["messages"].size(), 2U);
    EXPECT_EQ((*letters)["messages"][0]["subject"], "first");  // name order
    EXPECT_EQ((*letters)["messages"][1]["subject"], "second");
    EXPECT_EQ((*letters)["messages"][0]["recipients"][0]["email"], "bob@example.com");
    const nlohmann::json* imported =
        testing::FindFolder(tree, {"Top of Personal Folders", "Imported"});
    ASSERT_NE(imported, nullptr);
    ASSERT_EQ((*imported)["messages"].size(), 1U);
    EXPECT_EQ((*imported)["messages"][0]["subject"], "loose one");
}

// An EML export's folder (1.eml ... 12.eml) goes back into a PST in message order, read back
// through libpff.
TEST(EmlToPstCommandTest, NumberedFilesKeepTheirNumberOrder) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    for (int n : {10, 2, 12, 1, 11, 3, 9, 4, 8, 5, 7, 6})
        dir.Write("Export/" + std::to_string(n) + ".eml", Eml("m" + std::to_string(n)));
    const auto pst = dir / "out.pst";
    const auto run = RunTarnwick({"eml-to-pst", pst.string(), (dir / "Export").string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const nlohmann::json tree = testing::ReadWithLibpff(pst);
    ASSERT_FALSE(tree.is_null());
    const nlohmann::json* folder = testing::FindFolder(tree, {"Top of Personal Folders", "Export"});
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ((*folder)["messages"].size(), 12U);
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ((*folder)["messages"][i]["subject"], "m" + std::to_string(i + 1)) << i;
}

// Runs tarnwick with this thread (and so the child) allowed onto one core only: the import
// then runs on one worker instead of several.
testing::CommandResult RunOnOneCore(const std::vector<std::string>& arguments) {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (::sched_getaffinity(0, sizeof all, &all) != 0)
        return {};
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ::sched_setaffinity(0, sizeof one, &one);
    testing::CommandResult run = RunTarnwick(arguments);
    ::sched_setaffinity(0, sizeof all, &all);
    return run;
}

// A tree as an EML export with --hierarchy leaves it, with a file whose header block never
// ends in the middle, a folder without messages, a folder whose messages are all one level
// further down, and two sub-folders whose names differ only in case. Converted on one core
// and on all of them, it gives the same PST as libpff and readpst read it: messages in number
// order, the failing file skipped with its line in its place, the empty folder left out.
TEST(EmlToPstCommandTest, ATreeConvertsTheSameOnOneWorkerAsOnMany) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    for (int n = 1; n <= 40; ++n) {
        if (n == 17) {
            std::string endless = "Subject: endless\r\n";
            while (endless.size() <= kMaxHeaderBlock)
                endless += "X-Filler: " + std::string(990, 'f') + "\r\n";
            dir.Write("Tree/17.eml", endless);
        } else {
            dir.Write("Tree/" + std::to_string(n) + ".eml", Eml("m" + std::to_string(n)));
        }
    }
    for (int n = 1; n <= 3; ++n) {
        dir.Write("Tree/Sub/" + std::to_string(n) + ".eml", Eml("upper" + std::to_string(n)));
        dir.Write("Tree/sub/" + std::to_string(n) + ".eml", Eml("lower" + std::to_string(n)));
    }
    dir.Write("Tree/empty/notes.txt", "no mail here");
    dir.Write("Tree/outer/inner/1.eml", Eml("deep"));
    const std::string tree = (dir / "Tree").string();

    const auto many = RunTarnwick({"--verbose", "eml-to-pst", (dir / "many.pst").string(), tree});
    const auto one = RunOnOneCore({"--verbose", "eml-to-pst", (dir / "one.pst").string(), tree});
    for (const auto* run : {&many, &one}) {
        EXPECT_EQ(run->exitStatus, 1) << run->err;  // one file was skipped
        const std::size_t before = run->err.find("Imported: " + tree + "/16.eml\n");
        const std::size_t skipped =
            run->err.find("Skipped " + tree + "/17.eml: the header block of " + tree +
                          "/17.eml does not end within 16 MiB\n");
        const std::size_t after = run->err.find("Imported: " + tree + "/18.eml\n");
        ASSERT_NE(skipped, std::string::npos) << run->err;
        EXPECT_LT(before, skipped);
        EXPECT_LT(skipped, after);
        EXPECT_NE(after, std::string::npos);
    }
    EXPECT_EQ(many.out, "46\t" + (dir / "many.pst").string() + "\n");
    EXPECT_EQ(one.out, "46\t" + (dir / "one.pst").string() + "\n");

    const nlohmann::json read = testing::ReadWithLibpff(dir / "many.pst");
    ASSERT_FALSE(read.is_null());
    EXPECT_EQ(read, testing::ReadWithLibpff(dir / "one.pst"));
    const nlohmann::json* top = testing::FindFolder(read, {"Top of Personal Folders", "Tree"});
    ASSERT_NE(top, nullptr);
    ASSERT_EQ((*top)["messages"].size(), 39U);
    for (std::size_t i = 0; i < 39; ++i) {
        const int n = static_cast<int>(i) + (i < 16 ? 1 : 2);
        EXPECT_EQ((*top)["messages"][i]["subject"], "m" + std::to_string(n)) << i;
    }
    std::vector<std::string> folders;
    for (const auto& folder : (*top)["folders"])
        folders.push_back(folder["name"]);
    EXPECT_EQ(folders, (std::vector<std::string>{"Sub", "outer", "sub (2)"}));
    const nlohmann::json* lower =
        testing::FindFolder(read, {"Top of Personal Folders", "Tree", "sub (2)"});
    ASSERT_NE(lower, nullptr);
    ASSERT_EQ((*lower)["messages"].size(), 3U);
    EXPECT_EQ((*lower)["messages"][0]["subject"], "lower1");
    const nlohmann::json* deep =
        testing::FindFolder(read, {"Top of Personal Folders", "Tree", "outer", "inner"});
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ((*deep)["messages"].size(), 1U);
    EXPECT_EQ((*deep)["messages"][0]["subject"], "deep");

    std::vector<std::string> readpstMany = testing::ReadWithReadpst(dir / "many.pst");
    std::vector<std::string> readpstOne = testing::ReadWithReadpst(dir / "one.pst");
    std::sort(readpstMany.begin(), readpstMany.end());
    std::sort(readpstOne.begin(), readpstOne.end());
    EXPECT_EQ(readpstMany.size(), 46U);
    EXPECT_EQ(readpstMany, readpstOne);
}

TEST(EmlToPstCommandTest, MissingInputIsReportedAndTheRestIsWritten) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const auto good = dir.Write("good.eml", Eml("good"));
    const auto pst = dir / "out.pst";
    const auto run =
        RunTarnwick({"eml-to-pst", pst.string(), good.string(), (dir / "missing.eml").string()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE((run.out + run.err).find("missing.eml"), std::string::npos);
    EXPECT_EQ(RunTarnwick({"check", pst.string()}).exitStatus, 0);
    // A sound but empty store would pass the check too: the good message must be in it.
    const nlohmann::json tree = testing::ReadWithLibpff(pst);
    const nlohmann::json* imported =
        testing::FindFolder(tree, {"Top of Personal Folders", "Imported"});
    ASSERT_NE(imported, nullptr) << tree.dump();
    ASSERT_EQ((*imported)["messages"].size(), 1U);
    EXPECT_EQ((*imported)["messages"][0]["subject"], "good");
}

TEST(EmlToPstCommandTest, EntriesThatAreNoMessageFilesGetALineEach) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    dir.Write("in/good.eml", Eml("good"));
    dir.Write("elsewhere/x.eml", Eml("outside"));
    std::filesystem::create_symlink(dir / "nowhere.eml", dir / "in" / "dangling.eml");
    std::filesystem::create_symlink(dir / "in" / "loop.eml", dir / "in" / "loop.eml");
    ASSERT_EQ(::mkfifo((dir / "in" / "fifo.eml").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "in" / "folder.eml");
    const auto pst = dir / "out.pst";
    const auto run = RunTarnwick({"eml-to-pst", pst.string(), (dir / "in").string()});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    for (const char* line :
         {"dangling.eml: a link to nothing", "loop.eml: Too many levels of symbolic links",
          "fifo.eml: a FIFO", "folder.eml: a folder"}) {
        EXPECT_NE(run.err.find(std::string("Skipped ") + (dir / "in").string() + "/" + line),
                  std::string::npos)
            << line << "\n"
            << run.err;
    }
    EXPECT_EQ(run.out, "1\t" + pst.string() + "\n");
}

TEST(EmlToPstCommandTest, AFolderThatCannotBeListedIsAnError) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser lists every folder";
    TempDir dir;
    dir.Write("in/good.eml", Eml("good"));
    dir.Write("in/locked/hidden.eml", Eml("hidden"));
    std::filesystem::permissions(dir / "in" / "locked", std::filesystem::perms::none);
    const auto run = RunTarnwick({"eml-to-pst", (dir / "out.pst").string(), (dir / "in").string()});
    std::filesystem::permissions(dir / "in" / "locked", std::filesystem::perms::owner_all);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("Cannot list the folder " + (dir / "in" / "locked").string()),
              std::string::npos)
        << run.err;
}

TEST(EmlToPstCommandTest, UnwritableDestinationLeavesNothing) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const auto good = dir.Write("good.eml", Eml("good"));
    const auto run =
        RunTarnwick({"eml-to-pst", (dir / "no-such-folder" / "out.pst").string(), good.string()});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("the folder " + (dir / "no-such-folder").string() + " does not exist"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(RunTarnwick({"eml-to-pst"}).exitStatus, 2);
}

// Mailing lists add their footer as a text part after the sender's message; the PST keeps both,
// in that order, in the plain and in the HTML body, as libpff reads them.
TEST(EmlToPstCommandTest, ListFootersFollowTheMessageInBothBodies) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    const std::filesystem::path fixtures =
        std::filesystem::path(TARNWICK_SOURCE_DIR) / "tests/data/content";
    TempDir dir;
    const auto pst = dir / "lists.pst";
    const auto run =
        RunTarnwick({"eml-to-pst", pst.string(), (fixtures / "list-footer-mixed.eml").string(),
                     (fixtures / "list-footer-after-alternative.eml").string(),
                     (fixtures / "list-footer-after-html.eml").string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const nlohmann::json tree = testing::ReadWithLibpff(pst);
    const nlohmann::json* imported =
        testing::FindFolder(tree, {"Top of Personal Folders", "Imported"});
    ASSERT_NE(imported, nullptr);
    const nlohmann::json& messages = (*imported)["messages"];
    ASSERT_EQ(messages.size(), 3U);

    const std::string pre =
        "<pre style=\"white-space: pre-wrap; word-wrap: break-word; font-family: inherit\">";
    // This file has LF line ends, which the importer keeps; the join starts a line with CR LF.
    EXPECT_EQ(messages[0]["plain"],
              "The runner ran out of disk space; I cleared the cache and the build is green "
              "again. Jos\xC3\xA9 will add a clean-up step.\n\nRenate\r\n" +
                  std::string(69, '-') +
                  "\nTo unsubscribe, e-mail: dev-unsubscribe@lists.example.org\n"
                  "For additional commands, e-mail: dev-help@lists.example.org\n");
    EXPECT_TRUE(messages[0]["html"].is_null());

    const std::string mailman = std::string(47, '_') +
                                "\r\nUsers mailing list\r\nusers@lists.example.org\r\n"
                                "https://lists.example.org/mailman/listinfo/users\r\n";
    EXPECT_EQ(messages[1]["plain"],
              "Notes are in the wiki; the release moves to Friday.\r\n" + mailman);
    EXPECT_EQ(messages[1]["html"],
              "<html><head></head><body><p>Notes are in the <a "
              "href=\"https://wiki.example.org/notes\">wiki</a>; the release moves to "
              "<b>Friday</b>.</p>" +
                  pre + mailman + "</pre></body></html>\r\n");

    EXPECT_EQ(messages[2]["html"],
              "<!DOCTYPE html><html><head><title>Release 4.2</title></head><BODY><p>Release 4.2 "
              "is out: the &lt;config&gt; file moved to <code>etc/</code>.</p>" +
                  pre +
                  "To unsubscribe, e-mail: announce-unsubscribe@lists.example.org\r\n"
                  "List archive: &lt;https://lists.example.org/archive/announce&gt;\r\n"
                  "</pre></BODY></html>");
    EXPECT_EQ(messages[2]["plain"],
              "Release 4.2 is out: the <config> file moved to etc/.\r\n\r\n"
              "To unsubscribe, e-mail: announce-unsubscribe@lists.example.org\r\n"
              "List archive: <https://lists.example.org/archive/announce>")
        << "the plain body is the text of the whole HTML, not the footer alone";
}

// One folder of the corpus and the PST folder it became.
struct FolderPair {
    const nlohmann::json* read;
    std::filesystem::path source;
};

// `read` for `source`, then the PST sub-folders eml-to-pst made of its sub-folders, by name.
void CollectPairs(const nlohmann::json& read, const std::filesystem::path& source,
                  std::vector<FolderPair>& pairs) {
    pairs.push_back({&read, source});
    for (const nlohmann::json& child : read["folders"]) {
        const std::filesystem::path sub = source / child["name"].get<std::string>();
        if (std::filesystem::is_directory(sub))
            CollectPairs(child, sub, pairs);
    }
}

// Every corpus folder with its PST folder: the top-level folders by name below "Top of
// Personal Folders" (sub-folders below them), the loose messages in "Imported".
std::vector<FolderPair> PairsOf(const nlohmann::json& tree, const std::filesystem::path& root,
                                const std::vector<std::filesystem::path>& topFolders) {
    std::vector<FolderPair> pairs;
    for (const std::filesystem::path& folder : topFolders) {
        const nlohmann::json* read =
            testing::FindFolder(tree, {"Top of Personal Folders", folder.filename().string()});
        EXPECT_NE(read, nullptr) << folder;
        if (read != nullptr)
            CollectPairs(*read, folder, pairs);
    }
    if (!EmlFilesIn(root).empty()) {
        const nlohmann::json* imported =
            testing::FindFolder(tree, {"Top of Personal Folders", "Imported"});
        EXPECT_NE(imported, nullptr);
        if (imported != nullptr)
            pairs.push_back({imported, root});
    }
    return pairs;
}

// Every folder of .eml files in the shared corpus becomes a PST folder (sub-folders below their
// folder, the loose messages in "Imported"); every message must come back through libpff with
// the subject the importer read, and through readpst. A single-part text message must come back
// with the plain body an independent reader of the .eml expects.
TEST(EmlToPstCommandTest, CorpusMailConvertsMessageForMessage) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    const std::filesystem::path corpus = testing::CorpusFolder();
    if (corpus.empty() || !std::filesystem::exists(corpus / "eml"))
        GTEST_SKIP() << "the shared corpus is absent";
    const std::filesystem::path root = corpus / "eml";
    std::vector<std::filesystem::path> topFolders;
    std::size_t expected = EmlFilesIn(root).size();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_directory())
            continue;
        expected += EmlFilesIn(entry.path()).size();
        if (entry.path().parent_path() == root)
            topFolders.push_back(entry.path());
    }
    std::sort(topFolders.begin(), topFolders.end());
    TempDir dir;
    const auto pst = dir / "corpus.pst";
    std::vector<std::string> arguments{"eml-to-pst", pst.string()};
    for (const auto& folder : topFolders)
        arguments.push_back(folder.string());
    for (const auto& file : EmlFilesIn(root))
        arguments.push_back(file.string());
    const auto run = RunTarnwick(arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto check = RunTarnwick({"check", pst.string()});
    EXPECT_EQ(check.exitStatus, 0) << check.out.substr(0, 2000);

    const nlohmann::json tree = testing::ReadWithLibpff(pst);
    ASSERT_FALSE(tree.is_null());
    const std::vector<FolderPair> pairs = PairsOf(tree, root, topFolders);
    std::vector<std::filesystem::path> allFiles;
    for (const FolderPair& pair : pairs) {
        const std::vector<std::filesystem::path> files = EmlFilesIn(pair.source);
        allFiles.insert(allFiles.end(), files.begin(), files.end());
    }
    const nlohmann::json plainBodies = testing::ExpectedPlainBodies(allFiles);
    ASSERT_TRUE(plainBodies.is_object()) << "plain_bodies.py failed";
    std::size_t checked = 0;
    std::size_t bodiesCompared = 0;
    for (const FolderPair& pair : pairs) {
        const nlohmann::json& messages = (*pair.read)["messages"];
        const std::vector<std::filesystem::path> files = EmlFilesIn(pair.source);
        ASSERT_EQ(messages.size(), files.size()) << pair.source;
        for (std::size_t k = 0; k < files.size(); ++k) {
            const mapi::Message message = ImportFile(files[k]);
            EXPECT_EQ(BasicPlane(messages[k]["subject"]),
                      BasicPlane(std::string(message.props.Bytes(mapi::PidTagSubject))))
                << files[k];
            EXPECT_EQ(messages[k]["attachments"].size(), message.attachments.size()) << files[k];
            const nlohmann::json& plain = plainBodies[files[k].string()];
            if (plain.is_string()) {
                EXPECT_EQ(BasicPlane(messages[k]["plain"]), BasicPlane(plain)) << files[k];
                ++bodiesCompared;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, expected) << "every .eml of the corpus is in the PST once";
    EXPECT_GT(bodiesCompared, 0U) << "no single-part text message in the corpus";
    EXPECT_EQ(testing::ReadWithReadpst(pst).size(), expected)
        << "readpst exported a different number of messages";

    // pst-extractor decodes UTF-16 in full, so its texts must equal the importer's exactly.
    const testing::PstExtractorView extractor = testing::ReadWithPstExtractor(pst);
    ASSERT_TRUE(extractor.error.empty()) << extractor.error;
    EXPECT_EQ(testing::PstExtractorComplaints(extractor.tree), std::vector<std::string>{});
    for (const FolderPair& pair : PairsOf(extractor.tree, root, topFolders)) {
        const nlohmann::json& messages = (*pair.read)["messages"];
        const std::vector<std::filesystem::path> files = EmlFilesIn(pair.source);
        ASSERT_EQ(messages.size(), files.size()) << "pst-extractor: " << pair.source;
        for (std::size_t k = 0; k < files.size(); ++k) {
            testing::ExpectSameMessageAsExtractor(ImportFile(files[k]), messages[k],
                                                  "pst-extractor: " + files[k].string());
        }
    }
}

}  // namespace
}  // namespace tarnwick::store
