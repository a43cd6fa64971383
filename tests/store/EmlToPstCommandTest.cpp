// tarnwick eml-to-pst end to end, through the built command: folders and loose files land
// where the user expects, the result passes tarnwick check and reads back through libpff,
// readpst and pst-extractor, and real mail of the shared corpus converts message for message.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "store/import/EmlImport.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace tarnwick::store {
namespace {

using testing::Quote;
using testing::RunCommand;
using testing::TempDir;

// An unset variable gives an empty string, which the tests take as the signal to skip themselves
// instead of running a command with no name.
std::string Cli() {
    const char* cli = std::getenv("TARNWICK_CLI");
    return cli == nullptr ? std::string() : cli;
}

// The .eml files of a folder in name order, the order eml-to-pst adds them in.
std::vector<std::filesystem::path> EmlFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        // The extension is compared exactly, in lower or upper case. This must stay the same rule
        // as in the corpus test's count, or the totals there would disagree.
        if (file.is_regular_file() &&
            (file.path().extension() == ".eml" || file.path().extension() == ".EML"))
            files.push_back(file.path());
    }
    // A directory iterator gives entries in no particular order. Sorting makes the k-th path here
    // the k-th message of the PST folder.
    std::sort(files.begin(), files.end());
    return files;
}

// libpff 20180714 garbles characters outside the basic plane; both sides of a comparison put
// '?' for each of them.
std::string BasicPlane(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A byte of the form 11110xxx starts a four-byte UTF-8 sequence, which is how characters
        // outside the basic plane are written. The length test leaves a sequence cut off at the
        // end to be copied as it is.
        if ((static_cast<unsigned char>(text[i]) & 0xF8) == 0xF0 && i + 3 < text.size()) {
            out.push_back('?');
            // With the loop's own step this passes over four bytes, so F0 9F 98 80 becomes a
            // single question mark.
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A small complete message with the subject repeated in its text. The sender, recipient and date
// are fixed, so the tests can tell messages apart by subject alone.
std::string Eml(const std::string& subject) {
    return "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: " + subject +
           "\r\nDate: Tue, 14 Nov 2023 22:13:20 +0000\r\n\r\nText of " + subject + "\r\n";
}

TEST(EmlToPstCommandTest, FoldersAndLooseFilesBecomePstFolders) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    // b.eml is written before a.eml, so that the order checked below has to come from the names
    // and not from the order of creation.
    dir.Write("Letters/b.eml", Eml("second"));
    dir.Write("Letters/a.eml", Eml("first"));
    // Not a message file: it must neither get into the folder, which is expected to hold two
    // messages, nor turn the exit status into a failure.
    dir.Write("Letters/notes.txt", "not mail");
    const auto loose = dir.Write("loose.eml", Eml("loose one"));
    const auto pst = dir / "out.pst";
    // The paths go through a shell, so each is quoted. The destination comes first, then the
    // inputs, here a folder and a single file.
    const auto run = RunCommand(Quote(Cli()) + " eml-to-pst " + Quote(pst) + " " +
                                Quote(dir / "Letters") + " " + Quote(loose) + " 2>/dev/null");
    EXPECT_EQ(run.status, 0);
    const auto check = RunCommand(Quote(Cli()) + " check " + Quote(pst));
    EXPECT_EQ(check.status, 0) << check.text;
    const nlohmann::json tree = testing::ReadWithLibpff(pst);
    // The lookups below need a tree, so a PST that could not be read has to end the test here.
    ASSERT_FALSE(tree.is_null());
    const nlohmann::json* letters =
        testing::FindFolder(tree, {"Top of Personal Folders", "Letters"});
    ASSERT_NE(letters, nullptr);
    ASSERT_EQ((*letters)["messages"].size(), 2U);
    EXPECT_EQ((*letters)["messages"][0]["subject"], "first");  // name order
    EXPECT_EQ((*letters)["messages"][1]["subject"], "second");
    EXPECT_EQ((*letters)["messages"][0]["recipients"][0]["email"], "bob@example.com");
    // A file named directly has no folder to take a name from, so it goes into one called
    // Imported, next to Letters.
    const nlohmann::json* imported =
        testing::FindFolder(tree, {"Top of Personal Folders", "Imported"});
    ASSERT_NE(imported, nullptr);
    ASSERT_EQ((*imported)["messages"].size(), 1U);
    EXPECT_EQ((*imported)["messages"][0]["subject"], "loose one");
}

TEST(EmlToPstCommandTest, MissingInputIsReportedAndTheRestIsWritten) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const auto good = dir.Write("good.eml", Eml("good"));
    const auto pst = dir / "out.pst";
    const auto run = RunCommand(Quote(Cli()) + " eml-to-pst " + Quote(pst) + " " + Quote(good) +
                                " " + Quote(dir / "missing.eml") + " 2>&1");
    // One bad input makes the exit status 1 even though a PST was written. The checks below hold
    // both halves of that: the missing file is named, and the result passes the checker.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.text.find("missing.eml"), std::string::npos);
    EXPECT_EQ(RunCommand(Quote(Cli()) + " check " + Quote(pst)).status, 0);
}

