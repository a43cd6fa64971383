// The MSG, RTF and HTML job on real mailbox files: the files and folders it makes, its log
// lines, attachment names from hostile mail, IMM messages with attachment references, and the
// HTML page as headless Chromium shows it.

#include "output/MessageFileWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "base/AtomicFile.h"
#include "core/ScanJob.h"
#include "output/AttachmentNames.h"
#include "output/SaveJob.h"
#include "tests/store/MessageFileReaders.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::ReadFileBytes;
using testing::RecordingHost;
using testing::TempDir;

// Encodes three bytes at a time into four characters and breaks the line after 19 groups, which
// makes 19 * 4 = 76 characters. "first" has five bytes, so its second group is one byte short and
// the result is "Zmlyc3Q=" plus a line end.
std::string Base64(std::string_view bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast keeps a byte such as 0xFF at 255. Where char is signed it would otherwise widen
        // to a negative number and spoil the other bits of the group.
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 2]);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[n & 63] : '=';
        if ((i / 3 + 1) % 19 == 0)
            out += "\n";
    }
    // MboxMessage puts the next boundary straight after this text, and a boundary counts only at
    // the start of a line.
    return out + "\n";
}

// An mbox message with the given attachments (name, bytes, extra header lines).
std::string MboxMessage(const std::string& subject,
                        const std::vector<std::pair<std::string, std::string>>& attachments,
                        const std::string& html = "") {
    // The message starts with its own "From " line, so the results of several calls can be joined
    // into one mailbox.
    std::string m =
        "From sender@example.com Mon Dec  1 08:00:00 2025\nFrom: Sender <sender@example.com>\n"
        "To: reader@example.org\nSubject: " +
        subject +
        "\nDate: Mon, 01 Dec 2025 08:00:00 +0000\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"BB\"\n\n--BB\n";
    m += html.empty() ? "Content-Type: text/plain\n\nBody of " + subject + "\n"
                      : "Content-Type: text/html; charset=utf-8\n\n" + html + "\n";
    for (const auto& [name, bytes] : attachments) {
        // The name goes between the quotes without escaping. A caller who wants one backslash in
        // the decoded name has to pass two.
        m += "--BB\nContent-Type: application/octet-stream; name=\"" + name +
             "\"\nContent-Disposition: attachment; filename=\"" + name +
             "\"\nContent-Transfer-Encoding: base64\n\n" + Base64(bytes);
    }
    // The empty line after the closing boundary sets this message apart from the "From " line of a
    // message appended to it.
    return m + "--BB--\n\n";
}

// Gives the direct entries of a folder, subfolders included, as a set, so the order in which the
// disk lists them does not matter.
std::set<std::string> Names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    // directory_iterator would throw on a missing folder. An empty result therefore means either
    // that the folder is absent or that nothing is in it.
    if (!std::filesystem::exists(folder))
        return names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// Every file under `root`, relative.
std::set<std::string> AllFiles(const std::filesystem::path& root) {
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        // Folders are left out, so an empty folder would not show up in a comparison with this
        // set.
        if (e.is_regular_file())
            files.insert(std::filesystem::relative(e.path(), root).string());
    }
    return files;
}

// Gives each test its own temporary folder with "temp" for the job's working files and "out" for
// its results. A test writes mailboxes into dir, calls Save, then compares the disk and the host's
// log pane with what it expects.
struct MessageFileJob : ::testing::Test {
    MessageFileJob() : host(state) {
        std::filesystem::create_directory(dir / "temp");
        std::filesystem::create_directory(dir / "out");
        state.ChosenTempPath = dir / "temp";
    }

    // Runs the two stages of a job in their order: the scan fills state from the files, then
    // StoreWorker saves what state holds. A failed scan is reported but does not end the test, so
    // the caller still gets a summary.
    StoreSaveSummary Save(const std::vector<std::filesystem::path>& files, SaveKind kind) {
        EXPECT_TRUE(ScanFiles(state, host, files));
        // Drops the lines of the scan, so that later checks on the log pane see only what the save
        // logged.
        host.logPane.clear();
        options.kind = kind;
        options.destinationFolder = (dir / "out").string() + "/";
        return StoreWorker(state, host, options, dir / "log.txt");
    }

    // Picks the lines that begin with "Saving: ", in the order they were logged; rfind with
    // position 0 matches at the start only.
    std::vector<std::string> SavingLines() const {
        std::vector<std::string> lines;
        for (const std::string& l : host.logPane) {
            if (l.rfind("Saving: ", 0) == 0)
                lines.push_back(l);
        }
        return lines;
    }

