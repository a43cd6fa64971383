/*
 * Takes the first of two candidate places that holds the page as a regular file, trying the
 * launcher's own folder before the installed location.
 */
#include "launcher/HelpPage.h"

#include <QDir>
#include <QFileInfo>

namespace tarnwick::launcher {

QUrl HelpPageUrl(const QString& launcherFolder) {
    const QDir folder(launcherFolder);
    // ENGINEPICK_HELP_FROM_PROGRAM: the installed page, relative to the installed program.
    for (const QString& candidate :
         {folder.filePath(QString::fromLatin1(kHelpPageName)),
          folder.filePath(QStringLiteral(ENGINEPICK_HELP_FROM_PROGRAM))}) {
        if (QFileInfo(candidate).isFile()) {
            // The canonical path is absolute, with symbolic links and ".." resolved.
            return QUrl::fromLocalFile(QFileInfo(candidate).canonicalFilePath());
        }
    }
    return {};
}

}  // namespace tarnwick::launcher
