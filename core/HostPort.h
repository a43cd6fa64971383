#pragma once
// HostPort is the main window as a job sees it. Every call is synchronous: a GUI host carries
// it over to its UI thread and waits, the command-line host runs it at once, the test host
// records it. Jobs never touch a pane in any other way.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/MessageListPort.h"
#include "core/TreePort.h"
#include "core/WindowMessage.h"

namespace tarnwick {

enum class MessageBoxButtons { Ok, YesNo };
enum class MessageBoxAnswer { Ok, Yes, No };

class HostPort {
  public:
    virtual ~HostPort() = default;

    // Sends a numbered message and returns the handler's result (1 unless a handler says
    // otherwise).
    virtual std::int64_t Send(WindowMessage message, std::uint64_t wParam = 0,
                              std::int64_t lParam = 0) = 0;

    virtual TreePort& Tree() = 0;
    virtual MessageListPort& MessageList() = 0;
    virtual HeaderViewerPort& HeaderViewer() = 0;

    // The status bar's progress bar; range and position travel as messages 1179 and 1180.
    virtual void ShowProgressBar(bool visible) = 0;
    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetProgressPosition(int position) = 0;

    // Removes every row of the Log Viewer pane (the log file keeps them).
    virtual void ClearLogPane() = 0;

    // An information box titled with the application title, owned by the main window.
    virtual MessageBoxAnswer ShowMessageBox(std::string_view text,
                                            MessageBoxButtons buttons = MessageBoxButtons::Ok) = 0;
};

}  // namespace tarnwick
