// `tarnwick list` and `tarnwick show` end to end, through the built program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/content/ContentTestSupport.h"
#include "tests/support/RunCommand.h"

namespace tarnwick {
namespace {

using testing::RunTarnwick;

// The three-message mbox is listed in full first, and the later show calls pick messages by the
// number in the index column, which counts from 1.
TEST(ListShowCommands, ListShowAndMhtOnAnMbox) {
    if (std::getenv("TARNWICK_CLI") == nullptr) {
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    }
    testing::TempDir dir;
    const auto mbox = testing::ContentFixture("lf-only.mbox");
    const auto list = RunTarnwick({"list", "--temp", dir.path().string(), mbox.string()});
    EXPECT_EQ(list.exitStatus, 0);
    // The whole output is compared, so the header, the tabs and the row order are all fixed.
    // Message 3 has no To, From or date, yet its row keeps the tabs around the empty fields so
    // that the columns still line up. The bytes E2 9C 93 are a check mark in UTF-8.
    EXPECT_EQ(list.out,
              "index\tto\tfrom\tsubject\tdate\tattachments\n"
              "1\tBob <bob@example.net>\tAlice <alice@example.org>\tFirst\t"
              "Tue, 14 May 2024 09:41:07 +0200\t0\n"
              "2\tAlice <alice@example.org>\tBob <bob@example.net>\tRe: First \xE2\x9C\x93\t"
              "Tue, 14 May 2024 10:00:00 +0200\t1\n"
              "3\t\t\tThird, without To and From\t\t0\n");

    const auto mht = dir / "out.mht";
    // Message 2 is the one listed with an attachment count of 1, so its JSON array must hold
    // exactly one name.
    const auto show = RunTarnwick({"show", "--json", "--mht", mht.string(), mbox.string(), "2"});
    EXPECT_EQ(show.exitStatus, 0);
    EXPECT_NE(show.out.find("\"attachments\": [\n    \"notes.pdf\"\n  ]"), std::string::npos)
        << show.out;
    EXPECT_TRUE(testing::ReadFileBytes(mht).starts_with("MIME-Version: 1.0\r\n"));

    // Exit status 1 is for a well-formed request that cannot be met: message 4 of three, or an
    // mbox that does not exist. Status 2 is for a command line that is wrong in itself: a message
    // number that is not a number, or no mailbox at all.
    EXPECT_EQ(RunTarnwick({"show", mbox.string(), "4"}).exitStatus, 1) << "no such message";
    EXPECT_EQ(RunTarnwick({"show", mbox.string(), "one"}).exitStatus, 2);
    EXPECT_EQ(RunTarnwick({"list"}).exitStatus, 2);
    EXPECT_EQ(RunTarnwick({"list", (dir / "missing.mbox").string()}).exitStatus, 1);
}

// A link at OUT is replaced by the page, never written through: neither a link to a file not
// there yet nor (with --force) one to an earlier MHT makes the page land elsewhere.
TEST(ListShowCommands, MhtOutThatIsALinkIsReplacedNotFollowed) {
    if (std::getenv("TARNWICK_CLI") == nullptr) {
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    }
    const std::string earlierMht =
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n--b--\r\n";
    const struct {
        const char* name;
        bool victimExists;
        std::vector<std::string> options;
    } cases[] = {
        {"link to nothing", false, {}},
        {"link to an earlier MHT, with --force", true, {"--force"}},
    };
    const auto mbox = testing::ContentFixture("lf-only.mbox");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own folder, because both use the name out.mht and create_symlink
        // throws if that name already exists.
        testing::TempDir dir;
        const auto victim = dir / "victim.mht";
        if (c.victimExists) {
            testing::WriteFileBytes(victim, earlierMht);
        }
        const auto out = dir / "out.mht";
        // The target need not exist for the link to be made; in the first case this leaves a
        // dangling link at OUT.
        std::filesystem::create_symlink(victim, out);
        std::vector<std::string> arguments = {"show", "--temp", dir.path().string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"--mht", out.string(), mbox.string(), "2"});
        const auto show = RunTarnwick(arguments);
        EXPECT_EQ(show.exitStatus, 0) << show.err;
        // is_symlink looks at the entry itself. The read below follows links, so on its own it
        // would also pass if the page had been written through to the victim.
        EXPECT_FALSE(std::filesystem::is_symlink(out));
        EXPECT_TRUE(testing::ReadFileBytes(out).starts_with("MIME-Version: 1.0\r\n"));
        if (c.victimExists) {
            // The earlier MHT begins with the same header line as a new page, so only comparing
            // all its bytes shows that it was left alone.
            EXPECT_EQ(testing::ReadFileBytes(victim), earlierMht);
        } else {
            EXPECT_FALSE(std::filesystem::exists(victim));
        }
    }
}

