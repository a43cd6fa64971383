/*
 * Reads finished store files back through outside programs, so that tests compare what other
 * readers see with what was written. The readers build a shell command with Quote, run it through
 * RunCommand and turn its output into JSON or, for readpst, a list of subjects taken from the
 * extracted files. Failures come back as values, not exceptions: a null tree, an error text or an
 * empty list, which the calling test has to check. FindFolder and PstExtractorComplaints then pick
 * parts out of such trees, and ExpectSameMessageAsExtractor compares one message with its dump,
 * calling itself for embedded messages.
 */
#include "tests/store/StoreTestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "store/pst/Crc.h"
#include "tests/support/TempDir.h"

namespace tarnwick::testing {

using namespace store::mapi;

namespace {

// CRC-32 as zlib computes it, the checksum the readers' dumps give for attachment bytes.
std::uint32_t AttachmentCrc(std::string_view bytes) {
    // The all-ones start value and the final complement are both part of zlib's CRC-32 and are
    // supplied here, around the store's own Crc; dropping either gives a checksum that no longer
    // matches the dumps.
    return ~store::pst::Crc(bytes.data(), bytes.size(), 0xFFFFFFFFU);
}

}  // namespace

// Makes a path one shell word. Inside single quotes only the quote itself is special, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

// Runs a command through the shell and captures its standard output only; callers redirect
// standard error themselves. If the pipe cannot be opened, the default CommandOutput is returned.
CommandOutput RunCommand(const std::string& command) {
    CommandOutput output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[65536];
    std::size_t n = 0;
    // Appending by count keeps zero bytes, and reading to the end before pclose lets the child
    // finish writing.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.text.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code, so it has to be unpacked; a command ended by a
    // signal reports -1.
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// Gives JSON null when the script fails or prints nothing. Output that is not JSON gives a
// discarded value instead, because the last argument of parse turns exceptions off.
nlohmann::json ReadWithLibpff(const std::filesystem::path& pst) {
    const std::string script = std::string(TARNWICK_SOURCE_DIR) + "/tests/store/pst_dump.py";
    const CommandOutput output =
        RunCommand("/usr/bin/python3 " + Quote(script) + " " + Quote(pst) + " 2>/dev/null");
    if (output.status != 0 || output.text.empty())
        return nullptr;
    return nlohmann::json::parse(output.text, nullptr, false);
}

// Passes the files to one script run as arguments, in the order given, with the same failure
// results as ReadWithLibpff.
nlohmann::json ExpectedPlainBodies(const std::vector<std::filesystem::path>& files) {
    const std::string script = std::string(TARNWICK_SOURCE_DIR) + "/tests/store/plain_bodies.py";
    std::string command = "/usr/bin/python3 " + Quote(script);
    for (const std::filesystem::path& file : files)
        command += " " + Quote(file);
    const CommandOutput output = RunCommand(command + " 2>/dev/null");
    if (output.status != 0 || output.text.empty())
        return nullptr;
    return nlohmann::json::parse(output.text, nullptr, false);
}

// Walks down one level per name, comparing exactly; an empty path returns the tree itself and a
// missing level returns null. Where siblings share a name the last one is taken. The result points
// into the tree, which must outlive it, and each node passed through must have a "folders" entry,
// since a const lookup cannot add one.
const nlohmann::json* FindFolder(const nlohmann::json& tree, const std::vector<std::string>& path) {
    const nlohmann::json* folder = &tree;
    for (const std::string& name : path) {
        const nlohmann::json* next = nullptr;
        for (const nlohmann::json& child : (*folder)["folders"]) {
            if (child["name"] == name)
                next = &child;
        }
        if (next == nullptr)
            return nullptr;
        folder = next;
    }
    return folder;
}

PstExtractorView ReadWithPstExtractor(const std::filesystem::path& pst) {
    return RunPstExtractorScript("pst_extractor_dump.js", pst);
}

nlohmann::json ReadPropertyTagsWithLibpff(const std::filesystem::path& pst) {
    const std::string script = std::string(TARNWICK_SOURCE_DIR) + "/tests/store/pst_props.py";
    const CommandOutput output =
        RunCommand("/usr/bin/python3 " + Quote(script) + " " + Quote(pst) + " 2>/dev/null");
    if (output.status != 0 || output.text.empty())
        return nullptr;
    return nlohmann::json::parse(output.text, nullptr, false);
}

PstExtractorView RunPstExtractorScript(const std::string& script,
                                       const std::filesystem::path& pst) {
    const std::filesystem::path folder =
        std::filesystem::path(TARNWICK_SOURCE_DIR) / "tests" / "store" / "js";
    PstExtractorView view;
    // Checked before node is started, so a missing package is reported as such and not as a failed
    // script.
    if (!std::filesystem::exists(folder / "node_modules" / "pst-extractor" / "package.json")) {
        view.error =
            "pst-extractor is not installed in " + folder.string() + " (make deps installs it)";
        return view;
    }
    TempDir scratch;
    // Standard error goes to its own file, which keeps it out of the JSON on standard output and
    // still leaves it available for the error text.
    const std::filesystem::path stderrFile = scratch / "stderr.txt";
    const CommandOutput output =
        RunCommand("node " + Quote(folder / script) + " " + Quote(pst) + " 2>" + Quote(stderrFile));
    if (output.status != 0 || output.text.empty()) {
        view.error = script + " failed (exit " + std::to_string(output.status) +
                     "): " + ReadFileBytes(stderrFile).substr(0, 2000);
        return view;
    }
    view.tree = nlohmann::json::parse(output.text, nullptr, false);
    // A discarded value is replaced by null, and the start of the output is kept in the error, cut
    // to 2000 characters.
    if (view.tree.is_discarded()) {
        view.tree = nullptr;
        view.error = script + " printed no JSON: " + output.text.substr(0, 2000);
    }
    return view;
}

// Returns the reader's logged errors without the harmless notices about IPM message classes; an
// unknown class outside IPM. still counts as a complaint.
std::vector<std::string> PstExtractorComplaints(const nlohmann::json& tree) {
    std::vector<std::string> complaints;
    for (const nlohmann::json& line : tree["errors"]) {
        const std::string text = line.get<std::string>();
        // It knows a fixed list of message classes (IPM.Note, IPM.Note.SMIME.MultipartSigned,
        // ...) and announces any other, IPM.Note.SMIME or IPM.Post say, before reading it as
        // an ordinary message all the same.
        if (text.find("createAppropriatePSTMessageObject unknown message type: IPM.") !=
            std::string::npos)
            continue;
        complaints.push_back(text);
    }
    return complaints;
}

// pst-extractor's view of one message: the texts themselves rather than checksums, times in
// milliseconds (a JavaScript Date is all it gives), embedded messages in full.
void ExpectSameMessageAsExtractor(const store::mapi::Message& written, const nlohmann::json& read,
                                  const std::string& where) {
    // Traces nest through the recursion, so a failure in an embedded message shows which
    // attachment of which message it came from.
    SCOPED_TRACE(where);
    const auto unixMs = [&](PropTag tag) -> nlohmann::json {
        if (!written.props.Has(tag))
            return nullptr;
        // Stored times count 100 ns steps from 1601: dividing by 10000 gives milliseconds, and the
        // constant is the distance from 1601 to 1970. For 14 Nov 2023 22:13:20 UTC,
        // 133444736000000000 becomes 13344473600000 and then 1700000000000. An absent time is
        // expected as null.
        return written.props.Integer(tag) / 10000 - std::int64_t{11644473600000};
    };
    EXPECT_EQ(read["subject"], std::string(written.props.Bytes(PidTagSubject)));
    EXPECT_EQ(read["sender_name"], std::string(written.props.Bytes(PidTagSenderName)));
    EXPECT_EQ(read["sender_email"], std::string(written.props.Bytes(PidTagSenderEmailAddress)));
    EXPECT_EQ(read["submit_ms"], unixMs(PidTagClientSubmitTime));
    EXPECT_EQ(read["delivery_ms"], unixMs(PidTagMessageDeliveryTime));
    // Read only when the message carries them: Outlook's defaults are not the question here.
    if (written.props.Has(PidTagImportance)) {
        EXPECT_EQ(read["importance"], written.props.Integer(PidTagImportance));
    }
    if (written.props.Has(PidTagSensitivity)) {
        EXPECT_EQ(read["sensitivity"], written.props.Integer(PidTagSensitivity));
    }
    if (written.props.Has(PidTagDisplayTo)) {
        EXPECT_EQ(read["display_to"], std::string(written.props.Bytes(PidTagDisplayTo)));
    }
    if (written.props.Has(PidTagDisplayCc)) {
        EXPECT_EQ(read["display_cc"], std::string(written.props.Bytes(PidTagDisplayCc)));
    }
    // pst-extractor deletes every U+0000 from the strings it decodes; a body of raw binary
    // mail keeps them.
    std::string body(written.props.Bytes(PidTagBody));
    std::erase(body, '\0');
    EXPECT_EQ(read["body"], body);
    EXPECT_EQ(read["html"], std::string(written.props.Bytes(PidTagHtml)));
    // Asserted because the loop indexes both lists; a mismatch leaves this function, though a
    // caller comparing an outer message carries on.
    ASSERT_EQ(read["recipients"].size(), written.recipients.size());
    for (std::size_t i = 0; i < written.recipients.size(); ++i) {
        const store::mapi::PropertyBag& r = written.recipients[i].props;
        EXPECT_EQ(read["recipients"][i]["name"], std::string(r.Bytes(PidTagDisplayName)));
        EXPECT_EQ(read["recipients"][i]["email"], std::string(r.Bytes(PidTagEmailAddress)));
        EXPECT_EQ(read["recipients"][i]["type"], r.Integer(PidTagRecipientType));
    }
    ASSERT_EQ(read["attachments"].size(), written.attachments.size());
    for (std::size_t i = 0; i < written.attachments.size(); ++i) {
        const store::mapi::Attachment& a = written.attachments[i];
        const nlohmann::json& r = read["attachments"][i];
        // An embedded message is compared field by field through recursion, so the name, size and
        // checksum checks for plain attachments are skipped. The is_object assertion keeps the
        // recursion from indexing a null value.
        if (a.embedded) {
            EXPECT_EQ(r["method"], afEmbeddedMessage);
            ASSERT_TRUE(r["embedded"].is_object()) << "embedded message not read";
            ExpectSameMessageAsExtractor(*a.embedded, r["embedded"],
                                         "embedded #" + std::to_string(i));
            continue;
        }
        EXPECT_EQ(r["name"], std::string(a.props.Bytes(PidTagAttachLongFilename)));
        EXPECT_EQ(r["size"], a.props.Bytes(PidTagAttachDataBinary).size());
        EXPECT_EQ(r["crc32"], AttachmentCrc(a.props.Bytes(PidTagAttachDataBinary)));
    }
}

// Extracts the store into a temporary folder and returns one subject per file written, an empty
// string where there is no Subject line. The exit status is not looked at, so a run that writes
// nothing gives an empty list. The order is that of the directory walk, so tests with several
// messages should not rely on it.
std::vector<std::string> ReadWithReadpst(const std::filesystem::path& pst) {
    // -j 0: readpst's parallel workers race and skip items now and then.
    TempDir out;
    RunCommand("readpst -j 0 -q -e -o " + Quote(out.path()) + " " + Quote(pst) +
               " >/dev/null 2>&1");
    std::vector<std::string> subjects;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out.path())) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        std::string subject;
        bool found = false;
        bool inSubject = false;
        while (std::getline(in, line)) {
            // getline splits at the line feed, so with CRLF endings the blank line closing the
            // headers arrives as a lone carriage return and would not be seen as empty.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                break;  // end of the header block
            if (inSubject && (line[0] == ' ' || line[0] == '\t')) {
                subject += line.substr(1);
                continue;
            }
            // Any line that is not a continuation ends the subject, so folded lines of a later
            // header are not added to it.
            inSubject = false;
            if (!found && line.rfind("Subject:", 0) == 0) {
                // Nine is the length of "Subject:" plus one space: "Subject: from a file" gives
                // "from a file", and a line with nothing after that gives an empty subject.
                subject = line.size() > 9 ? line.substr(9) : "";
                found = inSubject = true;
            }
        }
        subjects.push_back(subject);
    }
    return subjects;
}

}  // namespace tarnwick::testing
