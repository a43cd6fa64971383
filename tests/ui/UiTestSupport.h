#pragma once
// Driving the real window: answering its message boxes and dialogs as a user would, clicking
// its widgets, and waiting for its jobs while the event loop runs.

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/TempDir.h"
#include "ui/CMainFrame.h"

namespace tarnwick::testing {

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Answers every modal message box and dialog that opens: a box is recorded and answered with
// the next scripted answer (OK when none is left); a dialog is handed to the next scripted
// handler (rejected when none is left).
class ModalDriver : public QObject {
  public:
    ModalDriver();
    ~ModalDriver() override;

    void AnswerNextQuestion(QMessageBox::StandardButton answer) { answers_.push_back(answer); }
    void HandleNextDialog(std::function<void(QDialog&)> handler) {
        dialogs_.push_back(std::move(handler));
    }
    // The texts of every box seen, in order.
    const QStringList& Boxes() const { return boxes_; }
    QStringList TakeBoxes();
    int DialogsSeen() const { return dialogsSeen_; }

  private:
    void Poll();

    QTimer timer_;
    std::deque<QMessageBox::StandardButton> answers_;
    std::deque<std::function<void(QDialog&)>> dialogs_;
    QStringList boxes_;
    int dialogsSeen_ = 0;
    QWidget* handling_ = nullptr;
};

// A main window with its log, working folder and settings inside a folder of the test, and a
// close sequence that records the exit status instead of ending the process.
struct WindowFixture {
    WindowFixture();
    ~WindowFixture();
    TempDir dir;
    std::filesystem::path logFolder;
    int terminatedWith = 0;
    bool terminated = false;
    std::unique_ptr<ui::CMainFrame> frame;
};

// The text a tooltip shows, rendered as Qt's tooltips render it (markup when it looks like
// markup).
QString ShownToolTip(const QString& tip);
// Clicks a widget found by object name under `root`; fails the test when there is none.
void ClickChild(QWidget& root, const char* objectName);
// The repository's sample mailbox.
std::filesystem::path SampleMailbox();
// An MBOX of `count` small messages, every third with an attachment.
std::filesystem::path WriteGeneratedMailbox(const TempDir& dir, const std::string& name, int count);

}  // namespace tarnwick::testing
