// Saving mailboxes into PST files through the store worker. What the real engine writes is
// judged by tarnwick check and by three readers nobody here wrote (libpff, readpst,
// pst-extractor); the job's own rules (progress, failures, Stop) are also run over the
// in-memory store session.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/ScanJob.h"
#include "output/PstOutput.h"
#include "output/SaveJob.h"
#include "store/service/FakeStoreSession.h"
#include "tests/output/PstReaders.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using store::service::FakeStoreSession;
using store::service::ItemFlag;
using testing::RecordingHost;
using testing::TempDir;

// Builds one mbox entry: the "From " separator line, the headers, a blank line and a short body.
// The default sender and the fixed date are the values ExpectReadersSee looks for, so a test that
// passes another sender must turn its sender check off.
std::string Message(const std::string& subject, const std::string& from = "ann@example.com") {
    return "From " + from + " Tue Nov 14 22:13:20 2023\nFrom: Sender <" + from +
           ">\nTo: bob@example.com\nSubject: " + subject +
           "\nDate: Tue, 14 Nov 2023 22:13:20 +0000\n\nText of " + subject + "\n";
}

std::string Mbox(const std::vector<std::string>& subjects) {
    std::string out;
    for (const std::string& subject : subjects)
        out += Message(subject) + "\n";
    return out;
}

// Matches whole lines only, so a test must spell out the full text of the line it expects.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct PstSaveFixture : ::testing::Test {
    // `host` is built from `state`, and members are built in the order they are declared, so
    // `state` must stay above `host`.
    PstSaveFixture() : host(state) {
        fs::create_directory(dir / "temp");
        fs::create_directory(dir / "out");
        state.ChosenTempPath = dir / "temp";
        // The closing slash matters where tests join this string directly to a file name, as the
        // "{out}INBOX.MBOX.PST" lines do.
        options.destinationFolder = (dir / "out").string() + "/";
    }

    void Scan(const std::vector<fs::path>& files) {
        ASSERT_TRUE(ScanFiles(state, host, files));
        // What the scan logged is dropped, so tests can compare the whole log pane with the lines
        // of the save alone.
        host.logPane.clear();
        host.messageBoxes.clear();
    }

    // The store worker over the real engine, as the Save command starts it.
    StoreSaveSummary Save(SaveKind kind, bool hierarchy = false) {
        // `options` lives as long as the test, so each call sets the fields it depends on.
        // Verification is switched on here, which is where the "no problems found" lines come
        // from.
        options.kind = kind;
        options.keepFolderHierarchy = hierarchy;
        options.verifyAfterWrite = true;
        return StoreWorker(state, host, options, "/home/u/Desktop/log.txt");
    }

    // The store worker over the in-memory session.
    StoreSaveSummary SaveFake(SaveKind kind) {
        // Unlike Save, this leaves the hierarchy and verify options as the test set them.
        options.kind = kind;
        const auto profiles = store::service::SystemProfileStore();
        return StoreWorker(state, host, options, "log.txt", fake, *profiles);
    }

    fs::path Out(const std::string& name) const { return dir / "out" / name; }

    TempDir dir;
    ConverterState state;
    RecordingHost host;
    SaveOptions options;
    FakeStoreSession fake;
};

// Two mailboxes of one name from different folders: two numbered files, each holding one
// folder with that mailbox's messages, read back alike by all three readers.
TEST_F(PstSaveFixture, SeparatePstsAreNumberedAndHoldOneFolderEach) {
    // The order of this list decides the names: the mailbox from A is saved first and gets
    // INBOX.MBOX.PST, and the one from B finds that name taken and gets 0INBOX.MBOX.PST.
    Scan({dir.Write("A/Inbox.mbox", Mbox({"a one", "a two"})),
          dir.Write("B/Inbox.mbox", Mbox({"b one"}))});
    const StoreSaveSummary summary = Save(SaveKind::SeparatePst);
    EXPECT_TRUE(summary.Complete());
    EXPECT_EQ(summary.messagesSaved, 3U);
    const std::vector<std::pair<std::string, testing::Outline>> expected = {
        {"INBOX.MBOX.PST", {{"Inbox.mbox", {"a one", "a two"}}}},
        {"0INBOX.MBOX.PST", {{"Inbox.mbox", {"b one"}}}},
    };
    for (const auto& [name, outline] : expected) {
        SCOPED_TRACE(name);
        testing::ExpectReadersSee(Out(name), outline);
        EXPECT_TRUE(Contains(host.logPane, Out(name).string() + ": no problems found"));
    }
    EXPECT_EQ(summary.filesWritten,
              (std::vector<fs::path>{Out("INBOX.MBOX.PST"), Out("0INBOX.MBOX.PST")}));
}

