// Puts the real window into the state a screenshot of the user guide shows, prints READY and
// waits to be ended; scripts/screenshots.sh takes the picture of the X screen meanwhile.
//   ui_screenshot_tour preview MAILBOX ROW   the mailbox listed and message ROW previewed
//   ui_screenshot_tour files MAILBOX         the Open dialog with MAILBOX added
//   ui_screenshot_tour save MAILBOX          the save dialog over the listed mailbox
//   ui_screenshot_tour options MAILBOX       the save options over the save dialog
//   ui_screenshot_tour report MAILBOX        the log pane with the report after the scan
//   ui_screenshot_tour about MAILBOX         the About dialog

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <iostream>

#include "tests/ui/UiTestSupport.h"
#include "ui/CFileView.h"
#include "ui/COutputWnd.h"
#include "ui/CSelectFilesDlg.h"
#include "ui/CVeltraneAboutDlg.h"
#include "ui/CVeltraneSaveRecDataDlg.h"
#include "ui/CVeltraneToolsTopListCtrl.h"
#include "ui/Pickers.h"
#include "ui/SaveOptionsDlg.h"
#include "ui/SingleInstance.h"

using namespace tarnwick;
using tarnwick::testing::WaitUntil;

namespace {

bool Idle(ui::CMainFrame& frame) {
    return frame.State().JobRunning == 0 && !frame.WorkerRunning();
}

void Ready() {
    std::cout << "READY" << std::endl;
}

void ListAndPreview(ui::CMainFrame& frame, const std::filesystem::path& mailbox, int row) {
    frame.OpenFiles({mailbox});
    WaitUntil([&] { return Idle(frame) && frame.Tree().GetCount() == 2; });
    auto& tree = frame.FileView().Tree();
    const QRect check = tree.CheckBoxRect(tree.ViewItem(tree.GetChildItem(tree.GetRootItem())));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      QPoint(check.right() + 40, check.center().y()));
    WaitUntil([&] { return Idle(frame) && frame.MessageList().RowCount() > 0; });
    if (row < 0) {
        return;
    }
    auto& list = frame.View().List();
    auto& browser = frame.Output().Viewer().Browser();
    QSignalSpy shown(&browser, &ui::CVeltraneToolsWebBrowser::PageShown);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(list.model()->index(row, 4)).center());
    WaitUntil([&] {
        return Idle(frame) && !shown.isEmpty() && browser.url().toLocalFile().endsWith(".mht");
    });
    WaitUntil([] { return false; }, 1500);  // the page paints
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::cerr << "usage: ui_screenshot_tour preview|files|save|options|report MAILBOX [ROW]\n";
        return 2;
    }
    const QString mode = args[1];
    const std::filesystem::path mailbox = args[2].toStdString();
    ui::MainFrameOptions options;
    options.terminate = [](int) { QApplication::exit(0); };
    ui::CMainFrame frame(options);
    // The boxes along the way (the end of the scan) are answered as a user would.
    auto driver = std::make_unique<tarnwick::testing::ModalDriver>();
    frame.show();
    if (QScreen* screen = frame.screen()) {
        frame.setGeometry(screen->availableGeometry());
    }
    QTimer::singleShot(0, &frame, [&] {
        const auto ready = [&] {
            driver.reset();  // the dialog of the picture stays open
            Ready();
        };
        if (mode == "preview") {
            ListAndPreview(frame, mailbox, args.size() > 3 ? args[3].toInt() : 0);
            ready();
        } else if (mode == "files") {
            ui::CurrentPickers().openFiles = [&](QWidget*, const QString&) {
                return QStringList{QString::fromStdString(mailbox.string())};
            };
            driver.reset();
            auto* dialog = new ui::CSelectFilesDlg(frame.State(), &frame);
            dialog->show();
            dialog->findChild<QAbstractButton*>("1033")->click();
            WaitUntil([&] { return !dialog->Busy(); });
            ready();
        } else if (mode == "about") {
            driver.reset();
            auto* dialog = new ui::CVeltraneAboutDlg(&frame);
            dialog->show();
            ready();
        } else if (mode == "report") {
            frame.OpenFiles({mailbox});
            WaitUntil([&] {
                const QListWidget& log = frame.Output().LogList();
                return log.count() > 0 &&
                       log.item(log.count() - 1)->text() == "Pre-flight report completed.";
            });
            ready();
        } else {
            ListAndPreview(frame, mailbox, -1);
            auto* chosen = new SaveOptions;
            if (mode == "options") {
                chosen->selection.after = ParseIsoMoment("2019-01-01");
                chosen->selection.skipDuplicates = true;
                chosen->pstSplitBytes = 4ULL << 30;
            }
            auto* dialog = new ui::CVeltraneSaveRecDataDlg(*chosen, &frame);
            driver.reset();
            dialog->show();
            if (mode == "options") {
                dialog->findChild<QAbstractButton*>("1027")->click();
            }
            dialog->findChild<QLineEdit*>("1051")->setText("/home/user/Converted");
            if (mode == "options") {
                // Beside the save dialog, so that the picture shows the button it came from.
                dialog->move(40, dialog->y());
                auto* more = new ui::SaveOptionsDlg(*chosen, true, dialog);
                more->show();
                more->move(dialog->frameGeometry().right() + 16, dialog->frameGeometry().top());
            }
            ready();
        }
    });
    return QApplication::exec();
}