    TempDir dir;
    // Has to stay above host: members are constructed in the order of their declaration, and the
    // constructor of host is given state.
    ConverterState state;
    RecordingHost host;
    SaveOptions options;
};

TEST_F(MessageFileJob, HtmlOfTwoMessagesSavesTheAttachmentsOfTheSecond) {
    // The length 9 counts the four bytes written as escapes, the space and the four letters. Bytes
    // above 0x7F show that attachments pass through unchanged.
    const std::string pdf = "%PDF-1.4 first", jpg = std::string("\xFF\xD8\xFF\xE0 jpeg", 9);
    const auto mbox = dir.Write(
        "box.mbox", MboxMessage("one", {}) + MboxMessage("two", {{"a.pdf", pdf}, {"b.jpg", jpg}}));
    const auto plain = dir.Write("plain.mbox", MboxMessage("three", {}));
    const StoreSaveSummary summary = Save({mbox, plain}, SaveKind::Html);
    EXPECT_TRUE(summary.Complete());
    EXPECT_EQ(summary.messagesSaved, 3u);
    const auto f = dir / "out" / "box.mbox";
    EXPECT_EQ(Names(f), (std::set<std::string>{"1.html", "2.html", "box.mbox_Attachment"}));
    EXPECT_EQ(Names(f / "box.mbox_Attachment"), (std::set<std::string>{"a.pdf", "b.jpg"}));
    EXPECT_EQ(ReadFileBytes(f / "box.mbox_Attachment" / "a.pdf"), pdf);
    EXPECT_EQ(ReadFileBytes(f / "box.mbox_Attachment" / "b.jpg"), jpg);
    // A mailbox without attachments gets no attachment folder at all.
    EXPECT_EQ(Names(dir / "out" / "plain.mbox"), (std::set<std::string>{"1.html"}));
    // Messages are logged in mailbox order, one line each; the two attachments add no "Saving: "
    // line.
    EXPECT_EQ(SavingLines(),
              (std::vector<std::string>{
                  "Saving: " + (f / "1.html").string(), "Saving: " + (f / "2.html").string(),
                  "Saving: " + (dir / "out" / "plain.mbox" / "1.html").string()}));
    EXPECT_EQ(host.logPane.back(), "Log file path is : " + (dir / "log.txt").string());
    const std::string page = ReadFileBytes(f / "2.html");
    // The link is relative to the page, so it still works when the output folder is moved as a
    // whole.
    EXPECT_NE(page.find("href=\"box.mbox_Attachment/a.pdf\""), std::string::npos);
    // File times come from the Date field: Mon, 01 Dec 2025 08:00:00 +0000.
    const auto when = std::filesystem::last_write_time(f / "2.html");
    // The file clock may count from another epoch than the system clock. Taking the file time's
    // distance from one clock's now and adding it to the other's gives Unix seconds, and the
    // moment between the two now() calls is covered by the tolerance of 2 seconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        when - std::filesystem::file_time_type::clock::now() +
        std::chrono::system_clock::now().time_since_epoch());
    EXPECT_NEAR(static_cast<double>(seconds.count()), 1764576000.0, 2.0);
    EXPECT_TRUE(Names(dir / "temp" / "VeltraneTarnboxCon").empty());
}

TEST_F(MessageFileJob, MsgNeverMakesAnAttachmentFolder) {
    const auto mbox = dir.Write("box.mbox", MboxMessage("two", {{"a.pdf", "pdf"}}));
    EXPECT_TRUE(Save({mbox}, SaveKind::Msg).Complete());
    EXPECT_EQ(Names(dir / "out" / "box.mbox"), (std::set<std::string>{"1.msg"}));
    // The attachment is held inside the .msg itself, so its bytes are read back from a stream of
    // that file.
    EXPECT_EQ(testing::OlefileStream(dir / "out" / "box.mbox" / "1.msg",
                                     "__attach_version1.0_#00000000/__substg1.0_37010102"),
              "pdf");
}