// One PST for all: mailboxes with the same folder path share a folder; with the hierarchy the
// two keep their own chains. A second save does not touch the first file.
TEST_F(PstSaveFixture, SinglePstSharesFoldersAndNumbersTheSecondSave) {
    Scan({dir.Write("A/Inbox.mbox", Mbox({"a one", "a two"})),
          dir.Write("B/Inbox.mbox", Mbox({"b one"}))});
    // Without the hierarchy both mailboxes have the folder path Inbox.mbox, so their messages
    // follow one another in one folder in scan order.
    EXPECT_TRUE(Save(SaveKind::SinglePst).Complete());
    testing::ExpectReadersSee(Out("Resultant.pst"), {{"Inbox.mbox", {"a one", "a two", "b one"}}});

    EXPECT_TRUE(Save(SaveKind::SinglePst, /*hierarchy=*/true).Complete());
    // The leading part depends on where the temporary folder lies: for /tmp/x the first mailbox is
    // expected in tmp/x/A/Inbox.mbox.
    std::string below;  // the folder chain of dir, from the root down
    for (const auto& part : dir.path().relative_path())
        below += part.string() + "/";
    testing::ExpectReadersSee(Out("0Resultant.pst"), {{below + "A/Inbox.mbox", {"a one", "a two"}},
                                                      {below + "B/Inbox.mbox", {"b one"}}});
    // Read again after the second save, to show that the first file kept its contents.
    testing::ExpectReadersSee(Out("Resultant.pst"), {{"Inbox.mbox", {"a one", "a two", "b one"}}});
}

TEST_F(PstSaveFixture, ProgressLinesFlagsAndReport) {
    Scan({dir.Write("Inbox.mbox", Mbox({"one", "two"}))});
    const StoreSaveSummary summary = SaveFake(SaveKind::SeparatePst);
    EXPECT_TRUE(summary.Complete());
    // The whole log is compared, so an extra line, a missing one or a change of order fails. Each
    // message has one progress line, with its number and the mailbox's total.
    const std::vector<std::string> expected = {
        "Saving process started.",
        "Saving: Inbox.mbox[1/2]",
        "Saving: Inbox.mbox[2/2]",
        "Saving process completed, destination folder path is: " +
            options.destinationFolder.string(),
        "Saving Process Completed. destination folder path is: " +
            options.destinationFolder.string(),
        "Log file path is : log.txt",
    };
    EXPECT_EQ(host.logPane, expected);
    EXPECT_EQ(host.messageBoxes, std::vector<std::string>{"Log file path is : log.txt"});
    // The progress range is the number of messages, and the bar is hidden again once the job ends.
    EXPECT_EQ(host.progressHigh, 2);
    EXPECT_EQ(host.progressPosition, 2);
    EXPECT_FALSE(host.progressVisible);
    // The worker clears the running flag itself when it is done.
    EXPECT_EQ(state.JobRunning.load(), 0);
    ASSERT_EQ(fake.stores.size(), 1U);
    EXPECT_EQ(fake.stores[0].path, Out("INBOX.MBOX.PST"));
    EXPECT_EQ(fake.stores[0].displayName, "Personal Folders");
    EXPECT_TRUE(fake.stores[0].closed);
    EXPECT_EQ(fake.stores[0].folderPaths,
              std::vector<std::string>{"\\\\Personal Folders\\Inbox.mbox"});
    ASSERT_EQ(fake.stores[0].items.size(), 2U);
    EXPECT_EQ(fake.stores[0].items[1].message.props.Bytes(store::mapi::PidTagSubject), "two");
    // Looks at the first two flag calls only, those of the first message: Sent, then Unmodified,
    // both set to true.
    const std::vector<std::pair<ItemFlag, bool>> flags = {{ItemFlag::Sent, true},
                                                          {ItemFlag::Unmodified, true}};
    EXPECT_EQ(std::vector(fake.flagsSet.begin(), fake.flagsSet.begin() + 2), flags);
    EXPECT_TRUE(fs::is_empty(dir / "temp" / "VeltraneTarnboxCon"))
        << "no temporary message file is left";
}

