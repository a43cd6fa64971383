#include "launcher/DialogUnits.h"

#include <QString>

namespace tarnwick::launcher {

DialogUnits::DialogUnits(const QFontMetrics& metrics) {
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Rounded to the nearest pixel, as the average is taken over an even count.
    baseWidth_ = (metrics.horizontalAdvance(kLetters) / 26 + 1) / 2;
    baseHeight_ = metrics.height();
}

int DialogUnits::X(int units) const {
    return (units * baseWidth_ + 2) / 4;
}

int DialogUnits::Y(int units) const {
    return (units * baseHeight_ + 4) / 8;
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

}  // namespace tarnwick::launcher
