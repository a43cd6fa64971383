// `tarnwick convert --mail-folder-tree` over a generated Thunderbird profile folder, as a user
// gives it every file the file dialog's Search finds (index files and empty mailboxes too):
// the folders the PST readers find, the output folders on disk, and the log lines for what
// was passed over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/cli/CliProcess.h"
#include "tests/cli/ConvertRun.h"
#include "tests/output/PstReaders.h"
#include "tests/store/MessageFileReaders.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::RunTarnwickIn;
using testing::TempDir;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Message(const std::string& subject) {
    return "From - Tue Nov 14 22:13:20 2023\nFrom: Ann <ann@example.com>\nSubject: " + subject +
           "\nDate: Tue, 14 Nov 2023 22:13:20 +0000\n\nText of " + subject + "\n\n";
}

// The start of a Mork index as Thunderbird writes it: no "From " line, so a scan alone would
// take it for one message.
const char* const kIndex = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n< <(a=c)> // (f=iso-8859-1)\n";

const char* const kAccount = "profile/Mail/Local Folders";

// The profile's files, in the order a search lists them.
const std::vector<std::pair<std::string, std::string>>& ProfileFiles() {
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"Drafts", ""},
        {"Drafts.sbd/Old", Message("old draft")},
        {"Inbox", Message("inbox one") + Message("inbox two")},
        {"Inbox.msf", kIndex},
        {"Inbox.sbd/Empty", ""},
        {"Inbox.sbd/Work", Message("work one")},
        {"Inbox.sbd/Work.msf", kIndex},
        {"Inbox.sbd/Work.sbd/2019", Message("2019 one") + Message("2019 two")},
        {"Trash", Message("trashed")},
    };
    return files;
}

// Writes the profile into `dir` and returns the arguments naming every file of it.
std::vector<std::string> WriteProfile(const TempDir& dir) {
    std::vector<std::string> arguments;
    for (const auto& [name, bytes] : ProfileFiles()) {
        const fs::path path = dir.Write(std::string(kAccount) + "/" + name, bytes);
        arguments.push_back(path.string());
    }
    return arguments;
}

using Outcome = testing::ConvertOutcome;
using testing::HaveCli;

Outcome Convert(const TempDir& dir, const std::string& kind, const std::string& dest,
                std::vector<std::string> extra, const std::vector<std::string>& files) {
    fs::create_directories(dir / "work");
    fs::create_directories(dir / dest);
    std::vector<std::string> arguments = {
        "convert", "--temp", (dir / "work").string(), "--to", kind, "--dest", dest};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.insert(arguments.end(), files.begin(), files.end());
    return Outcome{RunTarnwickIn(dir.path(), arguments)};
}

// Every file below `folder`, as relative paths, sorted.
std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const testing::Outline& TreeOutline() {
    // Drafts holds no messages of its own but a folder below it, so it is there without being
    // listed; Inbox/Empty and the index files are not there at all.
    static const testing::Outline outline = {
        {"Drafts/Old", {"old draft"}}, {"Inbox", {"inbox one", "inbox two"}},
        {"Inbox/Work", {"work one"}},  {"Inbox/Work/2019", {"2019 one", "2019 two"}},
        {"Trash", {"trashed"}},
    };
    return outline;
}

TEST(ConvertMailFolderTree, SinglePstFollowsTheTree) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const std::vector<std::string> files = WriteProfile(dir);
    const Outcome run =
        Convert(dir, "single-pst", "pst", {"--mail-folder-tree", "--verify"}, files);
    EXPECT_EQ(run.process.exitStatus, 0) << run.Printed();
    const std::string account = (dir / kAccount).string();
    for (const char* index : {"/Inbox.msf", "/Inbox.sbd/Work.msf"}) {
        EXPECT_TRUE(Has(run.Printed(), "Passed over " + account + index +
                                           ": a mail folder's index file (.msf), not a mailbox."))
            << run.Printed();
    }
    for (const char* empty : {"/Drafts", "/Inbox.sbd/Empty"}) {
        EXPECT_TRUE(
            Has(run.Printed(), "Passed over " + account + empty + ": it holds no messages."))
            << run.Printed();
    }
    EXPECT_TRUE(Has(run.Printed(), "Saved 7 message(s) into 1 PST file(s)")) << run.Printed();
    testing::ExpectReadersSee(dir / "pst/Resultant.pst", TreeOutline());
    // Nothing but the tree's folders: no folder for an empty mailbox or an index.
    const nlohmann::json read = testing::ReadWithLibpff(dir / "pst/Resultant.pst");
    const std::string text = read.dump();
    EXPECT_FALSE(Has(text, "\"Empty\"")) << text;
    EXPECT_FALSE(Has(text, ".msf")) << text;
    EXPECT_FALSE(Has(text, "Local Folders")) << text;
}

