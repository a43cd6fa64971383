/*
 * Shows one modal message box and reduces Qt's result to the program's own answer type, blocking
 * the caller until the box is closed.
 */
#include "ui/MessageBoxes.h"

#include <QMessageBox>

#include "core/AppText.h"

namespace tarnwick::ui {

MessageBoxAnswer ShowBox(QWidget* owner, const QString& text, MessageBoxButtons buttons,
                         BoxIcon icon) {
    QMessageBox box(owner);
    box.setWindowTitle(kApplicationTitle);
    // Boxes carry paths and reasons that come from files: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(icon == BoxIcon::Question      ? QMessageBox::Question
                : icon == BoxIcon::Information ? QMessageBox::Information
                                               : QMessageBox::NoIcon);
    if (buttons == MessageBoxButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter on a question therefore answers No unless the user moves to Yes first.
        box.setDefaultButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int answer = box.exec();
    if (buttons == MessageBoxButtons::YesNo) {
        // Anything but an explicit Yes counts as No, including closing the box with Escape.
        return answer == QMessageBox::Yes ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
    }
    return MessageBoxAnswer::Ok;
}

}  // namespace tarnwick::ui
