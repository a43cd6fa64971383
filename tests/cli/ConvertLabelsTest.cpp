// `tarnwick convert --labels-as-folders` on a Google Takeout-shaped mailbox, through the built
// program: the folders libpff and readpst find in the PST files written, the read state and
// follow-up flag they read, the layout of the .eml and .msg files on disk, and that without
// the option nothing changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/cli/CliProcess.h"
#include "tests/cli/ConvertRun.h"
#include "tests/output/PstReaders.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::RunTarnwickIn;
using testing::TempDir;

// Serves as the input file's name, as the top folder in the PST and as the folder on disk. The
// spaces in it also test that the name stays in one piece all the way through.
const std::string kMailbox = "All mail Including Spam and Trash.mbox";

// One row of the label table: what goes into the mailbox and what must come out. Tests find a
// message again by its subject, so subjects must be unique.
struct Mail {
    std::string subject;
    std::string labels;  // the X-Gmail-Labels line, empty for none
    // Relative to the mailbox's folder, and empty when the message stays directly in it. It
    // differs from folderInStore where a name that a PST can hold is changed for the disk, as
    // con/.hidden becomes _con/_hidden.
    std::string folderOnDisk;
    std::string folderInStore;
    // True only for rows with the label Unread; a message with neither Opened nor Unread, such as
    // "inbox", counts as read.
    bool unread = false;
    bool starred = false;
};

// One message per way a label can be written, with where it belongs.
const std::vector<Mail>& TakeoutMails() {
    // The order matters, since message numbers are positions counted from 1. "archived" is sixth
    // and has no folder, so it is saved as 6.eml in the mailbox's own folder; the last row's label
    // 6.eml therefore has to become 6.eml_ on disk. A row put in before "archived" breaks that
    // pairing, and a row added anywhere changes the counts in kTally. The rows also cover a comma
    // inside quotes, an encoded word, a folded line, parent steps and a control character. "inbox"
    // has two folder labels, and only the first gets the message.
    static const std::vector<Mail> mails = {
        {"inbox", "X-Gmail-Labels: Inbox,Important,Work/Projects\n", "Inbox", "Inbox"},
        {"projects", "X-Gmail-Labels: Important,Work/Projects,Opened\n", "Work/Projects",
         "Work/Projects"},
        {"bills", "X-Gmail-Labels: \"Bills, 2020\",Opened\n", "Bills, 2020", "Bills, 2020"},
        {"encoded", "X-Gmail-Labels: =?UTF-8?Q?Gesch=C3=A4ft/Rechnungen?=,Unread\n",
         "Geschäft/Rechnungen", "Geschäft/Rechnungen", true},
        {"grandparents", "X-Gmail-Labels: Opened,\n Familie/Großeltern,Starred\n",
         "Familie/Großeltern", "Familie/Großeltern", false, true},
        {"archived", "X-Gmail-Labels: Archived,Opened,Category Updates\n", "", ""},
        {"no field", "", "", ""},
        {"hostile", "X-Gmail-Labels: \"../../escape/..\",Unread,Starred\n", "_/_/escape/_",
         "_/_/escape/_", true, true},
        {"device", "X-Gmail-Labels: con/.hidden\n", "_con/_hidden", "con/.hidden"},
        {"sent", "X-Gmail-Labels: Sent,Starred,Unread\n", "Sent", "Sent", true, true},
        {"control", "X-Gmail-Labels: =?UTF-8?Q?tab=09here?=\n", "tab_here", "tab_here"},
        // The name of the file message 6 is saved as, beside the label folders.
        {"file name", "X-Gmail-Labels: 6.eml\n", "6.eml_", "6.eml"},
    };
    return mails;
}

// What the log says at the end of the mailbox.
const std::string kTally =
    "Labels as folders: 10 of the 12 messages saved from All mail Including Spam and Trash.mbox "
    "went into 10 label folders; 2 without a folder label are in the mailbox's own folder.";

// Ends without the empty line that closes a header; callers add it. The labels bring their own
// line end, so an empty string leaves no trace in the header.
std::string Header(const Mail& mail) {
    return "From: Ann <ann@example.com>\nSubject: " + mail.subject +
           "\nDate: Tue, 14 Nov 2023 22:13:20 +0000\n" + mail.labels;
}

