// The text the preview shows: which part is the body, how its bytes become text, and that
// nothing of it is lost. Each message goes through the real parser, the decoded record and the
// preview document, whose page is decoded here with GLib; the expected texts are written out
// by hand.

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "content/MessageDecoding.h"
#include "content/PreviewDocument.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;

struct PreviewCase {
    const char* name;
    std::string message;
    std::string plain;  // the decoded plain text
    std::string html;   // the decoded HTML text
    std::string names;  // the attachment names
};
void PrintTo(const PreviewCase& row, std::ostream* out) {
    *out << row.name;
}

std::string Message(std::string_view contentType, std::string_view body) {
    return "From: Ann <ann@example.com>\r\nSubject: text\r\nMIME-Version: 1.0\r\n"
           "Content-Type: " +
           std::string(contentType) + "\r\n\r\n" + std::string(body);
}

// A multipart/mixed message: a text part with `contentType`, then a named PDF.
std::string WithAttachment(std::string_view contentType, std::string_view text) {
    return Message("multipart/mixed; boundary=\"b1\"",
                   "--b1\r\nContent-Type: " + std::string(contentType) + "\r\n\r\n" +
                       std::string(text) +
                       "\r\n--b1\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n\r\n"
                       "%PDF\r\n--b1--\r\n");
}

// The HTML page inside the preview document (its first part, base64).
std::string PreviewPage(const std::string& document) {
    const std::string start = "Content-Location: file:///tarnwick-preview/message.html\r\n\r\n";
    const std::size_t from = document.find(start);
    if (from == std::string::npos)
        return {};
    const std::size_t begin = from + start.size();
    const std::string base64 = document.substr(begin, document.find("\r\n--", begin) - begin);
    gsize length = 0;
    guchar* bytes = g_base64_decode(base64.c_str(), &length);
    std::string page(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    return page;
}

class PreviewText : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewText, ShowsTheWholeBody) {
    const PreviewCase& row = GetParam();
    const DecodedMessage decoded = DecodeMessageBytes(row.message);
    EXPECT_EQ(decoded.plainText, row.plain);
    EXPECT_EQ(decoded.htmlText, row.html);
    EXPECT_EQ(decoded.attachmentNames, row.names);
    const std::string page = PreviewPage(BuildPreviewDocument(row.message));
    EXPECT_NE(page.find(row.html.empty() ? row.plain : row.html), std::string::npos) << page;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewText,
    ::testing::Values(
        // RFC 2045 section 5.2: a Content-Type that is not type/subtype means text/plain.
        PreviewCase{"TextWithoutSubtype", Message("text; charset=us-ascii", "no subtype\r\n"),
                    "no subtype\r\n", "", ""},
        PreviewCase{"TextWithoutSubtypeByTheCharsetRule",
                    Message("text", "Caf\xE9 \x93noir\x94\r\n"), "Café “noir”\r\n", "", ""},
        PreviewCase{"TextWithoutSubtypeBesideAnAttachment",
                    WithAttachment("text; charset=us-ascii", "see the file"), "see the file", "",
                    "a.pdf"},
        PreviewCase{"EmptySubtype", Message("text/", "empty subtype\r\n"), "empty subtype\r\n", "",
                    ""},
        PreviewCase{"EmptyType", WithAttachment("/plain", "empty type"), "empty type", "", "a.pdf"},
        PreviewCase{"QuotedType", Message("\"text/plain\"", "quoted\r\n"), "quoted\r\n", "", ""},
        // Declared charsets the bytes do not match (the rule the list already followed).
        PreviewCase{"Iso2022JpDeclaredUtf8Sent",
                    Message("text/plain; charset=\"iso-2022-jp\"", "日本語のテキスト\r\n"),
                    "日本語のテキスト\r\n", "", ""},
        PreviewCase{"Latin1DeclaredWindowsQuotesSent",
                    Message("text/plain; charset=iso-8859-1", "\x93quoted\x94 is \xE9t\xE9\r\n"),
                    "“quoted” is été\r\n", "", ""},
        PreviewCase{"IllFormedBytesBecomeReplacementCharacters",
                    Message("text/plain; charset=utf-8", "caf\xC3\xA9 \xFF\xFE end\r\n"),
                    "café \xEF\xBF\xBD\xEF\xBF\xBD end\r\n", "", ""},
        PreviewCase{"Utf16DeclaredKeepsItsText",
                    Message("text/plain; charset=utf-16le", "h\0i\0!\0"s), "hi!", "", ""},
        // A zero byte no longer ends the text shown.
        PreviewCase{"NulInsideABody", Message("text/plain", "before\0after\r\n"s),
                    "beforeafter\r\n", "", ""},
        PreviewCase{"NulInsideAnHtmlBody",
                    Message("text/html; charset=utf-8", "<p>before\0after</p>\r\n"s), "",
                    "<p>beforeafter</p>\r\n", ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tarnwick