// Stop after the second message: the PST is still completed, valid, with those two.
TEST_F(PstSaveFixture, StopInTheMiddleLeavesAValidPstWithTheFirstMessages) {
    Scan({dir.Write("Inbox.mbox", Mbox({"m1", "m2", "m3", "m4", "m5"})),
          dir.Write("Other.mbox", Mbox({"o1"}))});
    // Runs while the worker is reporting, so the flag is cleared in the middle of the job, just as
    // message 2 of 5 is announced. That message is still saved; the worker stops before message 3.
    host.onSend = [&](const testing::SentMessage& sent) {
        if (sent.text == "Saving: Inbox.mbox[2/5]")
            state.JobRunning.store(0);
    };
    const StoreSaveSummary summary = Save(SaveKind::SeparatePst);
    EXPECT_TRUE(summary.stopped);
    EXPECT_FALSE(summary.Complete());
    EXPECT_EQ(summary.messagesSaved, 2U);
    EXPECT_TRUE(Contains(host.logPane,
                         "Saving was stopped: messages 3 to 5 of Inbox.mbox were not saved."));
    testing::ExpectReadersSee(Out("INBOX.MBOX.PST"), {{"Inbox.mbox", {"m1", "m2"}}});
    EXPECT_FALSE(fs::exists(Out("OTHER.MBOX.PST"))) << "no mailbox is visited after Stop";
    // The log path is still the last line after a stopped job.
    EXPECT_EQ(host.logPane.back(), "Log file path is : /home/u/Desktop/log.txt");
}