std::string Body(const Mail& mail) {
    return "Text of " + mail.subject + "\n";
}

std::string TakeoutMbox(const std::vector<Mail>& mails) {
    std::string out;
    // The empty line after each body belongs to the mailbox format when another separator line
    // follows. After the last message nothing follows, so there it counts as part of the message.
    for (const Mail& mail : mails)
        out += "From 1234@xxx Tue Nov 14 22:13:20 2023\n" + Header(mail) + "\n" + Body(mail) + "\n";
    return out;
}

// The .eml file of a message: its lines as they stand, with CR LF; the last message of the
// mailbox keeps the empty line at its end, which no separator line follows.
std::string ExpectedEml(const Mail& mail, bool last) {
    std::string text = Header(mail) + "\n" + Body(mail) + (last ? "\n" : "");
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

using Outcome = testing::ConvertOutcome;
using testing::HaveCli;

Outcome Convert(const TempDir& dir, std::vector<std::string> arguments) {
    return testing::RunConvert(dir, std::move(arguments));
}

// Every regular file below `folder`, as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
    // A sorted set, because the directory iterator gives entries in no fixed order. Folders are
    // not listed, so an empty one goes unnoticed here.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
}

std::string Below(const std::string& folder, const std::string& name) {
    // With an empty part there must be no slash: a message without a folder label belongs to
    // "box", not "box/", and the results are compared as plain strings.
    if (folder.empty() || name.empty())
        return folder + name;
    return folder + "/" + name;
}

// Runs the Python script that reads message state back, independently of the program under test.
// The first argument is "pst" or "msg", followed by the files to read.
nlohmann::json LabelState(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {std::string(TARNWICK_SOURCE_DIR) + "/tests/cli/label_state.py"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const testing::CommandResult run = testing::RunProgram("/usr/bin/python3", all);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // With exceptions off, output that is not JSON gives a discarded value instead of a throw, so
    // a caller has to check the shape before using it.
    return nlohmann::json::parse(run.out, nullptr, false);
}

// The folders readpst makes when it writes a PST out as a tree of folders, relative to the
// mailbox's folder.
std::set<std::string> ReadpstFolders(const fs::path& pst) {
    TempDir out;
    // The exit status is not looked at. If readpst writes nothing, the returned set is empty and
    // the caller's folder checks fail.
    testing::RunProgram("/usr/bin/readpst",
                        {"-j", "0", "-q", "-e", "-o", out.path().string(), pst.string()});
    std::set<std::string> folders;
    for (const auto& entry : fs::recursive_directory_iterator(out.path())) {
        if (entry.is_directory())
            folders.insert(fs::relative(entry.path(), out.path()).string());
    }
    return folders;
}

TEST(ConvertLabels, PstFoldersFollowTheLabels) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    dir.Write(kMailbox, TakeoutMbox(TakeoutMails()));
    fs::create_directories(dir / "pst");
    const Outcome run =
        Convert(dir, {"--to", "pst", "--labels-as-folders", "--verify", "--dest", "pst", kMailbox});
    // An assertion that stops the test, since everything below reads the PST this run writes.
    ASSERT_EQ(run.process.exitStatus, 0) << run.Printed();
    EXPECT_NE(run.Printed().find(kTally), std::string::npos) << run.Printed();
    // The PST is named after the whole mailbox file name in upper case, with .PST added after the
    // old extension.
    const fs::path pst = dir / "pst/ALL MAIL INCLUDING SPAM AND TRASH.MBOX.PST";

    std::map<std::string, std::vector<std::string>> byFolder;
    // Groups the subjects by folder, in mailbox order within each one. "archived" and "no field"
    // have no folder, so both are listed under the mailbox's own folder.
    for (const Mail& mail : TakeoutMails())
        byFolder[Below(kMailbox, mail.folderInStore)].push_back(mail.subject);
    testing::Outline expected(byFolder.begin(), byFolder.end());
    testing::ExpectReadersSee(pst, expected, /*checkSenders=*/true);

    const nlohmann::json state = LabelState({"pst", pst.string()});
    // Also catches output from the script that could not be parsed, because a discarded value is
    // not an array.
    ASSERT_TRUE(state.is_array());
    ASSERT_EQ(state.size(), TakeoutMails().size());  // every message once
    for (const Mail& mail : TakeoutMails()) {
        // Looked up by subject, so the test does not depend on the order in which the reader walks
        // the folders.
        const auto found = std::find_if(state.begin(), state.end(), [&](const nlohmann::json& m) {
            return m["subject"] == mail.subject;
        });
        ASSERT_NE(found, state.end()) << mail.subject;
        EXPECT_EQ((*found)["folder"], Below(kMailbox, mail.folderInStore)) << mail.subject;
        // The lowest bit of the flags is set for a read message. "bills" must have it set, and
        // "hostile", which is labelled Unread, must have it clear.
        EXPECT_EQ(((*found)["flags"].get<int>() & 1) == 0, mail.unread) << mail.subject;
        // A message without a star must have no flag status at all; a stored 0 would fail too.
        if (mail.starred)
            EXPECT_EQ((*found)["flag_status"], 2) << mail.subject;
        else
            EXPECT_TRUE((*found)["flag_status"].is_null()) << mail.subject;
    }

    const std::set<std::string> readpst = ReadpstFolders(pst);
    for (const std::string folder : {"Inbox", "Work/Projects", "Bills, 2020", "Geschäft/Rechnungen",
                                     "Familie/Großeltern", "Sent", "tab_here", "con/.hidden"}) {
        // readpst puts folders of its own above the mailbox's, so only the end of the path is
        // compared. Including the mailbox name keeps a folder called Inbox elsewhere in the store
        // from counting.
        EXPECT_EQ(std::count_if(readpst.begin(), readpst.end(),
                                [&](const std::string& path) {
                                    return path.ends_with("/" + kMailbox + "/" + folder);
                                }),
                  1)
            << folder;
    }
}