// Puts one good message among four entries that carry the .eml extension but are no regular files.
// Each of the four must be reported with its own reason, and the good one still written.
TEST(EmlToPstCommandTest, EntriesThatAreNoMessageFilesGetALineEach) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    dir.Write("in/good.eml", Eml("good"));
    std::filesystem::create_symlink(dir / "nowhere.eml", dir / "in" / "dangling.eml");
    // A link to itself can be created but not resolved, which gives the system's error for too
    // many levels of links.
    std::filesystem::create_symlink(dir / "in" / "loop.eml", dir / "in" / "loop.eml");
    // Opening a FIFO for reading normally blocks until something writes to it, so the command has
    // to recognise it without waiting on it. If it did not, this test would hang.
    ASSERT_EQ(::mkfifo((dir / "in" / "fifo.eml").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "in" / "folder.eml");
    const auto pst = dir / "out.pst";
    const auto run =
        RunCommand(Quote(Cli()) + " eml-to-pst " + Quote(pst) + " " + Quote(dir / "in") + " 2>&1");
    EXPECT_EQ(run.status, 1) << run.text;
    for (const char* line :
         {"dangling.eml: a link to nothing", "loop.eml: Too many levels of symbolic links",
          "fifo.eml: a FIFO", "folder.eml: a folder"}) {
        // Builds the full expected text, such as Skipped, the path of the input folder, a slash
        // and then fifo.eml: a FIFO.
        EXPECT_NE(run.text.find(std::string("Skipped ") + (dir / "in").string() + "/" + line),
                  std::string::npos)
            << line << "\n"
            << run.text;
    }
    // The four skipped entries must not be counted as written.
    EXPECT_NE(run.text.find("Total number of emails written: (1)"), std::string::npos);
}

TEST(EmlToPstCommandTest, AFolderThatCannotBeListedIsAnError) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    // Permissions do not stop the superuser, so the folder would be listed and the expected error
    // would not come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser lists every folder";
    TempDir dir;
    dir.Write("in/good.eml", Eml("good"));
    std::filesystem::permissions(dir / "in", std::filesystem::perms::none);
    const auto run = RunCommand(Quote(Cli()) + " eml-to-pst " + Quote(dir / "out.pst") + " " +
                                Quote(dir / "in") + " 2>&1");
    // Restored right after the command and before the checks, so that the temporary folder can be
    // listed and removed again whatever they find.
    std::filesystem::permissions(dir / "in", std::filesystem::perms::owner_all);
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_NE(run.text.find("Cannot list the folder " + (dir / "in").string()), std::string::npos)
        << run.text;
}

TEST(EmlToPstCommandTest, UnwritableDestinationLeavesNothing) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const auto good = dir.Write("good.eml", Eml("good"));
    // The parent folder of the destination does not exist. The input is good, so the failure can
    // only come from the output side.
    const auto run =
        RunCommand(Quote(Cli()) + " eml-to-pst " + Quote(dir / "no-such-folder" / "out.pst") + " " +
                   Quote(good) + " 2>&1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.text.find("Cannot write"), std::string::npos) << run.text;
    // Called without a destination or inputs, the command must return 2, which sets wrong usage
    // apart from the 1 of a failed conversion.
    EXPECT_EQ(RunCommand(Quote(Cli()) + " eml-to-pst 2>/dev/null").status, 2);
}