TEST(ConvertMailFolderTree, SeparatePstsEachHoldTheirChain) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const std::vector<std::string> files = WriteProfile(dir);
    // The tree replaces the absolute path that --hierarchy alone would rebuild.
    const Outcome run = Convert(dir, "pst", "pst", {"--mail-folder-tree", "--hierarchy"}, files);
    EXPECT_EQ(run.process.exitStatus, 0) << run.Printed();
    EXPECT_EQ(FilesBelow(dir / "pst"), (std::vector<std::string>{"2019.PST", "INBOX.PST", "OLD.PST",
                                                                 "TRASH.PST", "WORK.PST"}));
    testing::ExpectReadersSee(dir / "pst/2019.PST",
                              {{"Inbox/Work/2019", {"2019 one", "2019 two"}}});
    testing::ExpectReadersSee(dir / "pst/WORK.PST", {{"Inbox/Work", {"work one"}}});
    testing::ExpectReadersSee(dir / "pst/OLD.PST", {{"Drafts/Old", {"old draft"}}});
}

TEST(ConvertMailFolderTree, MessageFilesGoIntoTheTreesFolders) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const std::vector<std::string> files = WriteProfile(dir);
    const Outcome eml = Convert(dir, "eml", "eml", {"--mail-folder-tree"}, files);
    EXPECT_EQ(eml.process.exitStatus, 0) << eml.Printed();
    EXPECT_EQ(FilesBelow(dir / "eml"),
              (std::vector<std::string>{"Drafts/Old/1.eml", "Inbox/1.eml", "Inbox/2.eml",
                                        "Inbox/Work/1.eml", "Inbox/Work/2019/1.eml",
                                        "Inbox/Work/2019/2.eml", "Trash/1.eml"}));
    EXPECT_FALSE(fs::exists(dir / "eml/Inbox/Empty"));
    EXPECT_EQ(testing::ReadFileBytes(dir / "eml/Inbox/Work/2019/1.eml"),
              "From: Ann <ann@example.com>\r\nSubject: 2019 one\r\n"
              "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n\r\nText of 2019 one\r\n");

    const Outcome msg = Convert(dir, "msg", "msg", {"--mail-folder-tree"}, files);
    EXPECT_EQ(msg.process.exitStatus, 0) << msg.Printed();
    EXPECT_EQ(FilesBelow(dir / "msg"),
              (std::vector<std::string>{"Drafts/Old/1.msg", "Inbox/1.msg", "Inbox/2.msg",
                                        "Inbox/Work/1.msg", "Inbox/Work/2019/1.msg",
                                        "Inbox/Work/2019/2.msg", "Trash/1.msg"}));
}

// A mailbox name from the disk that looks like a way out stays a folder inside the
// destination, and a link planted where a tree folder belongs is refused, not followed.
TEST(ConvertMailFolderTree, NamesFromTheDiskStayInsideTheDestination) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    const fs::path odd = dir.Write("profile/Local/...sbd/x", Message("odd"));
    const fs::path work = dir.Write("profile/Local/Inbox.sbd/Work", Message("work one"));
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "eml");
    fs::create_directory_symlink(dir / "outside", dir / "eml/Inbox");
    const Outcome run =
        Convert(dir, "eml", "eml", {"--mail-folder-tree"}, {odd.string(), work.string()});
    EXPECT_EQ(run.process.exitStatus, 1) << run.Printed();
    EXPECT_EQ(FilesBelow(dir / "outside"), std::vector<std::string>{});
    EXPECT_EQ(FilesBelow(dir / "eml"), std::vector<std::string>{"x/1.eml"}) << run.Printed();
    EXPECT_TRUE(Has(run.Printed(), "Could not save " + work.string())) << run.Printed();
}