TEST(ConvertLabels, EveryPartOfASplitSingleStoreHasTheSameChain) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    // Three messages of 300 kB: each fills a part of 1 MiB on its own.
    const std::string big(300 * 1024 / 76 * 76, 'x');
    std::string mbox;
    // The first and third messages share a label but end up in different parts, so the third part
    // has to build Work/Projects again although the run has already made it once.
    const std::vector<std::pair<std::string, std::string>> mails = {
        {"first", "Work/Projects"}, {"second", "Inbox"}, {"third", "Work/Projects"}};
    for (const auto& [subject, label] : mails) {
        std::string body;
        // Whole lines of 76 characters: 300 * 1024 is 307200, which rounds down to 4042 lines or
        // 307192 characters. The body therefore has no short last line.
        for (std::size_t at = 0; at < big.size(); at += 76)
            body += big.substr(at, 76) + "\n";
        mbox += "From 1@xxx Tue Nov 14 22:13:20 2023\nFrom: Ann <ann@example.com>\nSubject: " +
                subject + "\nDate: Tue, 14 Nov 2023 22:13:20 +0000\nX-Gmail-Labels: " + label +
                ",Unread\n\n" + body + "\n";
    }
    dir.Write("Takeout.mbox", mbox);
    fs::create_directories(dir / "pst");
    const Outcome run = Convert(dir, {"--to", "single-pst", "--labels-as-folders", "--split-size",
                                      "1M", "--verify", "--dest", "pst", "Takeout.mbox"});
    ASSERT_EQ(run.process.exitStatus, 0) << run.Printed();
    // Parts are filled in mailbox order, one message each, and numbered from the second on.
    const std::vector<std::pair<std::string, testing::Outline>> parts = {
        {"Resultant.pst", {{"Takeout.mbox/Work/Projects", {"first"}}}},
        {"Resultant (2).pst", {{"Takeout.mbox/Inbox", {"second"}}}},
        {"Resultant (3).pst", {{"Takeout.mbox/Work/Projects", {"third"}}}},
    };
    for (const auto& [name, outline] : parts) {
        // Each part is opened on its own, so the full chain from the mailbox folder down has to be
        // inside that very file.
        testing::ExpectReadersSee(dir / "pst" / name, outline);
        const nlohmann::json state = LabelState({"pst", (dir / "pst" / name).string()});
        ASSERT_EQ(state.size(), 1u) << name;
        // All three messages are labelled Unread, so the read bit must be clear in every part.
        EXPECT_EQ(state[0]["flags"].get<int>() & 1, 0) << name;
    }
}