TEST_F(MessageFileJob, AttachmentsThatShareANameAreAllKept) {
    const auto mbox =
        dir.Write("box.mbox", MboxMessage("one", {{"a.pdf", "first"}}) +
                                  MboxMessage("two", {{"a.pdf", "second"}, {"A.PDF", "third"}}));
    EXPECT_TRUE(Save({mbox}, SaveKind::Html).Complete());
    const auto g = dir / "out" / "box.mbox" / "box.mbox_Attachment";
    // Names are compared without regard to case, so "A.PDF" clashes with "a.pdf" and becomes
    // number 3, with the case of its own name and extension kept. On a disk that ignores case, the
    // third file would otherwise overwrite the first.
    EXPECT_EQ(Names(g), (std::set<std::string>{"a.pdf", "a (2).pdf", "A (3).PDF"}));
    EXPECT_EQ(ReadFileBytes(g / "a.pdf"), "first");
    EXPECT_EQ(ReadFileBytes(g / "a (2).pdf"), "second");
    EXPECT_EQ(ReadFileBytes(g / "A (3).PDF"), "third");
    const std::string page = ReadFileBytes(dir / "out" / "box.mbox" / "2.html");
    // The page has to link the numbered name, not the one in the mail; its space is written as %20
    // while the parentheses stay.
    EXPECT_NE(page.find("href=\"box.mbox_Attachment/a%20(2).pdf\""), std::string::npos) << page;
    EXPECT_NE(page.find("href=\"box.mbox_Attachment/A%20(3).PDF\""), std::string::npos) << page;
}

// Hostile names stay inside the attachment folder; each row is a name a mail may carry and
// the file it must become.
TEST_F(MessageFileJob, HostileAttachmentNamesStayInTheFolder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../../evil.txt", "evil.txt"},
        // Inside a quoted-string a backslash escapes the next character, so it is doubled.
        {"..\\\\..\\\\win.txt", "win.txt"},
        {"/etc/passwd", "passwd"},
        {"C:\\\\Windows\\\\x.dll", "x.dll"},
        // The importer numbers attachments it finds without a usable name.
        {"..", "attachment1"},
        {"...", "attachment2"},
        {"con.txt", "_con.txt"},
        {"a<b>c:d|e?f*.txt", "a_b_c_d_e_f_.txt"},
        {"trailing. . .", "trailing"},
    };
    std::vector<std::pair<std::string, std::string>> attachments;
    // Each attachment contains its own expected file name, so reading a file back proves that it
    // came from the right row.
    for (const auto& [name, expected] : cases)
        attachments.emplace_back(name, expected);
    const auto mbox = dir.Write("box.mbox", MboxMessage("hostile", attachments));
    EXPECT_TRUE(Save({mbox}, SaveKind::Rtf).Complete());
    std::set<std::string> want;
    for (const auto& [name, expected] : cases)
        want.insert(expected);
    const auto g = dir / "out" / "box.mbox" / "box.mbox_Attachment";
    EXPECT_EQ(Names(g), want);
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(ReadFileBytes(g / expected), expected) << name;
    }
    // Nothing else appeared anywhere under the test folder.
    std::set<std::string> expectedFiles = {"box.mbox", "log.txt", "out/box.mbox/1.rtf"};
    for (const std::string& name : want)
        expectedFiles.insert("out/box.mbox/box.mbox_Attachment/" + name);
    std::set<std::string> files = AllFiles(dir.path());
    // Taken out of both sets, so the comparison holds whether or not the job wrote a log file.
    files.erase("log.txt");
    expectedFiles.erase("log.txt");
    EXPECT_EQ(files, expectedFiles);
}

TEST(AttachmentNames, ControlCharactersAndLengthAreMadeSafe) {
    // The literal is split after \x7f because a hex escape takes in each hex digit that follows,
    // and b is one. Three control characters become three underscores.
    EXPECT_EQ(SafeAttachmentFileName(std::string("a\x01\x1f\x7f"
                                                 "b.txt")),
              "a___b.txt");
    // When nothing usable is left after the folder part is cut off, a fixed name takes its place.
    EXPECT_EQ(SafeAttachmentFileName(""), "attachment");
    EXPECT_EQ(SafeAttachmentFileName(".."), "attachment");
    EXPECT_EQ(SafeAttachmentFileName("a/.."), "attachment");
    EXPECT_EQ(SafeAttachmentFileName("..\\..\\x.txt"), "x.txt");
    const std::string longName = std::string(300, 'x') + ".pdf";
    // The name is cut before its extension: 196 + 4 = 200 characters remain of 304, and ".pdf"
    // survives.
    EXPECT_EQ(SafeAttachmentFileName(longName), std::string(196, 'x') + ".pdf");
}

