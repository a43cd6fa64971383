#pragma once
// Starting the converter build the user chose, as prog.inf names it.

#include <QString>

#include <string>

namespace tarnwick::launcher {

enum class Choice { k32Bit, k64Bit };

// Starts the program at `path` (bytes of prog.inf, a file-system path) detached, with no
// arguments, in the launcher's working folder; nothing is waited for. The path is the program
// itself, never a command line: no shell sees it, so blanks, quotes or ";" in it cannot add
// arguments or commands. Only a full path is started, so that what runs never depends on the
// folder the launcher was started from or on PATH. False, with the reason in `reason`, when
// nothing was started.
bool StartConverter(const std::string& path, QString* reason);

// The path with line breaks, tabs and other control bytes shown as escapes, so that a stray
// line break at the end of prog.inf can be seen in a message.
QString ShowPath(const std::string& path);

}  // namespace tarnwick::launcher