// Every folder of .eml files in the shared corpus becomes a PST folder; every message must come
// back through libpff with the subject the importer read, and through readpst.
TEST(EmlToPstCommandTest, CorpusMailConvertsMessageForMessage) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    const std::filesystem::path corpus = testing::CorpusFolder();
    if (corpus.empty() || !std::filesystem::exists(corpus / "eml"))
        GTEST_SKIP() << "the shared corpus is absent";
    std::vector<std::filesystem::path> folders;
    std::size_t expected = 0;
    // The iterator yields what lies below corpus/eml but not that folder itself, so messages lying
    // directly in it are not part of this test.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus / "eml")) {
        if (!entry.is_directory())
            continue;
        std::size_t here = 0;
        for (const auto& file : std::filesystem::directory_iterator(entry.path())) {
            if (file.is_regular_file() &&
                (file.path().extension() == ".eml" || file.path().extension() == ".EML"))
                ++here;
        }
        // A folder that holds only other folders is left out, since its subfolders are visited in
        // their own right. The order of this list is the order of the arguments, and later of the
        // PST folders.
        if (here > 0) {
            folders.push_back(entry.path());
            expected += here;
        }
    }
    TempDir dir;
    const auto pst = dir / "corpus.pst";
    std::string command = Quote(Cli()) + " eml-to-pst " + Quote(pst);
    for (const auto& folder : folders)
        command += " " + Quote(folder);
    const auto run = RunCommand(command + " 2>/dev/null");
    // Status 0 is required: one skipped or failed file would shift the messages after it, and the
    // comparison by position would mean nothing.
    ASSERT_EQ(run.status, 0);
    const auto check = RunCommand(Quote(Cli()) + " check " + Quote(pst));
    EXPECT_EQ(check.status, 0) << check.text.substr(0, 2000);

    const nlohmann::json tree = testing::ReadWithLibpff(pst);
    ASSERT_FALSE(tree.is_null());
    const nlohmann::json* top = testing::FindFolder(tree, {"Top of Personal Folders"});
    ASSERT_NE(top, nullptr);
    std::size_t read = 0;
    std::size_t checked = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // Folders are matched by position, not by name: the first input is at index 1, the second
        // at index 2, and so on.
        const nlohmann::json& folder = (*top)["folders"][i + 1];  // after Deleted Items
        const std::vector<std::filesystem::path> files = EmlFilesIn(folders[i]);
        // Equal counts are needed before the loop pairs messages and files by index.
        ASSERT_EQ(folder["messages"].size(), files.size()) << folders[i];
        for (std::size_t k = 0; k < files.size(); ++k) {
            // The file is imported again in this process, and that result is the standard for what
            // comes back out of the PST.
            const mapi::Message message = ImportFile(files[k]);
            EXPECT_EQ(BasicPlane(folder["messages"][k]["subject"]),
                      BasicPlane(std::string(message.props.Bytes(mapi::PidTagSubject))))
                << files[k];
            EXPECT_EQ(folder["messages"][k]["attachments"].size(), message.attachments.size())
                << files[k];
            ++checked;
        }
        read += folder["messages"].size();
    }
    // The first total counts the messages libpff found, the second the comparisons made. Both must
    // equal the count taken from the corpus before the conversion.
    EXPECT_EQ(read, expected);
    EXPECT_EQ(checked, expected);
    EXPECT_EQ(testing::ReadWithReadpst(pst).size(), expected)
        << "readpst exported a different number of messages";

    // pst-extractor decodes UTF-16 in full, so its texts must equal the importer's exactly.
    const testing::PstExtractorView extractor = testing::ReadWithPstExtractor(pst);
    // A tool that cannot be run skips just this last part, after the checks through libpff and
    // readpst have been made. A tool that ran and failed is caught as an error below.
    if (!extractor.unavailable.empty())
        GTEST_SKIP() << "pst-extractor not checked: " << extractor.unavailable;
    ASSERT_TRUE(extractor.error.empty()) << extractor.error;
    EXPECT_EQ(testing::PstExtractorComplaints(extractor.tree), std::vector<std::string>{});
    const nlohmann::json* extractorTop =
        testing::FindFolder(extractor.tree, {"Top of Personal Folders"});
    ASSERT_NE(extractorTop, nullptr);
    // One folder more than the inputs, because Deleted Items comes first here too. This has to
    // hold before the loop indexes with i + 1.
    ASSERT_EQ((*extractorTop)["folders"].size(), folders.size() + 1);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const nlohmann::json& folder = (*extractorTop)["folders"][i + 1];
        const std::vector<std::filesystem::path> files = EmlFilesIn(folders[i]);
        ASSERT_EQ(folder["messages"].size(), files.size()) << "pst-extractor: " << folders[i];
        for (std::size_t k = 0; k < files.size(); ++k) {
            // Compares the whole message as the helper sees it, with no replacing of characters as
            // in the libpff comparison above. The label names the file in a failure.
            testing::ExpectSameMessageAsExtractor(ImportFile(files[k]), folder["messages"][k],
                                                  "pst-extractor: " + files[k].string());
        }
    }
}

}  // namespace
}  // namespace tarnwick::store
