// The text of a message on its way into a PST: which part is the body, how its bytes become
// text, and that nothing of it is lost. Every case goes through a real .eml file, ImportFile
// and a PST on disk, and is read back by libpff (pst_dump.py) and pst-extractor; the expected
// texts are written out here by hand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "store/import/EmlImport.h"
#include "store/pst/PstChecker.h"
#include "store/pst/PstWriter.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace tarnwick::store {
namespace {

using namespace std::string_literals;
using namespace mapi;
using testing::TempDir;

struct TextCase {
    std::string name;
    std::string eml;
    std::string body;             // the plain body a reader must find
    std::size_t attachments;      // how many attachments the message must have
    std::string headerLine = {};  // a line the transport headers must hold, when not empty
};

std::string Headers(std::string_view contentType) {
    return "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: text\r\n"
           "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\nMIME-Version: 1.0\r\nContent-Type: " +
           std::string(contentType) + "\r\n\r\n";
}

// A multipart/mixed message: a text part with `contentType`, then a PDF attachment.
std::string WithAttachment(std::string_view contentType, std::string_view text) {
    return Headers("multipart/mixed; boundary=\"b1\"") +
           "--b1\r\nContent-Type: " + std::string(contentType) + "\r\n\r\n" + std::string(text) +
           "\r\n--b1\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b1--\r\n";
}

std::vector<TextCase> Cases() {
    return {
        // RFC 2045 section 5.2: a Content-Type that is not type/subtype means text/plain.
        {"TextWithoutSubtypeIsThePlainBody",
         Headers("text; charset=us-ascii") + "Hi,\r\nno subtype here.\r\n",
         "Hi,\r\nno subtype here.\r\n", 0},
        {"TextWithoutSubtypeReadsItsBytesByTheCharsetRule",
         Headers("text") + "Caf\xE9 \x93noir\x94\r\n", "Café “noir”\r\n", 0},
        {"TextWithoutSubtypeBesideAnAttachment",
         WithAttachment("text; charset=us-ascii", "see the file"), "see the file", 1},
        {"EmptySubtypeIsPlain", Headers("text/") + "empty subtype\r\n", "empty subtype\r\n", 0},
        {"EmptyTypeIsPlain", WithAttachment("/plain", "empty type"), "empty type", 1},
        {"QuotedTypeIsPlain", Headers("\"text/plain\"") + "quoted\r\n", "quoted\r\n", 0},

        // A declared charset is used only when the bytes are well-formed in it.
        {"Iso2022JpDeclaredUtf8Sent",
         Headers("text/plain; charset=\"iso-2022-jp\"") + "日本語のテキスト\r\n",
         "日本語のテキスト\r\n", 0},
        {"Iso2022JpDeclaredAndSent",
         Headers("text/plain; charset=iso-2022-jp") + "\x1B$BF|K\\\x1B(B\r\n", "日本\r\n", 0},
        {"Latin1DeclaredWindowsQuotesSent",
         Headers("text/plain; charset=iso-8859-1") + "\x93quoted\x94 is \xE9t\xE9\r\n",
         "“quoted” is été\r\n", 0},
        {"Utf8DeclaredLatin1Sent", Headers("text/plain; charset=utf-8") + "caf\xE9\r\n", "café\r\n",
         0},
        {"Koi8rDeclaredAndSent", Headers("text/plain; charset=koi8-r") + "\xF0\xD2\xC9\xD7\r\n",
         "Прив\r\n", 0},
        {"IllFormedBytesBecomeReplacementCharacters",
         Headers("text/plain; charset=utf-8") + "caf\xC3\xA9 \xFF\xFE end\r\n",
         "café \xEF\xBF\xBD\xEF\xBF\xBD end\r\n", 0},
        {"Utf16DeclaredKeepsItsText", Headers("text/plain; charset=utf-16le") + "h\0i\0!\0"s, "hi!",
         0},

        // U+0000 ends a string for many readers: it is dropped, the text after it kept.
        {"NulInsideABodyIsDropped", Headers("text/plain") + "before\0after\r\n"s, "beforeafter\r\n",
         0},
        {"NulFromQuotedPrintableIsDropped",
         Headers("text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable") +
             "before=00after=C3=A9\r\n",
         "beforeafteré\r\n", 0},
        {"NulInsideAnHtmlOnlyBodyIsDropped",
         Headers("text/html; charset=utf-8") + "<p>before\0after</p>\r\n"s, "beforeafter", 0},
        {"NulInsideAHeaderIsDroppedFromTheHeaderBlock",
         Headers("text/plain\r\nX-Note: before\0after"s) + "body\r\n", "body\r\n", 0,
         "X-Note: beforeafter\r\n"},
    };
}

// All cases in one PST, read once by each reader.
class MessageTextTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        const auto pst = *dir_ / "text.pst";
        {
            pst::FileSink sink(pst);
            pst::PstWriter writer(sink);
            const auto folder = writer.CreateFolder(writer.TopOfPersonalFolders(), "Text");
            for (const TextCase& c : Cases()) {
                imported_.push_back(ImportFile(dir_->Write(c.name + ".eml", c.eml)));
                writer.AddMessage(folder, imported_.back());
            }
            writer.Finish();
        }
        problems_ = pst::CheckPstFile(pst);
        libpff_ = testing::ReadWithLibpff(pst);
        extractor_ = testing::ReadWithPstExtractor(pst);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::vector<Message> imported_;
    static inline std::vector<std::string> problems_;
    static inline nlohmann::json libpff_;
    static inline testing::PstExtractorView extractor_;
};