// The SHA-256 of every file the program wrote for the shipped sample mailbox before it knew
// folder trees or chose messages for the message-file kinds; with neither option given it
// must still write exactly these. A deliberate change to a writer renews the table.
const std::vector<std::pair<std::string, std::string>>& SampleOutput() {
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"eml/Inbox.mbox/1.eml",
         "4c1e716e4ed7fae161b1822c78c809b81b192528d2462d2eb2905f5fb46aa52c"},
        {"eml/Inbox.mbox/2.eml",
         "12053f8f3c29b780668aa27c0e6062863ecedb7d1c505db7037d0576e09bd1d4"},
        {"eml/Inbox.mbox/3.eml",
         "3bc601e3b259e7e7c1b03fb3f0bf2eac7fba0e684dabeb61367c3558f5d9805b"},
        {"html/Inbox.mbox/1.html",
         "247ef89f846eb2b607dfeeb715098a84988618320392f9ac582dba97d7605dc4"},
        {"html/Inbox.mbox/2.html",
         "4678eb4129f40e6729c16a380ab2be658c1cdbdf717f515c64178ddd1707a236"},
        {"html/Inbox.mbox/3.html",
         "6595d46dace125d312548fc1bff9419e2f7f0ecce93e861cef6a031800308f45"},
        {"html/Inbox.mbox/Inbox.mbox_Attachment/agenda.txt",
         "894bea7dc5acce8500a25a5beb2ecb994babd0a12ed108189e854bde7ed56d95"},
        {"msg/Inbox.mbox/1.msg",
         "c06d77db42daecd181df4920809812142b87b77d37ad05c3aa6ec8eb9c7f655a"},
        {"msg/Inbox.mbox/2.msg",
         "a4961e4ded86ea7c86c7c6f4b870f0a72cc77ce168b16698ca71ce21d2d59323"},
        {"msg/Inbox.mbox/3.msg",
         "f96f82ac2bb739b15271a5128a40711244d67fbab5da73c8e6a9a3bd9b75bf2e"},
        {"rtf/Inbox.mbox/1.rtf",
         "bb02863eef4e01173230a0b915e0c891df75c089695ca292b9ab62197867a56d"},
        {"rtf/Inbox.mbox/2.rtf",
         "5ac0d7639f012ec604bbb4b99a6172c8baba4e0bc6007ab43327e8e8b562fbe9"},
        {"rtf/Inbox.mbox/3.rtf",
         "be0926a708dd9d826c10ba976530d382702f95b22bffc16048823295dfdde6be"},
        {"rtf/Inbox.mbox/Inbox.mbox_Attachment/agenda.txt",
         "894bea7dc5acce8500a25a5beb2ecb994babd0a12ed108189e854bde7ed56d95"},
    };
    return files;
}

// Without the options the sample comes out as it always did; with the tree option a mailbox
// that is in no tree comes out the same too, in a folder named after its file.
TEST(ConvertMailFolderTree, TheSampleComesOutAsBeforeWithTheOptionsOffAndOutsideATree) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    fs::copy_file(fs::path(TARNWICK_SOURCE_DIR) / "samples/Inbox.mbox", dir / "Inbox.mbox");
    for (const std::vector<std::string>& option :
         {std::vector<std::string>{}, std::vector<std::string>{"--mail-folder-tree"}}) {
        const std::string out = option.empty() ? "off" : "tree";
        for (const char* kind : {"eml", "msg", "rtf", "html"}) {
            const Outcome run = Convert(dir, kind, out + "/" + kind, option, {"Inbox.mbox"});
            EXPECT_EQ(run.process.exitStatus, 0) << run.Printed();
        }
        std::vector<std::pair<std::string, std::string>> written;
        for (const std::string& name : FilesBelow(dir / out)) {
            written.emplace_back(name,
                                 testing::Sha256Hex(testing::ReadFileBytes(dir / out / name)));
        }
        EXPECT_EQ(written, SampleOutput()) << out;
    }
}

}  // namespace
}  // namespace tarnwick