// Names are kept one by one: a comma inside a name does not split it into two attachments.
TEST(ListShowCommands, AttachmentNamesWithCommasStayWhole) {
    if (std::getenv("TARNWICK_CLI") == nullptr) {
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    }
    testing::TempDir dir;
    // The first part has no name and is the message text; the two PDF parts are the attachments.
    // Splitting at the comma would turn two names into three: "report", "final.pdf" and "b.pdf".
    const auto mbox =
        dir.Write("commas.mbox",
                  "From a@example.org Mon Mar  4 09:12:00 2024\n"
                  "Subject: two files\n"
                  "MIME-Version: 1.0\n"
                  "Content-Type: multipart/mixed; boundary=b\n\n"
                  "--b\nContent-Type: text/plain\n\nsee the files\n"
                  "--b\nContent-Type: application/pdf; name=\"report, final.pdf\"\n\nP\n"
                  "--b\nContent-Type: application/pdf; name=\"b.pdf\"\n\nQ\n"
                  "--b--\n");
    const auto text = RunTarnwick({"show", "--temp", dir.path().string(), mbox.string(), "1"});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    // Both lines are searched for as one string, so they must be adjacent and in the order of the
    // parts.
    EXPECT_NE(text.out.find("Attachment:\treport, final.pdf\nAttachment:\tb.pdf\n"),
              std::string::npos)
        << text.out;
    const auto json =
        RunTarnwick({"show", "--json", "--temp", dir.path().string(), mbox.string(), "1"});
    EXPECT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_NE(json.out.find("\"attachments\": [\n    \"report, final.pdf\",\n    \"b.pdf\"\n  ]"),
              std::string::npos)
        << json.out;
}

// The HTML part of a preview page as another MIME reader, Python's email package, decodes it.
std::string HtmlPartByPython(const std::filesystem::path& page) {
    // With -c, the page's path arrives as sys.argv[1]. decode=True undoes the transfer encoding,
    // and writing to stdout.buffer passes the bytes on unchanged, so CR LF survives for the
    // comparison. Only the first text/html part is printed; a page without one gives an empty
    // string, which fails the caller's searches.
    const std::string script =
        "import email, sys\n"
        "m = email.message_from_binary_file(open(sys.argv[1], \"rb\"))\n"
        "for p in m.walk():\n"
        "    if p.get_content_type() == \"text/html\":\n"
        "        sys.stdout.buffer.write(p.get_payload(decode=True))\n"
        "        break\n";
    return testing::RunProgram("/usr/bin/python3", {"-c", script, page.string()}).out;
}

// A mailing list's footer arrives as a text part after the message; the preview shows the
// message and then the footer.
TEST(ListShowCommands, PreviewShowsTheMessageAndThenTheListFooter) {
    if (std::getenv("TARNWICK_CLI") == nullptr) {
        GTEST_SKIP() << "TARNWICK_CLI is not set";
    }
    // Both texts are written as they stand in the page's HTML, so the angle brackets of a
    // plain-text footer appear as &lt; and &gt;.
    struct Case {
        const char* fixture;
        std::string message;
        std::string footer;
    };
    const Case cases[] = {
        {"list-footer-mixed.eml", "the build is green again. Jos\xC3\xA9 will add",
         "To unsubscribe, e-mail: dev-unsubscribe@lists.example.org"},
        {"list-footer-after-alternative.eml", "the release moves to <b>Friday</b>.",
         "Users mailing list\r\nusers@lists.example.org"},
        {"list-footer-after-html.eml", "the &lt;config&gt; file moved to <code>etc/</code>.",
         "List archive: &lt;https://lists.example.org/archive/announce&gt;"},
    };
    testing::TempDir dir;
    const auto work = dir / "work";
    std::filesystem::create_directory(work);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // The fixture's name is part of the page's name, as in list-footer-mixed.eml.mht, so the
        // cases can share one folder without meeting each other's output.
        const auto mht = dir / (std::string(c.fixture) + ".mht");
        const auto show = RunTarnwick({"show", "--temp", work.string(), "--mht", mht.string(),
                                       testing::ContentFixture(c.fixture).string(), "1"});
        ASSERT_EQ(show.exitStatus, 0) << show.err;
        const std::string html = HtmlPartByPython(mht);
        const std::size_t message = html.find(c.message);
        const std::size_t footer = html.find(c.footer);
        // Both searches must succeed before the offsets are compared: npos is the largest size_t,
        // so a missing footer would otherwise count as coming after the message.
        ASSERT_NE(message, std::string::npos) << html;
        ASSERT_NE(footer, std::string::npos) << html;
        EXPECT_LT(message, footer) << html;
        // rfind gives the offset of the page's last closing tag; a footer appended behind the end
        // of the document would have a larger one.
        EXPECT_LT(footer, html.rfind("</")) << "the footer stays inside the page's body";
    }
}

}  // namespace
}  // namespace tarnwick
