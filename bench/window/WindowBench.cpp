// How long the window takes to list a mailbox of 100,000 messages and to show one message in
// its preview, each beside the same job run on a window that draws nothing (the jobs' own
// cost), so the figure shows what the window adds.

#include <unistd.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "bench/support/BenchSupport.h"
#include "bench/support/HeadlessHost.h"
#include "content/ListFill.h"
#include "content/PreviewJob.h"
#include "ui/CFileView.h"
#include "ui/CMainFrame.h"
#include "ui/COutputWnd.h"
#include "ui/CVeltraneToolsTopListCtrl.h"

using namespace tarnwick;

namespace {

constexpr int kMessages = 100'000;
// Counted from 0, and used for both runs so that they preview the same row.
constexpr int kPreviewRow = 50'000;

// The file is reused whenever it exists, whatever its size or content. After a change to the text
// below or to kMessages, delete it or give it a new name.
std::filesystem::path Mailbox() {
    const std::filesystem::path path = bench::BenchDataFolder() / "window-100000.mbox";
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) {
        return path;
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    for (int i = 1; i <= kMessages; ++i) {
        // Each message has an HTML part for the preview to show and a small attachment. The empty
        // line at the end keeps the next "From " line apart from the closing boundary.
        out << "From sender" << i << "@example.org Mon Mar  4 09:12:00 2024\n"
            << "From: Sender " << i << " <sender" << i << "@example.org>\n"
            << "To: Reader <reader@example.org>\nSubject: Message number " << i << "\n"
            << "Date: Mon, 4 Mar 2024 09:12:00 +0000\nMIME-Version: 1.0\n"
            << "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/html\n\n"
            << "<p>Body of message " << i << "</p>\n--b\nContent-Type: application/pdf; "
            << "name=\"r.pdf\"\nContent-Disposition: attachment; filename=\"r.pdf\"\n"
            << "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n--b--\n\n";
    }
    return path;
}

// Runs the Qt event loop in slices of up to 5 ms until the condition holds, so it must be called
// on the GUI thread. There is no time limit: the condition has to be one that the pending work
// will make true. It is tested first, so one that already holds returns without handling events.
void WaitFor(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Both in seconds.
struct Figures {
    double list = 0, preview = 0;
};

// Calls the jobs directly on this thread, one after the other. The scan stays outside both
// timings, and the list is filled before a row of it is chosen.
Figures Headless(const std::filesystem::path& mailbox, const std::filesystem::path& temp) {
    ConverterState state;
    bench::HeadlessHost host(state, true);
    bench::ScanAsOpened(state, host, {mailbox}, temp);
    Figures figures;
    // Choosing the item is timed along with the fill, since the click in Window sets off both. The
    // fill runs only when TreeItemChosen returns true.
    figures.list = bench::TimeSeconds([&] {
        if (TreeItemChosen(state, host, host.tree.GetChildItem(host.tree.GetRootItem()))) {
            ListFill(state, host);
        }
    });
    figures.preview = bench::TimeSeconds([&] {
        if (MessageChosen(state, host, kPreviewRow)) {
            PreviewJob(state, host);
        }
    });
    return figures;
}

// Does the same steps as Headless through real mouse clicks, and waits for the window's own state
// to show that each one is done. The scan, the warm-up and the scrolling lie outside the timings.
Figures Window(const std::filesystem::path& mailbox, const std::filesystem::path& temp) {
    ui::MainFrameOptions options;
    options.logFolder = temp;
    ui::CMainFrame frame(options);
    frame.State().ChosenTempPath = temp;
    frame.show();
    // The box at the end of the scan waits for a user; this one answers at once.
    QTimer answer;
    // A modal box runs its own event loop inside the call that opened it, so the code after that
    // call cannot close it. The timer still fires in that inner loop.
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    answer.start(5);
    // Both must hold: no job marked as running and no worker thread still at work.
    const auto idle = [&] { return frame.State().JobRunning == 0 && !frame.WorkerRunning(); };
    frame.OpenFiles({mailbox});
    // Being idle is not enough, as it may also hold before the scan has begun. The two tree items,
    // the source and its mailbox, show that the scan has delivered.
    WaitFor([&] { return idle() && frame.Tree().GetCount() == 2; });
    // The window reaches its rows and page only after its first paint; warm it up.
    WaitFor([&] { return frame.Output().Viewer().Browser().page() != nullptr; });

    auto& tree = frame.FileView().Tree();
    // The check box is only a landmark for the click: 40 pixels right of its edge, at its
    // mid-height, the click falls beside it and selects the item instead of toggling the box.
    const QRect box = tree.CheckBoxRect(tree.ViewItem(tree.GetChildItem(tree.GetRootItem())));
    Figures figures;
    figures.list = bench::TimeSeconds([&] {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                          QPoint(box.right() + 40, box.center().y()));
        // The row count guards against an idle moment before the fill starts; the time ends when
        // all 100,000 rows are there.
        WaitFor([&] { return idle() && frame.MessageList().RowCount() == kMessages; });
    });
    auto& list = frame.View().List();
    // A click needs a visible target: visualRect gives usable viewport coordinates only once the
    // row is scrolled into view. Done before the timing, with the events handled, so that
    // scrolling does not count.
    list.scrollTo(list.model()->index(kPreviewRow, 4));
    QCoreApplication::processEvents();
    auto& browser = frame.Output().Viewer().Browser();
    // Set up before the click, so that no PageShown signal can be missed.
    QSignalSpy shown(&browser, &ui::CVeltraneToolsWebBrowser::PageShown);
    figures.preview = bench::TimeSeconds([&] {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualRect(list.model()->index(kPreviewRow, 4)).center());
        // Three things together mark the end: the jobs are idle, the latest PageShown carried
        // true, and the browser stands on a local .mht file. The last one rules out a signal for
        // some other page.
        WaitFor([&] {
            return idle() && !shown.isEmpty() && shown.last().at(0).toBool() &&
                   browser.url().toLocalFile().endsWith(".mht");
        });
    });
    return figures;
}

}  // namespace

// The environment is set before the QApplication exists, as Qt reads it while starting up. The 0
// keeps a QT_QPA_PLATFORM set by the caller, so the benchmark can also run on a real display.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Chromium, inside Qt WebEngine, refuses to start as root with its sandbox on.
    if (::geteuid() == 0) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    // Qt WebEngine needs shared OpenGL contexts, and the attribute only works when set before the
    // application object is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const std::filesystem::path mailbox = Mailbox();
    const std::filesystem::path temp = bench::BenchDataFolder() / "window-temp";
    std::filesystem::create_directories(temp);
    // Both runs use the same mailbox and temporary folder, one after the other, so they do not
    // compete for the machine.
    const Figures reference = Headless(mailbox, temp);
    const Figures window = Window(mailbox, temp);
    std::printf("list %d messages: window %.2f s   no window %.2f s   ratio %.2f\n", kMessages,
                window.list, reference.list, window.list / reference.list);
    // No ratio here: the window's time includes loading the page in the browser, which the other
    // run does not do at all.
    std::printf("preview row %d (page shown): window %.3f s   no window %.3f s\n", kPreviewRow,
                window.preview, reference.preview);
    return 0;
}
