#pragma once
// Text from a mailbox is shown as the characters it holds. Qt takes text that looks like
// markup for rich text in tooltips and message boxes, so a subject such as
// "<img src=...>" would be drawn as markup; these helpers keep it plain.

#include <QString>

namespace tarnwick::ui {

// A tooltip that shows `text` literally, line breaks and runs of spaces included.
inline QString PlainToolTip(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace tarnwick::ui
