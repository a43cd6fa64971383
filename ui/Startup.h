#pragma once
// From process start to the main window on screen: the single-instance guard, the settings,
// the window, and the files named on the command line.

#include <QStringList>
#include <filesystem>
#include <functional>

#include "ui/CMainFrame.h"

namespace tarnwick::ui {

struct StartupOptions {
    std::filesystem::path lockFolder;  // the guard's folder; GuardFolder() when empty
    MainFrameOptions frame;
    // Called with the window once it is shown (tests drive it from here).
    std::function<void(CMainFrame&)> started;
};

// Runs the converter in the existing QApplication until its window closes. `files`: mailboxes
// to open and scan at once, as if chosen in the Open dialog. Returns the exit status: 1 when
// another instance runs (after telling the user), else the event loop's.
int RunConverter(const QStringList& files, StartupOptions options = {});

}  // namespace tarnwick::ui
