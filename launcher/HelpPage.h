#pragma once
// The help page of the launcher ("how to get ms outlook version in system"), shipped with the
// program: beside it in a build tree, in the data folder once installed.

#include <QString>
#include <QUrl>

namespace tarnwick::launcher {

inline constexpr const char* kHelpPageName = "outlook-version.html";

// The page as a file URL; empty when neither place holds it.
QUrl HelpPageUrl(const QString& launcherFolder);

}  // namespace tarnwick::launcher
