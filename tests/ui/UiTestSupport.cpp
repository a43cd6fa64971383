/*
 * Lets the ui tests drive real windows from one thread. Waiting means running the event loop, and
 * a timer in that same loop finds whichever modal box or dialog is open and answers it, even while
 * the click that opened it has not returned. Scripted answers and handlers therefore have to be
 * queued before the click that needs them. The remaining helpers build a main window inside a
 * temporary folder and supply mailboxes to open.
 */
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <fstream>

namespace tarnwick::testing {

// The condition is tested before any event is processed, so one that already holds returns at
// once. A condition that never holds turns the call into a plain pause that keeps the window
// painting.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A modal dialog runs an event loop of its own, which still delivers this timer; that is how Poll
// gets its turn while the test is blocked in a click.
ModalDriver::ModalDriver() {
    timer_.setInterval(15);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
}

ModalDriver::~ModalDriver() {
    timer_.stop();
}

QStringList ModalDriver::TakeBoxes() {
    QStringList taken = boxes_;
    boxes_.clear();
    return taken;
}

void ModalDriver::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // While a handler runs, ticks skip its dialog, but a box opened on top is a different widget
    // and is still answered.
    if (modal == nullptr || modal == handling_) {
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxes_ << box->text();
        QMessageBox::StandardButton answer = QMessageBox::Ok;
        // Only boxes that offer Yes use up a scripted answer, and with none queued they get No.
        // Other boxes are answered with OK and leave the queue alone.
        if (box->standardButtons() & QMessageBox::Yes) {
            answer = answers_.empty() ? QMessageBox::No : answers_.front();
            if (!answers_.empty()) {
                answers_.pop_front();
            }
        }
        if (QAbstractButton* button = box->button(answer)) {
            button->click();
        } else {
            // The box has no such button, so it is closed with the answer as its result; otherwise
            // it would block the test.
            box->done(answer);
        }
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        ++dialogsSeen_;
        // The handler may open boxes of its own; this dialog is not handed over twice.
        handling_ = dialog;
        if (dialogs_.empty()) {
            dialog->reject();
        } else {
            // Taken off the queue before it runs, so a dialog opened by the handler gets the next
            // one.
            auto handler = std::move(dialogs_.front());
            dialogs_.pop_front();
            handler(*dialog);
        }
        handling_ = nullptr;
    }
}

// logFolder is built from dir, so dir must stay declared before it in the struct.
WindowFixture::WindowFixture() : logFolder(dir / "desktop") {
    std::filesystem::create_directories(logFolder);
    ui::MainFrameOptions options;
    options.logFolder = logFolder;
    // The callback keeps a pointer to this fixture, so the fixture must stay where it was built.
    options.terminate = [this](int status) {
        terminated = true;
        terminatedWith = status;
    };
    frame = std::make_unique<ui::CMainFrame>(options);
    frame->State().ChosenTempPath = dir.path();
    frame->show();
}

// The window goes first, while its folder and the flags its callback sets still exist.
WindowFixture::~WindowFixture() {
    frame.reset();
}

QString ShownToolTip(const QString& tip) {
    QTextDocument document;
    if (Qt::mightBeRichText(tip)) {
        document.setHtml(tip);
    } else {
        document.setPlainText(tip);
    }
    return document.toPlainText();
}

// The assertion ends only this helper, so the calling test is marked as failed but runs on.
// Clicking a disabled button does nothing.
void ClickChild(QWidget& root, const char* objectName) {
    auto* widget = root.findChild<QAbstractButton*>(objectName);
    ASSERT_NE(widget, nullptr) << "no button " << objectName;
    widget->click();
}

std::filesystem::path SampleMailbox() {
    return std::filesystem::path(TARNWICK_SOURCE_DIR) / "samples" / "Inbox.mbox";
}

// Numbering starts at 1, so a count of 7 puts attachments on messages 3 and 6. The stream closes
// on return, leaving the file complete for the caller.
std::filesystem::path WriteGeneratedMailbox(const TempDir& dir, const std::string& name,
                                            int count) {
    const std::filesystem::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    for (int i = 1; i <= count; ++i) {
        out << "From sender" << i << "@example.org Mon Mar  4 09:12:00 2024\n"
            << "From: Sender " << i << " <sender" << i << "@example.org>\n"
            << "To: Reader <reader@example.org>\n"
            << "Subject: Message number " << i << "\n"
            << "Date: Mon, 4 Mar 2024 09:12:00 +0000\n"
            << "MIME-Version: 1.0\n";
        if (i % 3 == 0) {
            out << "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
                << "--b\nContent-Type: text/plain\n\nBody of message " << i << "\n"
                << "--b\nContent-Type: application/pdf; name=\"report" << i << ".pdf\"\n"
                << "Content-Disposition: attachment; filename=\"report" << i << ".pdf\"\n"
                << "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n--b--\n\n";
        } else {
            out << "Content-Type: text/plain\n\nBody of message " << i << "\n\n";
        }
    }
    return path;
}

}  // namespace tarnwick::testing