TEST(ConvertLabels, MessageFilesGoIntoSafeLabelFolders) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    dir.Write(kMailbox, TakeoutMbox(TakeoutMails()));
    fs::create_directories(dir / "out/eml");
    fs::create_directories(dir / "out/msg");
    const Outcome eml =
        Convert(dir, {"--to", "eml", "--labels-as-folders", "--dest", "out/eml", kMailbox});
    ASSERT_EQ(eml.process.exitStatus, 0) << eml.Printed();
    const Outcome msg =
        Convert(dir, {"--to", "msg", "--labels-as-folders", "--dest", "out/msg", kMailbox});
    ASSERT_EQ(msg.process.exitStatus, 0) << msg.Printed();
    EXPECT_NE(eml.Printed().find(kTally), std::string::npos) << eml.Printed();
    EXPECT_NE(msg.Printed().find(kTally), std::string::npos) << msg.Printed();

    // The expected files are collected in the loop and compared as whole sets afterwards, so a
    // file too many fails as surely as a missing one.
    std::set<std::string> emlFiles;
    std::set<std::string> msgFiles;
    for (std::size_t k = 0; k < TakeoutMails().size(); ++k) {
        const Mail& mail = TakeoutMails()[k];
        const std::string folder = Below(kMailbox, mail.folderOnDisk);
        // The number is the place in the whole mailbox, not in the label folder: "sent" is the
        // tenth message and becomes Sent/10.eml, though it is alone there.
        emlFiles.insert(Below(folder, std::to_string(k + 1) + ".eml"));
        msgFiles.insert(Below(folder, std::to_string(k + 1) + ".msg"));
        // The label line must still be in the saved message exactly as it was written, folding and
        // encoding included; sorting into folders does not edit the message.
        EXPECT_EQ(
            testing::ReadFileBytes(dir / "out/eml" / Below(folder, std::to_string(k + 1) + ".eml")),
            ExpectedEml(mail, k + 1 == TakeoutMails().size()))
            << mail.subject;
    }
    EXPECT_EQ(FilesBelow(dir / "out/eml"), emlFiles);
    EXPECT_EQ(FilesBelow(dir / "out/msg"), msgFiles);
    // Nothing was written beside the destinations.
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        top.insert(entry.path().filename().string());
    // This is where a label such as ../../escape/.. would show if its parent steps were followed.
    // The test does not make "work" itself; it comes with the conversion run.
    EXPECT_EQ(top, (std::set<std::string>{kMailbox, "out", "work"}));
    // Twelve messages in two kinds make 24 files, so nothing landed in "out" beside the two
    // destinations either.
    EXPECT_EQ(FilesBelow(dir / "out").size(), 2 * TakeoutMails().size());

    std::vector<std::string> arguments = {"msg"};
    // The set is sorted by path, so the script does not get the files in mailbox order; the
    // results are matched by subject below.
    for (const std::string& file : msgFiles)
        arguments.push_back((dir / "out/msg" / file).string());
    const nlohmann::json state = LabelState(arguments);
    ASSERT_EQ(state.size(), TakeoutMails().size());
    for (const nlohmann::json& file : state) {
        const auto mail = std::find_if(TakeoutMails().begin(), TakeoutMails().end(),
                                       [&](const Mail& m) { return file["subject"] == m.subject; });
        ASSERT_NE(mail, TakeoutMails().end()) << file.dump();
        // The same read bit and flag status as in the PST test, this time read from the separate
        // .msg files.
        EXPECT_EQ((file["flags"].get<int>() & 1) == 0, mail->unread) << mail->subject;
        if (mail->starred)
            EXPECT_EQ(file["flag_status"], 2) << mail->subject;
        else
            EXPECT_TRUE(file["flag_status"].is_null()) << mail->subject;
    }
}

