// The RTF and HTML documents of a message, judged by unrtf, rtf-parser and headless Chromium.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "store/html/HtmlWriter.h"
#include "store/import/EmlImport.h"
#include "store/rtf/RtfWriter.h"
#include "tests/store/MessageFileReaders.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace tarnwick::testing {
namespace {

// UTF-8 of a code point, for the expected texts.
std::string Utf8(std::uint32_t c) {
    // Each form keeps six bits in every byte after the first: 0x20AC gives E2 82 AC, and 0x1F389
    // gives F0 9F 8E 89, the bytes of kEmoji.
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// unrtf's text output with every character outside ASCII as "&#N;" (a personality of our own
// beside Debian's text.conf), turned back into UTF-8; surrogate pairs are joined.
std::string UnrtfText(const std::filesystem::path& rtf, int& status) {
    // The folder holds just the personality and goes away with this function. unrtf is pointed at
    // it with -P and picks the file by the name given to -t.
    TempDir conf;
    std::string personality = ReadFileBytes("/usr/share/unrtf/text.conf");
    personality += "\nunisymbol_print\n\t&#%;\n";
    conf.Write("utext.conf", personality);
    // --nopict keeps unrtf from writing picture files, and its warnings are discarded, so the exit
    // status is the only sign of failure the caller gets.
    const CommandOutput output = RunCommand("unrtf --nopict -P " + Quote(conf.path()) +
                                            " -t utext " + Quote(rtf) + " 2>/dev/null");
    status = output.status;
    std::string text;
    std::uint32_t high = 0;
    const std::string& in = output.text;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in.compare(i, 2, "&#") == 0) {
            const std::size_t semi = in.find(';', i);
            if (semi != std::string::npos) {
                std::uint32_t c = static_cast<std::uint32_t>(
                    std::strtoul(in.substr(i + 2, semi - i - 2).c_str(), nullptr, 10));
                c &= 0xFFFF;  // unrtf prints the signed value of \uN as it stands
                // Puts the index on the semicolon; the loop's own step then moves past it.
                i = semi;
                if (c >= 0xD800 && c <= 0xDBFF) {
                    // A high half yields no text yet; it waits for the low half in the next
                    // reference.
                    high = c;
                    continue;
                }
                if (c >= 0xDC00 && c <= 0xDFFF && high != 0) {
                    // For U+1F389 the halves are D83C and DF89: 0x10000 + (0x3C << 10) + 0x389 =
                    // 0x1F389.
                    c = 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00);
                }
                high = 0;
                text += Utf8(c);
                continue;
            }
        }
        // An "&#" with no semicolon after it also ends up here and is copied as it stands.
        text += in[i];
    }
    return text;
}

const std::string kCyrillic = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";  // Привет
const std::string kGreek = "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1";
const std::string kCjk = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // 日本語
const std::string kEmoji = "\xf0\x9f\x8e\x89";                    // U+1F389

// One message and the texts its RTF must show. The name becomes part of the test's name, so it
// must be unique and made of letters, digits and underscores.
struct RtfCase {
    std::string name;
    std::string eml;
    std::vector<std::string> texts;  // what unrtf's text must hold
};

// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct, so it has to stay in the namespace of RtfCase.
void PrintTo(const RtfCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<RtfCase> RtfCases() {
    // Covers two ways for names to arrive: as encoded words in From and Subject, and as bare UTF-8
    // in Cc. Both must come out as the same kind of readable text.
    const std::string header =
        "From: =?utf-8?B?0JDQu9C10LrRgdC10Lk=?= <alexei@example.ru>\r\n"
        "To: Bob <bob@example.org>\r\nCc: " +
        kGreek +
        " <greek@example.gr>\r\n"
        "Subject: =?utf-8?B?0J/RgNC40LLQtdGCIM6azrHOu863zrzOrc+BzrEg5pel5pys6KqeIPCfjok=?=\r\n"
        "Date: Wed, 03 Dec 2025 23:59:59 -0500\r\nMIME-Version: 1.0\r\n";
    // The date is expected in UTC without seconds: 23:59:59 at -0500 is 04:59:59 on the next day,
    // so the day of the week changes too.
    const std::vector<std::string> headerTexts = {
        "From:",    "\xd0\x90\xd0\xbb\xd0\xb5\xd0\xba\xd1\x81\xd0\xb5\xd0\xb9 <alexei@example.ru>",
        "Sent:",    "Thursday, December 4, 2025 4:59 AM",
        "To:",      "Bob <bob@example.org>",
        "Cc:",      kGreek + " <greek@example.gr>",
        "Subject:", kCyrillic + " " + kGreek + " " + kCjk + " " + kEmoji};
    // Takes a copy of the header texts, so every case checks the header again together with its
    // own body.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = headerTexts;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // Braces and the backslash are RTF syntax, so the plain body proves that they are escaped. In
    // the HTML body, "1." must come from the list itself, since the source does not contain it.
    // The link's text is not listed because unrtf does not show it; the rtf-parser test looks for
    // it. The order matters as well: the formatting test takes the HTML case by its index, 1.
    return {
        {"PlainBodyKeepsItsLines",
         header + "Content-Type: text/plain; charset=utf-8\r\n\r\nFirst line " + kCjk +
             "\r\nSecond {braced} \\ line " + kEmoji + "\r\n",
         with({"First line " + kCjk, "Second {braced} \\ line " + kEmoji})},
        {"HtmlBodyBecomesFormattedText",
         header +
             "Content-Type: text/html; charset=utf-8\r\n\r\n"
             "<html><head><style>p{color:red}</style><script>alert('x')</script></head><body>"
             "<h1>Heading " +
             kGreek +
             "</h1><p>Para <b>bold</b> <i>italic</i> <u>under</u></p>"
             "<ul><li>first item</li><li>second item</li></ul>"
             "<ol><li>numbered</li></ol><p><a href=\"https://example.com/x\">the link</a></p>"
             "<table><tr><td>cell A</td><td>cell B</td></tr></table>"
             "<p>line one<br>line two &amp; &lt;three&gt;</p></body></html>\r\n",
         with({"Heading " + kGreek, "Para bold italic under", "first item", "second item", "1.",
               "numbered", "cell A", "cell B", "line one", "line two & <three>"})},
        {"AttachmentsAreNamed",
         header + "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n"
                  "Content-Type: text/plain\r\n\r\nSee files.\r\n--B\r\n"
                  "Content-Type: application/pdf; name=\"a.pdf\"\r\n"
                  "Content-Disposition: attachment; filename=\"a.pdf\"\r\n\r\nPDF\r\n--B\r\n"
                  "Content-Type: image/jpeg; name=\"b.jpg\"\r\n"
                  "Content-Disposition: attachment; filename=\"b.jpg\"\r\n\r\nJPG\r\n--B--\r\n",
         with({"Attachments:", "a.pdf; b.jpg", "See files."})},
    };
}

class RtfDocument : public ::testing::TestWithParam<RtfCase> {};

TEST_P(RtfDocument, UnrtfReadsTheHeaderAndTheBody) {
    TempDir dir;
    const auto rtf =
        dir.Write("m.rtf", store::rtf::RenderRtf(store::ImportMessage(GetParam().eml)));
    int status = -1;
    const std::string text = UnrtfText(rtf, status);
    // Stops here if unrtf failed; its partial output would only add misleading misses below.
    ASSERT_EQ(status, 0);
    for (const std::string& want : GetParam().texts) {
        EXPECT_NE(text.find(want), std::string::npos) << "missing: " << want << "\nin:\n" << text;
    }
    // The contents of script and style elements must be dropped, not turned into visible text.
    // Only the HTML case contains them, the other cases pass trivially.
    EXPECT_EQ(text.find("alert"), std::string::npos);
    EXPECT_EQ(text.find("color:red"), std::string::npos);
}

TEST_P(RtfDocument, RtfParserReadsItWithoutError) {
    TempDir dir;
    const auto rtf =
        dir.Write("m.rtf", store::rtf::RenderRtf(store::ImportMessage(GetParam().eml)));
    // A second, independent reader: it has to accept the file without error, where the test above
    // judges mainly the text.
    const NodeReaderView view = ReadWithRtfParser(rtf);
    ASSERT_EQ(view.error, "");
    const std::string text = view.tree.get<std::string>();
    // rtf-parser keeps the \uN? fallback characters, so only ASCII text is compared.
    EXPECT_NE(text.find("bob@example.org"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject:"), std::string::npos) << text;
    // Tied to the case by its name, so renaming the case would silently skip these checks.
    if (GetParam().name == "HtmlBodyBecomesFormattedText") {
        EXPECT_NE(text.find("the link"), std::string::npos) << text;  // a field's result
        EXPECT_NE(text.find("Para bold italic under"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, RtfDocument, ::testing::ValuesIn(RtfCases()),
                         [](const auto& test) { return test.param.name; });

// unrtf's HTML output shows the formatting the RTF carries.
TEST(RtfDocumentFormatting, BoldItalicLinksAndTablesSurvive) {
    // Index 1 is HtmlBodyBecomesFormattedText, the case with the markup looked for below.
    TempDir dir;
    const auto rtf =
        dir.Write("m.rtf", store::rtf::RenderRtf(store::ImportMessage(RtfCases()[1].eml)));
    const std::string html = RunCommand("unrtf --html " + Quote(rtf) + " 2>/dev/null").text;
    EXPECT_NE(html.find("<b>bold</b>"), std::string::npos) << html;
    EXPECT_NE(html.find("<i>italic</i>"), std::string::npos) << html;
    EXPECT_NE(html.find("<u>under</u>"), std::string::npos) << html;
    // unrtf shows a HYPERLINK field as its address (its own placeholder text for the result).
    EXPECT_NE(html.find("https://example.com/x"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>cell A</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>cell B</td>"), std::string::npos) << html;
}

// The body filter: each row is a hostile body, what must not survive and what must.
struct FilterCase {
    std::string name, html;
    std::vector<std::string> gone, kept;
};
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class HtmlFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(HtmlFilter, NeutralisesWhatCouldRunOrLoad) {
    // One inline image is known, by its Content-ID without brackets. The blank in its path is
    // deliberate: in the output it has to appear as %20.
    const std::string out =
        store::html::FilterBody(GetParam().html, {{"img1@x", "box_Attachment/red dot.png"}});
    for (const std::string& bad : GetParam().gone) {
        EXPECT_EQ(out.find(bad), std::string::npos) << bad << " in:\n" << out;
    }
    for (const std::string& good : GetParam().kept) {
        EXPECT_NE(out.find(good), std::string::npos) << good << " not in:\n" << out;
    }
}

// Browsers ignore blanks before a link's scheme and tabs inside it, so " java\tscript:" still
// counts as a script link. A cid link is matched after percent-decoding, without brackets and
// regardless of case: %3CIMG1@X%3E finds img1@x. An unknown cid loses its src but the img tag
// stays. A style sheet keeps its plain rules and loses its imports and addresses, and a "<" that
// opens no tag becomes &lt;.
INSTANTIATE_TEST_SUITE_P(
    Bodies, HtmlFilter,
    ::testing::Values(
        FilterCase{"Script",
                   "<p>a</p><script>alert(1)</script><SCRIPT src=x.js></SCRIPT>",
                   {"alert", "x.js", "script"},
                   {"<p>a</p>"}},
        FilterCase{"EventHandlers",
                   "<img src=\"cid:img1@x\" onerror=\"alert(1)\" OnLoad=x()>",
                   {"alert", "onerror", "OnLoad", "x()"},
                   {"src=\"box_Attachment/red%20dot.png\""}},
        FilterCase{"JavascriptLinks",
                   "<a href=\" java\tscript:alert(1)\">x</a><a href=\"https://example.com/\">y</a>",
                   {"alert"},
                   {"href=\"https://example.com/\""}},
        FilterCase{"RemoteLoads",
                   "<img src=\"http://tracker.example/p.gif\"><img src=\"//cdn.example/x.png\">"
                   "<body background=\"https://e.example/b.jpg\"><link rel=stylesheet "
                   "href=\"https://e/x.css\">"
                   "<div style=\"background:url(https://e.example/u.png)\">t</div>",
                   {"tracker.example", "cdn.example", "b.jpg", "x.css", "url(https"},
                   {">t</div>"}},
        FilterCase{"FramesObjectsAndForms",
                   "<iframe src=\"https://e/\"></iframe><object data=x></object><embed src=y>"
                   "<form action=\"https://e/post\"><input name=q></form><base href=\"https://e/\">"
                   "<meta http-equiv=refresh content=\"0;url=https://e/\">",
                   {"iframe", "object", "embed", "action", "<base", "refresh", "<form", "<input"},
                   {}},
        FilterCase{"StylesAreKeptDisarmed",
                   "<html><head><style>p{color:red} @import url(https://e/x.css);</style></head>"
                   "<body><p>x</p></body></html>",
                   {"@import", "url(https"},
                   {"p{color:red}", "<p>x</p>"}},
        FilterCase{"CidIdsMatchWithoutCaseAndBrackets",
                   "<img src=\"CID:%3CIMG1@X%3E\">",
                   {"CID:"},
                   {"box_Attachment/red%20dot.png"}},
        FilterCase{"UnknownCidIsDropped", "<img src=\"cid:other@x\">", {"cid:"}, {"<img>"}},
        FilterCase{
            "BrokenMarkupStaysText", "a < b </ c <!-- x --> d", {"<!--", "</ c"}, {"&lt; b"}}),
    [](const auto& test) { return test.param.name; });

// An empty result means that the browser is absent, and the test below then skips itself.
std::string Chromium() {
    return std::filesystem::exists("/usr/bin/chromium") ? "/usr/bin/chromium" : "";
}

// Headless Chromium with a profile of its own; --no-sandbox only where root cannot sandbox.
std::string ChromiumCommand(const TempDir& profile) {
    // A profile inside the test's own folder keeps runs apart from each other and from the user's
    // browser, and it is removed with the folder.
    std::string command = Chromium() +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --user-data-dir=" +
                          Quote(profile / "profile");
    if (geteuid() == 0)
        command += " --no-sandbox";
    return command;
}

// A message with a cid: inline image and a script: the page shows the image from the
// attachment folder, and no script changes the page.
TEST(HtmlDocumentInChromium, ShowsTheInlineImageAndRunsNoScript) {
    if (Chromium().empty())
        GTEST_SKIP() << "/usr/bin/chromium is not installed";
    TempDir dir;
    // A solid red 400 x 300 PNG made by ImageMagick.
    const CommandOutput png = RunCommand("convert -size 400x300 xc:'#FF0000' png:- 2>/dev/null");
    ASSERT_EQ(png.status, 0);
    // Guards against a command that reports success but writes no image.
    ASSERT_GT(png.text.size(), 50u);
    // base64 breaks its lines at 76 characters, the longest that MIME allows for an encoded body.
    // The copy of red.png made here only feeds the command; the page uses the one in
    // box_Attachment.
    std::string b64 =
        RunCommand("printf %s " + Quote(dir.Write("red.png", png.text)) + " | xargs base64 -w 76")
            .text;
    // Two attempts to run code: a script element, and an image whose source does not exist, so
    // that its onerror handler would fire. Each would replace the whole body with a text of its
    // own, which tells them apart.
    const std::string eml =
        "From: a@example.com\r\nTo: b@example.com\r\nSubject: Inline\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/related; boundary=\"R\"\r\n\r\n--R\r\n"
        "Content-Type: text/html\r\n\r\n"
        "<html><body style=\"margin:0\"><img src=\"cid:red@example\" width=400 height=300>"
        "<script>document.title='SCRIPT RAN';document.body.innerHTML='SCRIPT RAN'</script>"
        "<img src=x onerror=\"document.body.innerHTML='HANDLER RAN'\"></body></html>\r\n"
        "--R\r\nContent-Type: image/png; name=\"red.png\"\r\nContent-ID: <red@example>\r\n"
        "Content-Disposition: inline; filename=\"red.png\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
        b64 + "\r\n--R--\r\n";
    const store::mapi::Message message = store::ImportMessage(eml);
    ASSERT_EQ(message.attachments.size(), 1u);
    // The page names its image relative to itself, so the bytes must lie at the same relative path
    // that RenderHtml is given below. They are taken from the imported message, so the import's
    // base64 decoding is tested too.
    dir.Write("box_Attachment/red.png",
              std::string(message.attachments[0].props.Bytes(store::mapi::PidTagAttachDataBinary)));
    const auto page =
        dir.Write("1.html", store::html::RenderHtml(message, {"box_Attachment/red.png"}));

    // --dump-dom prints the page after it was loaded, so a script that ran would have left its
    // text there.
    const std::string dom =
        RunCommand(ChromiumCommand(dir) + " --dump-dom " + Quote(page) + " 2>/dev/null").text;
    // Comes before the two checks for absence, which would also pass if the browser had printed
    // nothing.
    ASSERT_NE(dom.find("Subject:"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("SCRIPT RAN"), std::string::npos);
    EXPECT_EQ(dom.find("HANDLER RAN"), std::string::npos);

    const auto shot = dir / "shot.png";
    // Runs inside the temporary folder, so anything the browser drops into its working directory
    // is removed as well. The window of 800 x 900 has room for the header and the whole 400 x 300
    // image.
    RunCommand("cd " + Quote(dir.path()) + " && " + ChromiumCommand(dir) +
               " --window-size=800,900 --screenshot=" + Quote(shot) + " " + Quote(page) +
               " >/dev/null 2>&1");
    ASSERT_TRUE(std::filesystem::exists(shot)) << "Chromium made no screenshot";
    // Pure red pixels: the image was loaded from the attachment folder.
    const std::string count =
        RunCommand("convert " + Quote(shot) +
                   " -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' -format "
                   "'%[fx:mean*w*h]' info: 2>/dev/null")
            .text;
    // Pixels that are exactly #FF0000 were made white and all others black, so mean times width
    // times height is the number of red ones. The full image gives 400 x 300 = 120000, or a mean
    // of 1/6 over the 720000 pixels of the window; the limit of 100000 leaves some slack for its
    // edges.
    EXPECT_GT(std::atof(count.c_str()), 100000.0) << "red pixels: " << count;
}

}  // namespace
}  // namespace tarnwick::testing