TEST_F(MessageTextTest, ImportedBodiesAreTheTextOfTheMessage) {
    const std::vector<TextCase> cases = Cases();
    ASSERT_EQ(imported_.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Message& message = imported_[i];
        EXPECT_EQ(std::string(message.props.Bytes(PidTagBody)), cases[i].body) << cases[i].name;
        EXPECT_EQ(message.attachments.size(), cases[i].attachments) << cases[i].name;
    }
}

TEST_F(MessageTextTest, LibpffReadsTheWholeBody) {
    EXPECT_EQ(problems_, std::vector<std::string>{});
    ASSERT_FALSE(libpff_.is_null()) << "libpff could not read the file";
    const nlohmann::json* folder =
        testing::FindFolder(libpff_, {"Top of Personal Folders", "Text"});
    ASSERT_NE(folder, nullptr);
    const std::vector<TextCase> cases = Cases();
    ASSERT_EQ((*folder)["messages"].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const nlohmann::json& read = (*folder)["messages"][i];
        EXPECT_EQ(read["plain"], cases[i].body) << cases[i].name;
        EXPECT_EQ(read["attachments"].size(), cases[i].attachments) << cases[i].name;
        const std::string headers = read["headers"];
        EXPECT_NE(headers.find(cases[i].headerLine), std::string::npos) << cases[i].name;
    }
}

TEST_F(MessageTextTest, PstExtractorReadsTheWholeBody) {
    ASSERT_TRUE(extractor_.error.empty()) << extractor_.error;
    EXPECT_EQ(testing::PstExtractorComplaints(extractor_.tree), std::vector<std::string>{});
    const nlohmann::json* folder =
        testing::FindFolder(extractor_.tree, {"Top of Personal Folders", "Text"});
    ASSERT_NE(folder, nullptr);
    const std::vector<TextCase> cases = Cases();
    ASSERT_EQ((*folder)["messages"].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const nlohmann::json& read = (*folder)["messages"][i];
        EXPECT_EQ(read["body"], cases[i].body) << cases[i].name;
        EXPECT_EQ(read["subject"], "text") << cases[i].name;
    }
}

}  // namespace
}  // namespace tarnwick::store
