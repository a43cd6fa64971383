// The .msg files we write, judged by readers that share no code with us: olefile and cfb for
// the compound file, @kenjiuno/msgreader and msgconvert for the message in it.

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "store/StoreError.h"
#include "store/import/EmlImport.h"
#include "store/msg/CompoundFile.h"
#include "store/msg/MsgWriter.h"
#include "tests/store/MessageFileReaders.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace tarnwick::testing {
namespace {

using store::msg::CompoundFile;

// Packs three bytes into 24 bits and writes them as four 6-bit digits, with "=" for digits that
// have no input byte. The single byte 0x4D gives n = 0x4D0000, digits 19 and 16, so "TQ==". Empty
// input gives an empty string.
std::string Base64(std::string_view bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The casts to unsigned char matter where char is signed: a byte such as 0xE9 would
        // otherwise widen to a negative number and overwrite the bits of its neighbours.
        const std::uint32_t n =
            (static_cast<unsigned char>(bytes[i]) << 16) |
            (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
            (i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[n & 63] : '=';
        // Nineteen groups of four make the 76 characters MIME allows on a line. The first break
        // comes at i = 54, after 57 input bytes.
        if ((i / 3 + 1) % 19 == 0)
            out += "\r\n";
    }
    return out;
}

// Bytes no text encoding leaves alone: every byte value, in a pattern that depends on `seed`.
std::string Pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps by definition, so a given size and seed give the same bytes on
    // each run, and expected values can be built again instead of stored.
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps.
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// `type` is "to", "cc" or "bcc", as msgreader prints it. Where the mail gives no display name,
// `name` is expected to be the address.
struct ExpectedRecipient {
    std::string name, email, type;
};
// `embeddedSubject` decides how ExpectMessage checks the entry: when empty, by length and hash;
// otherwise as an embedded message with that subject. For an embedded message `fileName` holds the
// subject too, since both readers' views name it so.
struct ExpectedAttachment {
    std::string fileName;
    std::string bytes;  // empty for an embedded message
    std::string embeddedSubject;
};
// One mail and what the readers must find in the .msg made from it. Cases() fills the fields by
// position, so a new field in the middle shifts the values after it.
struct MsgCase {
    std::string name;
    std::string eml;
    std::string subject, senderName, senderEmail;
    std::string date;  // as msgreader prints the submit time
    std::vector<ExpectedRecipient> recipients;
    std::string body;  // text the plain body holds
    std::string html;  // text the HTML body holds; empty for none
    std::vector<ExpectedAttachment> attachments;
};

// The delimiter is fixed, so the enclosing multipart must use the boundary "B" and add the closing
// "--B--" itself. `extra` holds whole header lines, each with its CRLF, because it lands right
// before the blank line that ends the headers.
std::string AttachmentPart(const std::string& type, const std::string& name,
                           const std::string& bytes, const std::string& extra = "") {
    return "--B\r\nContent-Type: " + type + "; name=\"" + name +
           "\"\r\nContent-Disposition: attachment; filename=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\n" + extra + "\r\n" + Base64(bytes) + "\r\n";
}

// The order counts: MissingOutlookProperties takes the case at index 1 by position. Recipients and
// attachments are listed in the order of the mail, as ExpectMessage compares them by index.
std::vector<MsgCase> Cases() {
    const std::string pdf = "%PDF-1.4\n" + Pattern(300, 1);
    const std::string jpg = Pattern(5000, 2);      // above the mini stream cutoff
    // With 512-byte sectors, 8 MiB takes 16384 sectors; at 128 entries per FAT sector that is 128
    // FAT sectors, more than the 109 the file header can list.
    const std::string big = Pattern(8u << 20, 3);  // needs DIFAT sectors (> 109 FAT sectors)
    const std::string small = Pattern(64, 4);      // exactly one mini sector
    std::vector<MsgCase> cases;
    // A mail without any MIME headers. The expected date is in GMT: 10:15 at +0100 becomes 09:15.
    cases.push_back({"PlainTextOnly",
                     "From: Alice Example <alice@example.com>\r\nTo: Bob <bob@example.org>\r\n"
                     "Subject: Plain hello\r\nDate: Tue, 02 Dec 2025 10:15:00 +0100\r\n"
                     "Message-ID: <plain@example.com>\r\n\r\nLine one\r\nLine two\r\n",
                     "Plain hello",
                     "Alice Example",
                     "alice@example.com",
                     "Tue, 02 Dec 2025 09:15:00 GMT",
                     {{"Bob", "bob@example.org", "to"}},
                     "Line one\r\nLine two",
                     "",
                     {}});
    // Covers encoded header words, a multipart/alternative inside the multipart/mixed, and
    // recipients of all three types. The date crosses midnight on its way to GMT: 23:59:59 on
    // Wednesday at -0500 is 04:59:59 on Thursday. The three attachments differ in size so that
    // both the mini stream and ordinary sectors are used.
    cases.push_back(
        {"HtmlAndPlainNonAsciiWithAttachments",
         "From: =?utf-8?B?0JDQu9C10LrRgdC10Lk=?= <alexei@example.ru>\r\n"
         "To: Bob <bob@example.org>, carol@example.net\r\nCc: Dave <dave@example.com>\r\n"
         "Bcc: eve@example.com\r\n"
         "Subject: =?utf-8?B?0J/RgNC40LLQtdGCIM6azrHOu863zrzOrc+BzrEg5pel5pys6KqeIPCfjok=?=\r\n"
         "Date: Wed, 03 Dec 2025 23:59:59 -0500\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
         "--B\r\nContent-Type: multipart/alternative; boundary=\"A\"\r\n\r\n"
         "--A\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
         "Hello \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n"
         "--A\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
         "<html><body><p>Hello "
         "<b>\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82</b></p></body></html>\r\n"
         "--A--\r\n" +
             AttachmentPart("application/pdf", "a.pdf", pdf) +
             AttachmentPart("image/jpeg", "b.jpg", jpg) +
             AttachmentPart("application/octet-stream", "tiny.bin", small) + "--B--\r\n",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc"
         "\xce\xad\xcf\x81\xce\xb1 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x8e\x89",
         "\xd0\x90\xd0\xbb\xd0\xb5\xd0\xba\xd1\x81\xd0\xb5\xd0\xb9",
         "alexei@example.ru",
         "Thu, 04 Dec 2025 04:59:59 GMT",
         {{"Bob", "bob@example.org", "to"},
          {"carol@example.net", "carol@example.net", "to"},
          {"Dave", "dave@example.com", "cc"},
          {"eve@example.com", "eve@example.com", "bcc"}},
         "Hello \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
         "<b>\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82</b>",
         {{"a.pdf", pdf, ""}, {"b.jpg", jpg, ""}, {"tiny.bin", small, ""}}});
    // The message/rfc822 part carries a whole mail with its own headers after the blank line. It
    // is expected as an attachment with no bytes, after big.bin, in the order of the parts.
    cases.push_back(
        {"EmbeddedMessageAndLargeAttachment",
         "From: Outer <outer@example.com>\r\nTo: x@example.com\r\nSubject: Forward\r\n"
         "Date: Mon, 01 Dec 2025 08:00:00 +0000\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
         "--B\r\nContent-Type: text/plain\r\n\r\nSee the attached message.\r\n" +
             AttachmentPart("application/octet-stream", "big.bin", big) +
             "--B\r\nContent-Type: message/rfc822\r\n\r\n"
             "From: Inner <inner@example.com>\r\nTo: y@example.com\r\nSubject: Inner one\r\n"
             "Date: Sun, 30 Nov 2025 07:00:00 +0000\r\n\r\nInner body\r\n--B--\r\n",
         "Forward",
         "Outer",
         "outer@example.com",
         "Mon, 01 Dec 2025 08:00:00 GMT",
         {{"x@example.com", "x@example.com", "to"}},
         "See the attached message.",
         "",
         {{"big.bin", big, ""}, {"Inner one", "", "Inner one"}}});
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of MsgCase.
// It keeps failure messages to the case name instead of a dump of the parameter.
void PrintTo(const MsgCase& c, std::ostream* os) {
    *os << c.name;
}

class MsgWriterCase : public ::testing::TestWithParam<MsgCase> {};

// Takes the mail through the import and the writer, so a failing test may point to either. The
// file name comes from the case name.
std::filesystem::path WriteMsg(const TempDir& dir, const MsgCase& c) {
    const store::mapi::Message message = store::ImportMessage(c.eml);
    return dir.Write(c.name + ".msg", store::msg::MsgFileBytes(message));
}

TEST_P(MsgWriterCase, CompoundFileOpensCleanly) {
    TempDir dir;
    const std::filesystem::path msg = WriteMsg(dir, GetParam());
    EXPECT_EQ(OlefileComplaints(msg), "");
    const NodeReaderView view = ReadWithMsgReader(msg);
    // On an error `tree` is null and has no members to look at, so the test stops here.
    ASSERT_EQ(view.error, "");
    EXPECT_FALSE(view.tree.contains("cfbError")) << view.tree.dump();
    // Guards against a listing that is free of errors but has next to nothing in it.
    EXPECT_TRUE(view.tree["cfbEntries"].size() > 3);
}

// Compares msgreader's JSON with the case. A failing ASSERT leaves this function, not the calling
// test, so nothing that depends on its success may follow the call.
void ExpectMessage(const nlohmann::json& m, const MsgCase& c) {
    EXPECT_EQ(m["subject"], c.subject);
    EXPECT_EQ(m["senderName"], c.senderName);
    EXPECT_EQ(m["senderEmail"], c.senderEmail);
    EXPECT_EQ(m["clientSubmitTime"], c.date);
    // The sizes must match before the loop, which indexes both lists with the same `i`.
    ASSERT_EQ(m["recipients"].size(), c.recipients.size()) << m["recipients"].dump();
    for (std::size_t i = 0; i < c.recipients.size(); ++i) {
        EXPECT_EQ(m["recipients"][i]["name"], c.recipients[i].name);
        EXPECT_EQ(m["recipients"][i]["email"], c.recipients[i].email);
        EXPECT_EQ(m["recipients"][i]["type"], c.recipients[i].type);
    }
    // A search, not an equality test, because the body may go on after the expected text, as with
    // the line end after "Line two".
    EXPECT_NE(m["body"].get<std::string>().find(c.body), std::string::npos) << m["body"];
    // Without HTML in the mail the field must be null; an empty string would mean that an HTML
    // body was written.
    if (c.html.empty()) {
        EXPECT_TRUE(m["html"].is_null());
    } else {
        EXPECT_NE(m["html"].get<std::string>().find(c.html), std::string::npos) << m["html"];
    }
    ASSERT_EQ(m["attachments"].size(), c.attachments.size());
    for (std::size_t i = 0; i < c.attachments.size(); ++i) {
        const nlohmann::json& a = m["attachments"][i];
        const ExpectedAttachment& want = c.attachments[i];
        EXPECT_EQ(a["fileName"], want.fileName);
        if (want.embeddedSubject.empty()) {
            // The JSON gives a length and a hash in place of the content, so even the 8 MiB
            // attachment is checked in full without passing through the JSON.
            EXPECT_EQ(a["length"], want.bytes.size());
            EXPECT_EQ(a["sha256"], Sha256Hex(want.bytes));
        } else {
            // Stops before "message" is read, which is there to check only for an embedded
            // message.
            ASSERT_TRUE(a["embedded"].get<bool>());
            EXPECT_EQ(a["message"]["subject"], want.embeddedSubject);
        }
    }
}

TEST_P(MsgWriterCase, MsgReaderReadsEveryField) {
    TempDir dir;
    const std::filesystem::path msg = WriteMsg(dir, GetParam());
    const NodeReaderView view = ReadWithMsgReader(msg);
    ASSERT_EQ(view.error, "");
    ASSERT_FALSE(view.tree.contains("error")) << view.tree["error"];
    ExpectMessage(view.tree["message"], GetParam());
}

// msgconvert's view, parsed with GMime.
struct MimeView {
    // `from` and `to` hold a whole address list as one string, so the test searches them for an
    // address. `plain` and `html` gather the text of all matching parts.
    std::string subject, from, to, date, plain, html;
    std::vector<std::pair<std::string, std::string>> attachments;  // name, bytes
};

std::string PartBytes(GMimePart* part) {
    // The content still belongs to the part and must not be released here; `out` is this
    // function's own.
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr)
        return {};
    GMimeStream* out = g_mime_stream_mem_new();
    // Writing the wrapper to a stream undoes the transfer encoding, so the result can be compared
    // with the original bytes.
    g_mime_data_wrapper_write_to_stream(content, out);
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    // The array belongs to the stream, so its bytes are copied before the stream is released.
    std::string bytes(reinterpret_cast<const char*>(array->data), array->len);
    g_object_unref(out);
    return bytes;
}

// Has the signature g_mime_multipart_foreach asks for; `data` is the MimeView to fill. The walk
// also reaches parts inside nested multiparts, so attachments are added in the order of the mail.
void Collect(GMimeObject* parent, GMimeObject* part, gpointer data) {
    (void)parent;
    auto* view = static_cast<MimeView*>(data);
    // A message part is not a GMimePart, so the test further down would drop it. It is recorded by
    // its subject and without bytes, just as ExpectedAttachment describes it.
    if (GMIME_IS_MESSAGE_PART(part)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
        const char* subject = inner ? g_mime_message_get_subject(inner) : nullptr;
        view->attachments.emplace_back(subject ? subject : "", "");
        return;
    }
    if (!GMIME_IS_PART(part))
        return;
    const char* name = g_mime_part_get_filename(GMIME_PART(part));
    GMimeContentType* type = g_mime_object_get_content_type(part);
    // The file name is tested before the type, so a text part that has a name counts as an
    // attachment and not as body.
    if (name != nullptr) {
        view->attachments.emplace_back(name, PartBytes(GMIME_PART(part)));
    } else if (g_mime_content_type_is_type(type, "text", "html")) {
        view->html += PartBytes(GMIME_PART(part));
    } else if (g_mime_content_type_is_type(type, "text", "plain")) {
        view->plain += PartBytes(GMIME_PART(part));
    }
}

MimeView ParseEml(const std::string& text) {
    // Has to run before any other GMime call.
    g_mime_init();
    MimeView view;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // If no message can be built, the view stays empty and the caller's checks fail on it.
    if (message != nullptr) {
        if (const char* s = g_mime_message_get_subject(message))
            view.subject = s;
        // The string is allocated by GMime and has to go back through g_free, which accepts null.
        // A missing list gives an empty string.
        auto list = [](InternetAddressList* l) {
            char* t = l ? internet_address_list_to_string(l, nullptr, FALSE) : nullptr;
            std::string out = t ? t : "";
            g_free(t);
            return out;
        };
        view.from = list(g_mime_message_get_from(message));
        view.to = list(g_mime_message_get_to(message));
        if (const char* d = g_mime_object_get_header(GMIME_OBJECT(message), "Date"))
            view.date = d;
        GMimeObject* body = g_mime_message_get_mime_part(message);
        // A mail with a single part has no multipart to walk, so that part is handed to Collect
        // directly; the null parent does no harm, as Collect ignores it.
        if (GMIME_IS_MULTIPART(body)) {
            g_mime_multipart_foreach(GMIME_MULTIPART(body), Collect, &view);
        } else if (body != nullptr) {
            Collect(nullptr, body, &view);
        }
        // The lists, header text and body read above belong to the message, so they are copied
        // into `view` before it is released.
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return view;
}

TEST_P(MsgWriterCase, MsgconvertGivesBackTheMessage) {
    const MsgCase& c = GetParam();
    TempDir dir;
    const std::filesystem::path msg = WriteMsg(dir, c);
    // Starts as a failure, so the 0 tested below must come from msgconvert's own run.
    int status = -1;
    const std::string eml = MsgconvertEml(msg, status);
    ASSERT_EQ(status, 0) << "msgconvert failed on " << msg;
    const MimeView view = ParseEml(eml);
    EXPECT_EQ(view.subject, c.subject);
    EXPECT_NE(view.from.find(c.senderEmail), std::string::npos) << view.from;
    // MimeView keeps just the To list, so cc and bcc recipients are left to the msgreader test.
    for (const ExpectedRecipient& r : c.recipients) {
        if (r.type == "to") {
            EXPECT_NE(view.to.find(r.email), std::string::npos) << view.to;
        }
    }
    // The header text is not in the form msgreader prints, so `c.date` cannot be compared with it;
    // being there is enough.
    EXPECT_FALSE(view.date.empty());
    // Compares just the first line, so line ends may differ: "Line one\r\nLine two" is cut to
    // "Line one". In a body without '\r', find gives npos and substr keeps all of it.
    EXPECT_NE(view.plain.find(c.body.substr(0, c.body.find('\r'))), std::string::npos)
        << view.plain;
    if (!c.html.empty()) {
        EXPECT_NE(view.html.find(c.html), std::string::npos) << view.html;
    }
    ASSERT_EQ(view.attachments.size(), c.attachments.size());
    for (std::size_t i = 0; i < c.attachments.size(); ++i) {
        // For an embedded message both sides hold its subject, and the bytes below are empty on
        // both.
        EXPECT_EQ(view.attachments[i].first, c.attachments[i].fileName);
        // EXPECT_TRUE on the comparison, because EXPECT_EQ would print both contents on failure,
        // up to 8 MiB each. The sizes are printed instead.
        EXPECT_TRUE(view.attachments[i].second == c.attachments[i].bytes)
            << c.attachments[i].fileName << ": " << view.attachments[i].second.size()
            << " bytes instead of " << c.attachments[i].bytes.size();
    }
}

// The case name becomes the end of the test name, as in
// Messages/MsgWriterCase.MsgReaderReadsEveryField/PlainTextOnly, so names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Messages, MsgWriterCase, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return test.param.name; });

// Streams of every size class and many siblings (a deep directory tree) come back byte for byte.
TEST(CompoundFile, EveryStreamReadsBackExactly) {
    CompoundFile file;
    // The sizes lie on and around the limits of the format: 64 bytes is one mini sector, and from
    // 4096 bytes on a stream leaves the mini stream for ordinary sectors.
    const std::vector<std::size_t> sizes = {0, 1, 63, 64, 65, 4095, 4096, 4097, 70000};
    std::vector<std::pair<std::string, std::string>> written;
    const CompoundFile::EntryId outer = file.AddStorage(CompoundFile::kRoot, "outer");
    const CompoundFile::EntryId inner = file.AddStorage(outer, "Inner storage");
    for (std::size_t i = 0; i < 120; ++i) {
        const std::string name = "s" + std::to_string(i);
        std::string bytes = Pattern(sizes[i % sizes.size()], static_cast<unsigned>(i));
        // Each of the three storages gets 40 of the 120 streams. For i = 7 the size is 4097 and
        // the parent is `outer`, so the path is "outer/s7".
        const CompoundFile::EntryId parent = i % 3 == 0   ? CompoundFile::kRoot
                                             : i % 3 == 1 ? outer
                                                          : inner;
        const std::string path = (parent == CompoundFile::kRoot ? ""
                                  : parent == outer             ? "outer/"
                                                                : "outer/Inner storage/") +
                                 name;
        // Must come before the next line, which moves `bytes` away.
        file.AddStream(parent, name, bytes);
        written.emplace_back(path, std::move(bytes));
    }
    TempDir dir;
    const std::filesystem::path path = dir.Write("streams.cfb", file.Bytes());
    for (const auto& [stream, bytes] : written) {
        // Builds a folder tree with the same relative paths as the streams, which is what
        // OlefileMismatches walks.
        dir.Write("expected/" + stream, bytes);
    }
    EXPECT_EQ(OlefileComplaints(path), "");
    EXPECT_EQ(OlefileMismatches(path, dir / "expected"), "");
}

// Names must be unique among siblings without regard to case, not empty, and at most 31
// characters, since the 32 units of the name field include the terminator. The first stream is
// valid and is there for "NAME" to collide with.
TEST(CompoundFile, RefusesNamesTheFormatCannotHold) {
    CompoundFile file;
    file.AddStream(CompoundFile::kRoot, "Name", "x");
    EXPECT_THROW(file.AddStream(CompoundFile::kRoot, "NAME", "y"), store::StoreError);
    EXPECT_THROW(file.AddStream(CompoundFile::kRoot, std::string(32, 'a'), ""), store::StoreError);
    EXPECT_THROW(file.AddStream(CompoundFile::kRoot, "", ""), store::StoreError);
}

// The properties most of Outlook's own message files carry at one level (top, recipients or
// attachments) and ours lacks, less those `notOurs` names.
std::vector<std::string> MissingOutlookProperties(
    const std::string& storagePrefix, const std::map<std::uint32_t, std::string>& notOurs) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(CorpusFolder() / "msg")) {
        if (entry.path().extension() == ".msg") {
            files.push_back(entry.path());
        }
    }
    TempDir dir;
    const std::filesystem::path ours = WriteMsg(dir, Cases()[1]);
    // Our file joins the list so that one olefile run reads them all, and is taken off again
    // afterwards so that the count below covers the corpus alone.
    files.push_back(ours);
    const auto read = OlefilePropertyTags(files, storagePrefix);
    files.pop_back();
    EXPECT_TRUE(read.count(ours.string()) != 0);
    // Returns before read.at() below, which would throw. The text makes the caller's comparison
    // with an empty list fail as well.
    if (read.count(ours.string()) == 0)
        return {"our file was not read"};
    int outlookFiles = 0;
    std::map<std::uint32_t, int> seen;
    for (const auto& path : files) {
        // Files without storages of this kind are absent from the map and are not counted, so for
        // attachments the share is taken among files that have some.
        const auto found = read.find(path.string());
        if (found == read.end())
            continue;
        ++outlookFiles;
        // The set counts a tag once per file, even if its property stream lists it twice.
        for (std::uint32_t tag :
             std::set<std::uint32_t>(found->second.begin(), found->second.end())) {
            // The upper 16 bits of a tag are the property id, the lower 16 its type: 0x0E1F000B is
            // id 0x0E1F of type 0x000B. Ids from 0x8000 up are named properties, numbered
            // separately in each file, so equal numbers need not mean the same property.
            if ((tag >> 16) < 0x8000) {
                ++seen[tag];
            }
        }
    }
    // Without this, a corpus with nothing to compare would give an empty list and pass.
    EXPECT_GT(outlookFiles, 0);
    const std::vector<std::uint32_t>& ourList = read.at(ours.string());
    const std::set<std::uint32_t> tags(ourList.begin(), ourList.end());
    std::vector<std::string> missing;
    for (const auto& [tag, count] : seen) {
        // A tag is skipped when fewer than half of the files carry it: with 10 files, 4 gives 8 <
        // 10 and is skipped, while 5 gives 10 < 10 and is kept. The full tag is compared, so the
        // same property written with another type is reported as missing.
        if (count * 2 < outlookFiles || notOurs.count(tag) != 0 || tags.count(tag) != 0) {
            continue;
        }
        // Eight hex digits and the terminating null.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", tag);
        missing.push_back(std::string(hex) + " (in " + std::to_string(count) + " of " +
                          std::to_string(outlookFiles) + " Outlook files)");
    }
    return missing;
}

// Outlook's own message files show which properties a received message carries; ours carries
// every one that most of them have, except those named here with the reason.
TEST(MsgWriterCorpus, CarriesThePropertiesOutlookWrites) {
    if (CorpusFolder().empty() || !std::filesystem::exists(CorpusFolder() / "msg")) {
        GTEST_SKIP() << "the shared corpus is absent (../shared/corpus/msg)";
    }
    // Just the keys are used, to excuse a tag; the texts record the reason for the reader. A tag
    // must be given with its type, as the lookup is by the full value.
    const std::map<std::uint32_t, std::string> message = {
        {0x0E1F000B, "PidTagRtfInSync: no RTF body is written"},
        {0x10090102, "PidTagRtfCompressed: the HTML and plain bodies are written instead"},
        {0x3FF10003, "PidTagMessageLocaleId: the sender's locale is unknown"},
        {0x0002000B, "PidTagAlternateRecipientAllowed: a sending option"},
        {0x0023000B, "PidTagOriginatorDeliveryReportRequested: a sending option"},
        {0x0E01000B, "PidTagDeleteAfterSubmit: a sending option"},
        {0x10800003, "PidTagIconIndex: Outlook's own view state"},
        {0x00710102, "PidTagConversationIndex: only for messages that carry Thread-Index"},
        {0x0029000B, "PidTagReadReceiptRequested: only when the message asks for one"},
        {0x003D001F, "PidTagSubjectPrefix: only when the subject has a prefix"},
    };
    EXPECT_EQ(MissingOutlookProperties("", message), std::vector<std::string>{});
    // Recipients have no exceptions: whatever at least half of the corpus files with recipients
    // carry there, ours must carry too.
    EXPECT_EQ(MissingOutlookProperties("__recip_version1.0_#", {}), std::vector<std::string>{});
    const std::map<std::uint32_t, std::string> attachment = {
        {0x0FF90102, "PidTagRecordKey: an identity inside Outlook's store"},
        {0x37020102, "PidTagAttachEncoding: only for MacBinary attachments"},
        {0x7FFA0003, "PidTagAttachmentLinkId: Outlook's own bookkeeping"},
        {0x7FFB0040, "PidTagExceptionStartTime: calendar exceptions only"},
        {0x7FFC0040, "PidTagExceptionEndTime: calendar exceptions only"},
        {0x7FFD0003, "PidTagAttachmentFlags: calendar and contact attachments only"},
        {0x7FFF000B, "PidTagAttachmentContactPhoto: contact attachments only"},
        {0x37090102, "PidTagAttachRendering: Outlook's icon picture of the attachment"},
    };
    // This level depends on the chosen case having attachments; without any, our file would be
    // missing from the map and the check would fail.
    EXPECT_EQ(MissingOutlookProperties("__attach_version1.0_#", attachment),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnwick::testing
