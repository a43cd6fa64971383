#pragma once
// Which activity log lines are routine: the steps of a run that went as planned ("Processing
// File: ...", "Saving: ..."). By default the terminal leaves them out and shows only the
// progress bar, the lines that report a problem and the closing summary; --verbose shows every
// line. A line not known here is shown, so a new warning is never hidden by accident.

#include <string_view>

namespace tarnwick::cli {

bool IsRoutineLine(std::string_view line);

}  // namespace tarnwick::cli