// The text line with [%ImFilePath%] names 0001\report.pdf, which is found under the Attachments
// folder beside box.imm. Msg must embed the file, while Html must put it in the attachment folder.
TEST_F(MessageFileJob, ImmMessageCarriesTheFilesItRefersTo) {
    const std::string report = "report bytes \x01\x02\x03";
    dir.Write("Attachments/0001/report.pdf", report);
    const auto imm = dir.Write("box.imm",
                               "MIME-Version: 1.0\r\nFrom: a@example.com\r\nTo: b@example.com\r\n"
                               "Subject: with refs\r\n\r\nSee the file.\r\n"
                               "[%ImFilePath%]0001\\report.pdf\r\n");
    for (SaveKind kind : {SaveKind::Msg, SaveKind::Html}) {
        // Each kind starts from a new state and host and writes to its own folder, so the second
        // pass cannot find results of the first.
        ConverterState fresh;
        RecordingHost freshHost(fresh);
        fresh.ChosenTempPath = dir / "temp";
        ASSERT_TRUE(ScanFiles(fresh, freshHost, {imm}));
        SaveOptions o;
        o.kind = kind;
        const auto out = dir / (kind == SaveKind::Msg ? "msg" : "html");
        std::filesystem::create_directory(out);
        o.destinationFolder = out.string() + "/";
        EXPECT_TRUE(StoreWorker(fresh, freshHost, o, dir / "log.txt").Complete());
        if (kind == SaveKind::Msg) {
            const auto msg = out / "box.imm" / "1.msg";
            EXPECT_EQ(
                testing::OlefileStream(msg, "__attach_version1.0_#00000000/__substg1.0_37010102"),
                report);
            EXPECT_EQ(Names(out / "box.imm"), (std::set<std::string>{"1.msg"}));
        } else {
            EXPECT_EQ(ReadFileBytes(out / "box.imm" / "box.imm_Attachment" / "report.pdf"), report);
        }
        EXPECT_TRUE(Names(dir / "temp" / "VeltraneTarnboxCon").empty());
    }
}

TEST_F(MessageFileJob, AMessageThatCannotBeWrittenIsLoggedAndTheJobGoesOn) {
    const auto mbox = dir.Write(
        "box.mbox", MboxMessage("one", {}) + MboxMessage("two", {}) + MboxMessage("three", {}));
    // The disk is full while 2.rtf is written.
    SetWriteFaultForTesting([](const std::filesystem::path& target, std::uint64_t) {
        // A nonzero result is the error the write fails with; 0 lets the other files through.
        return target.filename() == "2.rtf" ? ENOSPC : 0;
    });
    const StoreSaveSummary summary = Save({mbox}, SaveKind::Rtf);
    // The fault is set through a free function, not through the fixture, so it has to be cleared
    // here or it would stay in force for later tests.
    SetWriteFaultForTesting({});
    EXPECT_FALSE(summary.Complete());
    EXPECT_EQ(summary.messagesSaved, 2u);
    EXPECT_EQ(summary.messagesNotSaved, 1u);
    bool logged = false;
    for (const std::string& line : host.logPane) {
        // Only the start of the line is compared, up to the bracket, so the wording of the reason
        // may change.
        logged = logged || line.rfind("Could not save message 2 (", 0) == 0;
    }
    EXPECT_TRUE(logged);
    // The failed message leaves no "Saving: " line, so messages 1 and 3 account for both.
    EXPECT_EQ(SavingLines().size(), 2u);
}

TEST_F(MessageFileJob, StopEndsTheJobBetweenMessages) {
    const auto mbox = dir.Write("box.mbox", MboxMessage("one", {}) + MboxMessage("two", {}));
    ASSERT_TRUE(ScanFiles(state, host, {mbox}));
    host.logPane.clear();
    options.kind = SaveKind::Msg;
    options.destinationFolder = (dir / "out").string() + "/";
    // SaveAsMessageFiles is called directly here instead of through StoreWorker, so the test sets
    // the running flag itself.
    state.JobRunning.store(1);
    // Plays the Stop button as soon as the first "Saving: " line arrives. Message 1 is still
    // completed and counted, and message 2 is not begun.
    host.onSend = [&](const testing::SentMessage& m) {
        if (m.text.rfind("Saving: ", 0) == 0)
            state.JobRunning.store(0);
    };
    const MessageFileSaveSummary summary = SaveAsMessageFiles(state, host, options);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.messagesSaved, 1u);
    EXPECT_EQ(Names(dir / "out" / "box.mbox"), (std::set<std::string>{"1.msg"}));
}

}  // namespace
}  // namespace tarnwick
