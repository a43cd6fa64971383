// A hostile message in the preview: its remote image, style sheet and frame are never fetched
// and its script never runs, while its text is shown.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>

#include "tests/ui/UiTestSupport.h"
#include "ui/CFileView.h"
#include "ui/COutputWnd.h"
#include "ui/CVeltraneToolsTopListCtrl.h"

namespace tarnwick::testing {
namespace {

// A local web server that counts the connections made to it.
struct CountingServer {
    CountingServer() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            ++connections;
            delete server.nextPendingConnection();
        });
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server.serverPort()); }
    QTcpServer server;
    int connections = 0;
};

std::string HostilePage(const std::string& remote) {
    return "<html><head><link rel=\"stylesheet\" href=\"" + remote +
           "/style.css\"></head><body><p id=\"t\">Visible body text</p><img src=\"" + remote +
           "/pixel.png\"><iframe src=\"" + remote +
           "/frame.html\"></iframe><script>document.getElementById('t').textContent = "
           "'SCRIPT RAN'; new Image().src = '" +
           remote + "/beacon';</script></body></html>";
}

// The page's text once it holds "Visible body text", after time for any late request or
// script of the page.
QString ShownText(QWebEngineView& browser) {
    auto text = std::make_shared<QString>();
    const auto ask = [&] {
        browser.page()->toPlainText([text](const QString& plain) { *text = plain; });
    };
    WaitUntil(
        [&] {
            ask();
            return text->contains("Visible body text");
        },
        10000);
    WaitUntil([] { return false; }, 1500);
    text->clear();
    WaitUntil(
        [&] {
            ask();
            return !text->isEmpty();
        },
        5000);
    return *text;
}

void ExpectHarmless(const QString& text, const CountingServer& server) {
    EXPECT_TRUE(text.contains("Visible body text")) << text.toStdString();
    EXPECT_FALSE(text.contains("SCRIPT RAN"));
    EXPECT_EQ(server.connections, 0);
}

TEST(PreviewSafetyTest, RemoteLoadsAndScriptsOfAMessageHaveNoEffect) {
    CountingServer server;
    WindowFixture fixture;
    ModalDriver driver;
    ui::CMainFrame& frame = *fixture.frame;
    const auto mailbox =
        fixture.dir.Write("Hostile.mbox",
                          "From evil@example.org Mon Mar  4 09:12:00 2024\n"
                          "From: Evil <evil@example.org>\nTo: You <you@example.org>\n"
                          "Subject: Look <b>at</b> this <img src=\"" +
                              server.Url() +
                              "/tip.png\">\n"
                              "MIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n" +
                              HostilePage(server.Url()) + "\n");
    const auto idle = [&] { return frame.State().JobRunning == 0 && !frame.WorkerRunning(); };
    frame.OpenFiles({mailbox});
    ASSERT_TRUE(WaitUntil([&] { return idle() && frame.Tree().GetCount() == 2; }));
    auto& tree = frame.FileView().Tree();
    const QRect box = tree.CheckBoxRect(tree.ViewItem(tree.GetChildItem(tree.GetRootItem())));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      QPoint(box.right() + 40, box.center().y()));
    ASSERT_TRUE(WaitUntil([&] { return idle() && frame.MessageList().RowCount() == 1; }));
    // Markup in a header is shown as the characters it is, also in the cell's tooltip.
    auto& rows = frame.View().List();
    const QString subject =
        "Look <b>at</b> this <img src=\"" + QString::fromStdString(server.Url()) + "/tip.png\">";
    EXPECT_EQ(
        ShownToolTip(rows.model()->data(rows.model()->index(0, 4), Qt::ToolTipRole).toString()),
        subject);

    auto& browser = frame.Output().Viewer().Browser();
    QSignalSpy shown(&browser, &ui::CVeltraneToolsWebBrowser::PageShown);
    auto& list = frame.View().List();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(list.model()->index(0, 4)).center());
    ASSERT_TRUE(WaitUntil([&] {
        return !shown.isEmpty() && shown.last().at(0).toBool() &&
               browser.url().toLocalFile().endsWith(".mht");
    }));
    ExpectHarmless(ShownText(browser), server);
}

// The browser holds to the same rules for any page it is given, not only for the archives the
// preview writes (which the browser already treats as closed documents).
TEST(PreviewSafetyTest, TheBrowserRunsNoScriptAndLoadsNothingRemoteForAPlainPage) {
    CountingServer server;
    WindowFixture fixture;
    ui::CVeltraneToolsWebBrowser& browser = fixture.frame->Output().Viewer().Browser();
    const auto page = fixture.dir.Write("page.html", HostilePage(server.Url()));
    QSignalSpy shown(&browser, &ui::CVeltraneToolsWebBrowser::PageShown);
    fixture.frame->Output().Viewer().ShowPage(QString::fromStdString(page.string()));
    ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.last().at(0).toBool());
    ExpectHarmless(ShownText(browser), server);
}

}  // namespace
}  // namespace tarnwick::testing
