// tarnwick convert --to pst|single-pst through the built program, as a user runs it: the
// lines it prints, its exit status and the files it leaves, also on a full disk and in a
// folder it may not write to.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/output/PstReaders.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::RunCommand;
using testing::TempDir;

std::string Cli() {
    const char* cli = std::getenv("TARNWICK_CLI");
    return cli == nullptr ? std::string() : cli;
}

std::string Mbox(const std::vector<std::string>& subjects, std::size_t bodyBytes = 10) {
    std::string out;
    for (const std::string& subject : subjects) {
        out +=
            "From ann@example.com Tue Nov 14 22:13:20 2023\nFrom: Ann <ann@example.com>\n"
            "To: bob@example.com\nSubject: " +
            subject + "\nDate: Tue, 14 Nov 2023 22:13:20 +0000\n\n";
        for (std::size_t n = 0; n < bodyBytes; n += 64)
            out += std::string(63, static_cast<char>('a' + n % 26)) + "\n";
        out += "\n";
    }
    return out;
}

// The visible (not hidden) files of a folder.
std::vector<std::string> VisibleFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ConvertPstCommand, ConvertsAsTheSaveCommandDoes) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "work");
    const fs::path inbox = dir.Write("Mail/Inbox.mbox", Mbox({"one", "two"}));
    const fs::path sent = dir.Write("Mail/Sent.mbox", Mbox({"three"}));
    const std::string common = Quote(Cli()) + " --verbose convert --temp " + Quote(dir / "work") +
                               " --dest " + Quote(dir / "out") + " --verify ";
    const auto separate =
        RunCommand(common + "--to pst " + Quote(inbox) + " " + Quote(sent) + " 2>&1");
    EXPECT_EQ(separate.status, 0) << separate.text;
    for (const std::string line :
         {"Saving: Inbox.mbox[1/2]\n", "Saving: Inbox.mbox[2/2]\n", "Saving: Sent.mbox[1/1]\n",
          "INBOX.MBOX.PST: no problems found\n", "SENT.MBOX.PST: no problems found\n",
          "Saving Process Completed. destination folder path is: "}) {
        EXPECT_TRUE(Has(separate.text, line)) << line << " in\n" << separate.text;
    }
    testing::ExpectReadersSee(dir / "out" / "INBOX.MBOX.PST", {{"Inbox.mbox", {"one", "two"}}});
    testing::ExpectReadersSee(dir / "out" / "SENT.MBOX.PST", {{"Sent.mbox", {"three"}}});

    const auto single = RunCommand(common + "--to single-pst --hierarchy " + Quote(inbox) + " " +
                                   Quote(sent) + " 2>&1");
    EXPECT_EQ(single.status, 0) << single.text;
    std::string chain;
    for (const auto& part : (dir / "Mail").relative_path())
        chain += part.string() + "/";
    testing::ExpectReadersSee(
        dir / "out" / "Resultant.pst",
        {{chain + "Inbox.mbox", {"one", "two"}}, {chain + "Sent.mbox", {"three"}}});
    EXPECT_EQ(VisibleFiles(dir / "out"),
              (std::vector<std::string>{"INBOX.MBOX.PST", "Resultant.pst", "SENT.MBOX.PST"}));

    const auto attach =
        RunCommand(common + "--to single-pst --attach-profile " + Quote(sent) + " 2>&1");
    EXPECT_EQ(attach.status, 0) << attach.text;
    EXPECT_TRUE(Has(attach.text, "could not be added to a mail profile here")) << attach.text;
    EXPECT_TRUE(Has(attach.text, "the file is at: " + (dir / "out" / "0Resultant.pst").string()));
}

// A store that cannot be written: a clear line with the path and the reason, and no file that
// looks complete. A disk that fills up is found while writing (exit 1; the other mailbox is
// still saved); a folder the user may not write to is refused before anything is read (exit 2).
TEST(ConvertPstCommand, UnwritableDestinationsFailClearly) {
    if (Cli().empty())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    struct Case {
        const char* name;
        std::string prefix;  // what the child shell does before it runs the command
        std::string reason;
        bool smallMailboxSaved;
    };
    // As root, folder permissions do not stop writes; the command then runs as nobody.
    const std::string asUser =
        ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::vector<Case> cases = {
        // 600 blocks of 512 bytes: a small PST fits, the big mailbox's does not.
        {"full disk", "trap '' XFSZ; ulimit -f 600; exec ", "File too large", true},
        {"read-only folder", "exec " + asUser, "cannot write in the folder ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
        const fs::path out = dir / "out";
        fs::create_directory(out);
        fs::create_directory(dir / "work");
        fs::permissions(dir / "work", fs::perms::all, fs::perm_options::add);
        const fs::path big = dir.Write("Big.mbox", Mbox({"b1", "b2", "b3", "b4"}, 200000));
        const fs::path small = dir.Write("Small.mbox", Mbox({"s1"}));
        if (c.smallMailboxSaved) {
            dir.Write("out/BIG.MBOX.PST", "an earlier file of that name");
        } else {
            fs::permissions(
                out, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
        }
        // A copy of the program in the test's folder, so that the user it runs as can reach it
        // wherever the checkout lies.
        const fs::path program = dir / "tarnwick";
        fs::copy_file(Cli(), program);
        const std::string command = Quote(program) + " convert --temp " + Quote(dir / "work") +
                                    " --to pst --dest " + Quote(out) + " " + Quote(big) + " " +
                                    Quote(small);
        const auto run = RunCommand("sh -c " + Quote(c.prefix + command) + " 2>&1");
        fs::permissions(out, fs::perms::owner_all, fs::perm_options::add);
        if (!c.smallMailboxSaved) {
            EXPECT_EQ(run.status, 2) << run.text;
            EXPECT_TRUE(Has(run.text, c.reason + out.string() + ": Permission denied")) << run.text;
            EXPECT_TRUE(fs::is_empty(out));
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.text;
        const std::string bigPst = (out / "0BIG.MBOX.PST").string();
        EXPECT_TRUE(Has(run.text, bigPst + ": ")) << run.text;
        EXPECT_TRUE(Has(run.text, c.reason)) << run.text;
        EXPECT_TRUE(Has(run.text, "4 messages of Big.mbox are not saved.")) << run.text;
        EXPECT_TRUE(Has(run.text, "Not everything was saved: ")) << run.text;
        EXPECT_FALSE(fs::exists(bigPst)) << "a half-written file under the final name";
        EXPECT_EQ(testing::ReadFileBytes(out / "BIG.MBOX.PST"), "an earlier file of that name");
        EXPECT_EQ(VisibleFiles(out), (std::vector<std::string>{"BIG.MBOX.PST", "SMALL.MBOX.PST"}));
        testing::ExpectReadersSee(out / "SMALL.MBOX.PST", {{"Small.mbox", {"s1"}}});
    }
}

}  // namespace
}  // namespace tarnwick