// Every way a store can fail: logged once with the path and the reason, its messages not
// counted as saved, nothing claimed, the next mailbox still saved.
TEST_F(PstSaveFixture, StoreFailuresAreReportedAndTheJobGoesOn) {
    struct Case {
        const char* name;
        SaveKind kind;
        std::function<void(FakeStoreSession&)> fault;
        std::string expectedLine;
        std::uint64_t saved, notSaved, mailboxesNotSaved;
    };
    const std::string a = "INBOX.MBOX.PST";
    // Each case saves Inbox.mbox with i1 and i2 and then Other.mbox with o1, so saved and not
    // saved add up to 3. A StoreError costs one message or one folder, while a StoreFileError
    // costs the whole file with what was already in it. When no store can be opened, all 3
    // messages and both mailboxes are lost.
    const std::vector<Case> cases = {
        {"cannot create", SaveKind::SeparatePst, [](FakeStoreSession& s) { s.failOpen = true; },
         "Could not create {out}INBOX.MBOX.PST: cannot create {out}INBOX.MBOX.PST: Permission "
         "denied; 2 messages of Inbox.mbox are not saved.",
         0, 3, 2},
        {"file lost after one message", SaveKind::SeparatePst,
         [](FakeStoreSession& s) {
             s.beforeSave = [&s](std::size_t n) {
                 // Strikes at i2, when i1 is already in the store. The file is gone, so i1 counts
                 // as not saved too: 1 saved, 2 not saved. The store count limits the fault to the
                 // first mailbox, so Other.mbox still gets its own file.
                 if (n == 1 && s.stores.size() == 1)
                     throw store::service::StoreFileError("cannot write: No space left on device");
             };
         },
         "Could not write {out}INBOX.MBOX.PST: cannot write: No space left on device; 2 messages "
         "of Inbox.mbox are not saved.",
         1, 2, 1},
        {"one message refused", SaveKind::SeparatePst,
         [](FakeStoreSession& s) {
             s.beforeSave = [&s](std::size_t n) {
                 // The store can still be empty when i2 comes, because i1 was refused, so n == 0
                 // alone could match twice. Two flags are set for a message before it is saved,
                 // and a count of exactly 2 singles out i1. No mailbox counts as lost, and i2 and
                 // o1 are saved.
                 if (n == 0 && s.stores.size() == 1 && s.flagsSet.size() == 2)
                     throw store::StoreError("a value is too large for a PST data tree");
             };
         },
         "Could not save message 1 of Inbox.mbox: a value is too large for a PST data tree", 2, 1,
         0},
        {"folder refused in the single store", SaveKind::SinglePst,
         [](FakeStoreSession& s) {
             // Refuses the folder of one mailbox only. Its 2 messages have nowhere to go, but the
             // single store stays usable and takes o1.
             s.beforeAddFolder = [](const std::string& name) {
                 if (name == "Inbox.mbox")
                     throw store::StoreError("a PST written here holds at most 60,000 folders");
             };
         },
         "Could not make the folder of Inbox.mbox in {out}Resultant.pst: a PST written here holds "
         "at most 60,000 folders; 2 messages of it are not saved.",
         1, 2, 1},
        {"single store lost in its second mailbox", SaveKind::SinglePst,
         [](FakeStoreSession& s) {
             s.beforeSave = [](std::size_t n) {
                 // In a single store the count runs on across mailboxes, so 2 means i1 and i2 are
                 // in and o1 is next. Losing the file then takes all 3 messages and both
                 // mailboxes.
                 if (n == 2)
                     throw store::service::StoreFileError("cannot write: File too large");
             };
         },
         "Could not write {out}Resultant.pst: cannot write: File too large; the messages saved "
         "into it are lost.",
         0, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // State, host, session and mailboxes are new for each case, so no count or log line of one
        // case can satisfy another. The temporary folder and the destination are shared.
        ConverterState caseState;
        RecordingHost caseHost(caseState);
        caseState.ChosenTempPath = dir / "temp";
        TempDir caseDir;
        ASSERT_TRUE(ScanFiles(caseState, caseHost,
                              {caseDir.Write("Inbox.mbox", Mbox({"i1", "i2"})),
                               caseDir.Write("Other.mbox", Mbox({"o1"}))}));
        FakeStoreSession session;
        // Some faults keep a reference to the session inside its own hook, so they are installed
        // in the session that this round then uses.
        c.fault(session);
        SaveOptions caseOptions = options;
        caseOptions.kind = c.kind;
        const auto profiles = store::service::SystemProfileStore();
        const StoreSaveSummary summary =
            StoreWorker(caseState, caseHost, caseOptions, "log.txt", session, *profiles);
        EXPECT_EQ(summary.messagesSaved, c.saved);
        EXPECT_EQ(summary.messagesNotSaved, c.notSaved);
        EXPECT_EQ(summary.mailboxesNotSaved, c.mailboxesNotSaved);
        std::string line = c.expectedLine;
        // Puts the real destination in place of each "{out}", which is 5 characters long; the
        // "cannot create" line has it twice.
        for (std::size_t at; (at = line.find("{out}")) != std::string::npos;)
            line.replace(at, 5, options.destinationFolder.string());
        EXPECT_TRUE(Contains(caseHost.logPane, line)) << line;
        EXPECT_TRUE(Contains(caseHost.logPane,
                             "Not everything was saved: " + std::to_string(c.notSaved) +
                                 " message(s) and " + std::to_string(c.mailboxesNotSaved) +
                                 " mailbox(es) could not be saved; the lines above say why."));
        // The two flags must differ: each opened store is either closed as finished or abandoned,
        // never both and never neither.
        for (const auto& store : session.stores)
            EXPECT_NE(store.closed, store.abandoned) << store.path << " left neither done nor gone";
        EXPECT_EQ(caseHost.logPane.back(), "Log file path is : log.txt");
    }
}

TEST_F(PstSaveFixture, AttachToProfileSaysItCouldNotAndWhereTheFileIs) {
    Scan({dir.Write("Inbox.mbox", Mbox({"one"}))});
    options.attachToProfile = true;
    // Failing to add the file to a mail profile does not make the save incomplete, since the PST
    // itself was written.
    EXPECT_TRUE(SaveFake(SaveKind::SinglePst).Complete());
    EXPECT_TRUE(Contains(host.logPane,
                         "The PST file could not be added to a mail profile here (this system "
                         "has no mail profile); the file is at: " +
                             Out("Resultant.pst").string()));
    // No line may claim success as well.
    for (const std::string& line : host.logPane)
        EXPECT_EQ(line.find("was added to"), std::string::npos) << line;
}

// A message that cannot be read any more is named with its number; the others are saved and
// the PST is complete.
TEST_F(PstSaveFixture, UnreadableMessageIsLoggedAndTheRestSaved) {
    const std::string first = Message("kept");
    const fs::path inbox = dir.Write("Inbox.mbox", first + "\n" + Message("gone") + "\n");
    Scan({inbox});
    fs::resize_file(inbox, first.size() + 20);
    const StoreSaveSummary summary = Save(SaveKind::SeparatePst);
    EXPECT_EQ(summary.messagesSaved, 1U);
    EXPECT_EQ(summary.messagesNotSaved, 1U);
    // Only the start of the line is compared, because the reason after the colon is not fixed by
    // this test.
    const auto failure = std::find_if(host.logPane.begin(), host.logPane.end(), [](auto& line) {
        return line.rfind("Could not save message 2 of Inbox.mbox: ", 0) == 0;
    });
    EXPECT_NE(failure, host.logPane.end());
    testing::ExpectReadersSee(Out("INBOX.MBOX.PST"), {{"Inbox.mbox", {"kept"}}});
}

// An IMM message that names files in its Attachments folder carries them in the PST.
TEST_F(PstSaveFixture, ImmMessagesCarryTheirAttachmentFiles) {
    dir.Write("Mail/Attachments/0001/report.txt", "quarterly figures");
    // The first message names its file with a backslash path, 0001\report.txt, which is looked up
    // in the Attachments folder beside the IMM file. The second names none.
    const fs::path imm = dir.Write(
        "Mail/Inbox.imm",
        "MIME-Version: 1.0\r\nFrom: ann@example.com\r\nSubject: with file\r\nContent-Type: "
        "text/plain\r\n\r\nsee attached\r\n[%ImFilePath%]0001\\report.txt\r\n"
        "MIME-Version: 1.0\r\nFrom: ann@example.com\r\nSubject: plain\r\n\r\nno file\r\n");
    Scan({imm});
    EXPECT_TRUE(Save(SaveKind::SeparatePst).Complete());
    const nlohmann::json tree = testing::ReadWithLibpff(Out("INBOX.IMM.PST"));
    const nlohmann::json* folder =
        testing::FindFolder(tree, {"Top of Personal Folders", "Inbox.imm"});
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ((*folder)["messages"].size(), 2U);
    const nlohmann::json& attachments = (*folder)["messages"][0]["attachments"];
    ASSERT_EQ(attachments.size(), 1U);
    EXPECT_EQ(attachments[0]["name"], "report.txt");
    // The length of "quarterly figures" in bytes, so the file's content and not just its name
    // arrived.
    EXPECT_EQ(attachments[0]["size"], 17);
    // The attachment must not carry over to the next message of the same mailbox.
    EXPECT_EQ((*folder)["messages"][1]["attachments"].size(), 0U);
    EXPECT_TRUE(fs::is_empty(dir / "temp" / "VeltraneTarnboxCon"));
}

// The store worker also runs MSG, RTF and HTML: one file per message, and no store is opened.
TEST_F(PstSaveFixture, MessageFileKindsWriteFilesWithoutAStore) {
    Scan({dir.Write("Inbox.mbox", Mbox({"one"}))});
    // Each kind gets its own destination and an emptied log, so the checks cannot be met by what
    // an earlier round left. Message 1 is expected as, for example, out.msg/Inbox.mbox/1.msg.
    for (const auto& [kind, extension] : std::vector<std::pair<SaveKind, std::string>>{
             {SaveKind::Msg, ".msg"}, {SaveKind::Rtf, ".rtf"}, {SaveKind::Html, ".html"}}) {
        host.logPane.clear();
        const fs::path out = dir / ("out" + extension);
        fs::create_directory(out);
        options.destinationFolder = out.string() + "/";
        EXPECT_TRUE(SaveFake(kind).Complete()) << extension;
        EXPECT_TRUE(fs::is_regular_file(out / "Inbox.mbox" / ("1" + extension))) << extension;
        EXPECT_EQ(host.logPane.back(), "Log file path is : log.txt");
    }
    // The session was handed to all three saves, yet none of them opened a store in it.
    EXPECT_TRUE(fake.stores.empty());
}

TEST_F(PstSaveFixture, EngineThatCannotStartStopsTheCommandButNotEml) {
    Scan({dir.Write("Inbox.mbox", Mbox({"one"}))});
    // A regular file stands where the temporary folder should be, which keeps the store engine
    // from starting.
    state.ChosenTempPath = dir.Write("not-a-folder", "x");
    // Stands in for the dialog: it fills in the user's choices and returns true for accepted. It
    // captures by value because `out` may refer to a temporary path that is gone by the time the
    // callback runs.
    const auto dialog = [](SaveKind kind, const fs::path& out) {
        return [kind, out](SaveOptions& chosen) {
            chosen.kind = kind;
            chosen.destinationFolder = out.string() + "/";
            return true;
        };
    };
    EXPECT_EQ(SaveCommand(state, host, options, dialog(SaveKind::SeparatePst, dir / "out")),
              SaveStart::Nothing);
    EXPECT_EQ(host.messageBoxes.back(), kStoreUnavailableMessage);
    EXPECT_TRUE(std::any_of(host.logPane.begin(), host.logPane.end(), [](const std::string& l) {
        return l.rfind("The store engine cannot start: ", 0) == 0;
    }));
    // The temporary path is still unusable here, and the EML command starts its worker all the
    // same because it does not need the engine.
    EXPECT_EQ(SaveCommand(state, host, options, dialog(SaveKind::Eml, dir / "out")),
              SaveStart::EmlWorker);
}

}  // namespace
}  // namespace tarnwick
