#pragma once
// The platform's file and folder pickers as the dialogs use them. Each is a replaceable
// function so that an embedding program (or a test) can answer them without a desktop file
// dialog; by default they are Qt's dialogs.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tarnwick::ui {

struct Pickers {
    // Several existing files; empty when cancelled.
    std::function<QStringList(QWidget* owner, const QString& title)> openFiles;
    // One folder; empty when cancelled.
    std::function<QString(QWidget* owner, const QString& title)> folder;
    // One file to read or to write, with a name filter; empty when cancelled.
    std::function<QString(QWidget* owner, const QString& title, const QString& filter)> openFile;
    std::function<QString(QWidget* owner, const QString& title, const QString& filter)> saveFile;
};

// The pickers in use (Qt's dialogs unless replaced).
Pickers& CurrentPickers();

}  // namespace tarnwick::ui
