/*
 * Holds the one set of file and folder choosers for the whole process, filled with Qt's static
 * dialog functions on first use and returned by reference, so a replaced entry serves later
 * callers too.
 */
#include "ui/Pickers.h"

#include <QFileDialog>

namespace tarnwick::ui {

Pickers& CurrentPickers() {
    static Pickers pickers{
        [](QWidget* owner, const QString& title) {
            return QFileDialog::getOpenFileNames(owner, title);
        },
        [](QWidget* owner, const QString& title) {
            return QFileDialog::getExistingDirectory(owner, title);
        },
        [](QWidget* owner, const QString& title, const QString& filter) {
            // The empty string names no start folder.
            return QFileDialog::getOpenFileName(owner, title, QString(), filter);
        },
        [](QWidget* owner, const QString& title, const QString& filter) {
            return QFileDialog::getSaveFileName(owner, title, QString(), filter);
        },
    };
    return pickers;
}

}  // namespace tarnwick::ui
