#include "ui/Startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <iostream>

#include "ui/MessageBoxes.h"
#include "ui/SingleInstance.h"

namespace tarnwick::ui {

int RunConverter(const QStringList& files, StartupOptions options) {
    SingleInstanceGuard guard(options.lockFolder.empty() ? GuardFolder() : options.lockFolder);
    switch (guard.Acquire()) {
        case SingleInstanceGuard::Outcome::AnotherRuns:
            ShowBox(nullptr, kAnotherInstanceMessage);
            return 1;
        case SingleInstanceGuard::Outcome::Unusable:
            // Nothing can be known about other instances; starting is better than refusing.
            std::cerr << "tarnwick64: cannot use the single-instance lock " << guard.Error()
                      << "\n";
            break;
        case SingleInstanceGuard::Outcome::First:
            break;
    }
    CMainFrame frame(std::move(options.frame));
    frame.show();
    // The tree shows each source file by its full path, as a file dialog gives it.
    std::vector<std::filesystem::path> paths;
    for (const QString& file : files) {
        paths.emplace_back(QFileInfo(file).absoluteFilePath().toStdString());
    }
    QTimer::singleShot(0, &frame, [&frame, paths, started = options.started] {
        if (!paths.empty()) {
            frame.OpenFiles(paths);
        }
        if (started) {
            started(frame);
        }
    });
    return QApplication::exec();
}

}  // namespace tarnwick::ui
