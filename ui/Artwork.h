#pragma once
// The program's pictures, drawn from the style's standard icons so that no image files need
// shipping: tree items, list rows, the ribbon buttons, the caption bar's info sign.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tarnwick::ui {

// Tree images: 0 a mailbox, 1 a source file.
QIcon TreeIcon(int image);
// Message list: a row's envelope and its attachment mark.
QIcon MessageIcon();
QIcon AttachmentMarkIcon();
// The large ribbon image of each command, by the command's image index.
QIcon RibbonIcon(int imageIndex);
// The sign on the left of the caption bar.
QPixmap CaptionInfoPixmap();
// The icon of a file type, from the name alone (never looks at the disk).
QIcon FileTypeIcon(const QString& fileName);

}  // namespace tarnwick::ui
