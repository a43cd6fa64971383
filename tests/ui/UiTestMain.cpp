// The ui tests run in one QApplication on the offscreen platform; settings go to a folder of
// the run, so no test reads or changes the user's own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QApplication>
#include <QSettings>
#include <cstdlib>

#include "tests/support/TempDir.h"

// Sanitizer builds only. The browser engine inside Qt WebEngine frees some objects through a
// base of another size (a mismatch within its own code, which it was not built to avoid) and
// keeps process-wide objects until exit, as do libudev and fontconfig below Qt; those reports
// are theirs.
// Our own code stays under full leak and mismatch checking in every other test binary, and
// its leaks still show here unless they come from those libraries.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\nleak:libudev.so\nleak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (::geteuid() == 0) {
        // Chromium refuses to start its sandbox as root; only then is it switched off.
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging", 0);
    ::setenv("QT_LOGGING_RULES", "qt.webenginecontext.debug=false", 0);
    static tarnwick::testing::TempDir settingsFolder;
    ::setenv("XDG_CONFIG_HOME", settingsFolder.path().c_str(), 1);
    ::setenv("XDG_DESKTOP_DIR", settingsFolder.path().c_str(), 1);
    // The system temporary folder of the run: the file dialog proposes it as working folder.
    const std::filesystem::path temporary = settingsFolder.path() / "tmp";
    std::filesystem::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settingsFolder.path().string()));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