// The attachment folder of an RTF or HTML file stands beside it in its label folder, so the
// page's links still lead to the files; two label folders do not share one.
TEST(ConvertLabels, AttachmentsStayBesideTheirMessage) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    std::string mbox;
    // The label doubles as the subject and as the end of the attachment's text, which shows whose
    // plan.txt a file is. Both attachments share one name on purpose.
    for (const std::string label : {"Work/Old", "Travel"}) {
        mbox +=
            "From 1@xxx Tue Nov 14 22:13:20 2023\nFrom: Ann <ann@example.com>\nSubject: " + label +
            "\nX-Gmail-Labels: " + label +
            "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
            "Content-Type: text/plain\n\nSee the plan.\n--b\nContent-Type: text/plain\n"
            "Content-Disposition: attachment; filename=plan.txt\n\nplan of " +
            label + "\n--b--\n\n";
    }
    dir.Write("Takeout.mbox", mbox);
    for (const std::string kind : {"html", "rtf"}) {
        fs::create_directories(dir / kind);
        const Outcome run =
            Convert(dir, {"--to", kind, "--labels-as-folders", "--dest", kind, "Takeout.mbox"});
        ASSERT_EQ(run.process.exitStatus, 0) << run.Printed();
        // Both files keep the name plan.txt because each label folder has its own attachment
        // folder; in a shared one they would clash. The messages are still numbered 1 and 2 across
        // the folders.
        EXPECT_EQ(FilesBelow(dir / kind),
                  (std::set<std::string>{"Takeout.mbox/Work/Old/1." + kind,
                                         "Takeout.mbox/Work/Old/Takeout.mbox_Attachment/plan.txt",
                                         "Takeout.mbox/Travel/2." + kind,
                                         "Takeout.mbox/Travel/Takeout.mbox_Attachment/plan.txt"}))
            << kind;
        // No line end after the text: in MIME the line break before a boundary belongs to the
        // boundary, not to the part.
        EXPECT_EQ(testing::ReadFileBytes(dir / kind /
                                         "Takeout.mbox/Travel/Takeout.mbox_Attachment/plan.txt"),
                  "plan of Travel");
    }
    const std::string page = testing::ReadFileBytes(dir / "html/Takeout.mbox/Work/Old/1.html");
    // The link is relative to the page, so it holds only while the attachment folder sits in
    // Work/Old next to 1.html.
    EXPECT_NE(page.find("href=\"Takeout.mbox_Attachment/plan.txt\""), std::string::npos) << page;
}

TEST(ConvertLabels, WithoutTheOptionLabelsChangeNothing) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    TempDir dir;
    dir.Write(kMailbox, TakeoutMbox(TakeoutMails()));
    fs::create_directories(dir / "pst");
    fs::create_directories(dir / "eml");
    // The same labelled mailbox as in the tests above, now without --labels-as-folders.
    ASSERT_EQ(Convert(dir, {"--to", "pst", "--dest", "pst", kMailbox}).process.exitStatus, 0);
    ASSERT_EQ(Convert(dir, {"--to", "eml", "--dest", "eml", kMailbox}).process.exitStatus, 0);
    std::vector<std::string> subjects;
    std::set<std::string> emlFiles;
    for (std::size_t k = 0; k < TakeoutMails().size(); ++k) {
        subjects.push_back(TakeoutMails()[k].subject);
        emlFiles.insert(kMailbox + "/" + std::to_string(k + 1) + ".eml");
    }
    const fs::path pst = dir / "pst/ALL MAIL INCLUDING SPAM AND TRASH.MBOX.PST";
    // All twelve messages sit in one folder, in mailbox order.
    testing::ExpectReadersSee(pst, {{kMailbox, subjects}});
    for (const nlohmann::json& message : LabelState({"pst", pst.string()})) {
        // Every message counts as read, even those labelled Unread, and none has a flag, even
        // those labelled Starred: without the option the labels do not affect the state either.
        EXPECT_EQ(message["flags"].get<int>() & 1, 1) << message.dump();
        EXPECT_TRUE(message["flag_status"].is_null()) << message.dump();
    }
    EXPECT_EQ(FilesBelow(dir / "eml"), emlFiles);
}

