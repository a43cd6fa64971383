// tarnwick64, the desktop converter.

#include <QApplication>

#include "core/AppText.h"
#include "ui/Startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(tarnwick::kApplicationTitle);
    QApplication::setOrganizationName("VeltraneTarnkeyx64v7.0");
    // The QApplication constructor has already taken out Qt's own switches, such as -style.
    QStringList files = QApplication::arguments();
    // Drops the program path, so "app a.txt" hands on just a.txt.
    files.removeFirst();
    return tarnwick::ui::RunConverter(files);
}
