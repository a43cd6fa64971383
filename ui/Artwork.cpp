/*
 * Makes the program's icons in three ways: from the style's standard icons, by painting a disc
 * with a character on it, and from the icon theme by the MIME type of a file name. The message and
 * attachment icons are kept after their first use, while the others are built on each call. All of
 * it needs a running QApplication, since pixmaps and the style depend on one.
 */
#include "ui/Artwork.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>

namespace tarnwick::ui {
namespace {

QIcon Standard(QStyle::StandardPixmap pixmap) {
    return QApplication::style()->standardIcon(pixmap);
}

// A round sign with a letter, for the pictures the style has no icon for.
QIcon Badge(QColor colour, const QString& letter) {
    QPixmap pixmap(32, 32);
    // A new pixmap holds undefined pixels, so the corners outside the disc must be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker(140));
    // The 2 pixel inset keeps the outline, which straddles the edge of the ellipse, inside the
    // pixmap.
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

}  // namespace

QIcon TreeIcon(int image) {
    return image == 1 ? Standard(QStyle::SP_FileIcon) : Standard(QStyle::SP_DirIcon);
}

// The list asks for these on every paint of every row: made once.
QIcon MessageIcon() {
    static const QIcon icon = FileTypeIcon("message.eml");
    return icon;
}

QIcon AttachmentMarkIcon() {
    static const QIcon icon = Badge(QColor(90, 110, 140), "@");
    return icon;
}

QIcon RibbonIcon(int imageIndex) {
    switch (imageIndex) {
        case 0:
            return Standard(QStyle::SP_DialogOpenButton);
        case 1:
            return Standard(QStyle::SP_BrowserStop);
        case 2:
            return Standard(QStyle::SP_DialogSaveButton);
        case 6:
            return Standard(QStyle::SP_ArrowUp);
        case 7:
            return Standard(QStyle::SP_ArrowDown);
        case 8:
            return Badge(QColor(40, 120, 200), "?");
        default:
            return Badge(QColor(40, 150, 90), "i");
    }
}

QPixmap CaptionInfoPixmap() {
    return Badge(QColor(40, 120, 200), "i").pixmap(16, 16);
}

QIcon FileTypeIcon(const QString& fileName) {
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    // Themes often lack an icon for the exact type, so the generic one of its family is tried
    // next, and the platform's plain file icon stands in when the theme has neither.
    if (icon.isNull()) {
        icon = QIcon::fromTheme(type.genericIconName());
    }
    if (icon.isNull()) {
        static const QFileIconProvider provider;
        icon = provider.icon(QFileIconProvider::File);
    }
    return icon;
}

}  // namespace tarnwick::ui