// The files the shipped sample mailbox gave before labels could become folders: a mailbox
// without labels gives the same bytes with the option and without it.
TEST(ConvertLabels, SampleOutputIsByteForByteAsBefore) {
    if (!HaveCli())
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    const fs::path sample = fs::path(TARNWICK_SOURCE_DIR) / "samples/Inbox.mbox";
    if (!fs::exists(sample))
        GTEST_SKIP() << "no sample mailbox at " << sample;
    // Output kind, then path below the destination, then the file's SHA-256. The agenda.txt hash
    // is the same for RTF and HTML, as both save the attachment with the same bytes. A deliberate
    // change to a writer's output means new hashes here.
    const std::map<std::string, std::map<std::string, std::string>> before = {
        {"eml",
         {{"Inbox.mbox/1.eml", "4c1e716e4ed7fae161b1822c78c809b81b192528d2462d2eb2905f5fb46aa52c"},
          {"Inbox.mbox/2.eml", "12053f8f3c29b780668aa27c0e6062863ecedb7d1c505db7037d0576e09bd1d4"},
          {"Inbox.mbox/3.eml",
           "3bc601e3b259e7e7c1b03fb3f0bf2eac7fba0e684dabeb61367c3558f5d9805b"}}},
        {"msg",
         {{"Inbox.mbox/1.msg", "c06d77db42daecd181df4920809812142b87b77d37ad05c3aa6ec8eb9c7f655a"},
          {"Inbox.mbox/2.msg", "a4961e4ded86ea7c86c7c6f4b870f0a72cc77ce168b16698ca71ce21d2d59323"},
          {"Inbox.mbox/3.msg",
           "f96f82ac2bb739b15271a5128a40711244d67fbab5da73c8e6a9a3bd9b75bf2e"}}},
        {"rtf",
         {{"Inbox.mbox/1.rtf", "bb02863eef4e01173230a0b915e0c891df75c089695ca292b9ab62197867a56d"},
          {"Inbox.mbox/2.rtf", "5ac0d7639f012ec604bbb4b99a6172c8baba4e0bc6007ab43327e8e8b562fbe9"},
          {"Inbox.mbox/3.rtf", "be0926a708dd9d826c10ba976530d382702f95b22bffc16048823295dfdde6be"},
          {"Inbox.mbox/Inbox.mbox_Attachment/agenda.txt",
           "894bea7dc5acce8500a25a5beb2ecb994babd0a12ed108189e854bde7ed56d95"}}},
        {"html",
         {{"Inbox.mbox/1.html", "247ef89f846eb2b607dfeeb715098a84988618320392f9ac582dba97d7605dc4"},
          {"Inbox.mbox/2.html", "4678eb4129f40e6729c16a380ab2be658c1cdbdf717f515c64178ddd1707a236"},
          {"Inbox.mbox/3.html", "6595d46dace125d312548fc1bff9419e2f7f0ecce93e861cef6a031800308f45"},
          {"Inbox.mbox/Inbox.mbox_Attachment/agenda.txt",
           "894bea7dc5acce8500a25a5beb2ecb994babd0a12ed108189e854bde7ed56d95"}}},
    };
    TempDir dir;
    for (const auto& [kind, files] : before) {
        // Both runs are held to the same table, each in its own destination, such as "eml" and
        // "eml-labels", so the second cannot pass on files left by the first.
        for (const bool labels : {false, true}) {
            const std::string dest = kind + (labels ? "-labels" : "");
            fs::create_directories(dir / dest);
            std::vector<std::string> arguments = {"--to", kind, "--dest", dest, sample.string()};
            if (labels)
                arguments.push_back("--labels-as-folders");
            ASSERT_EQ(Convert(dir, arguments).process.exitStatus, 0) << dest;
            std::map<std::string, std::string> hashes;
            for (const std::string& file : FilesBelow(dir / dest)) {
                const testing::CommandResult sum =
                    testing::RunProgram("/usr/bin/sha256sum", {(dir / dest / file).string()});
                // sha256sum prints the 64 hex digits first and the file name after them. The key
                // is relative to the destination, so it fits the table for both runs.
                hashes[file] = sum.out.substr(0, 64);
            }
            // Compares paths and hashes together, so a missing, extra or renamed file fails as
            // well as a changed one.
            EXPECT_EQ(hashes, files) << dest;
        }
    }
}

}  // namespace
}  // namespace tarnwick
