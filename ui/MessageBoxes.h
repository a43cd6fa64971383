#pragma once
// Every message box of the converter: titled with the application title, owned by the window
// or dialog that raises it, information icon with OK unless asked otherwise.

#include <QString>

#include "core/HostPort.h"

class QWidget;

namespace tarnwick::ui {

enum class BoxIcon { Information, Question, None };

MessageBoxAnswer ShowBox(QWidget* owner, const QString& text,
                         MessageBoxButtons buttons = MessageBoxButtons::Ok,
                         BoxIcon icon = BoxIcon::Information);

}  // namespace tarnwick::ui
