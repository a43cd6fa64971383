/*
 * Decides whether a log line is routine by comparing it with fixed texts, first at its start, then
 * at its end, and last with the snapshot message. The first match answers true, and a line that
 * matches nothing answers false. No state is kept between calls.
 */
#include "cli/RoutineLines.h"

#include <array>

namespace tarnwick::cli {
namespace {

// Compared byte for byte, so case, spaces and punctuation count. That is why the "Saving process
// completed" line stands here in two spellings.
constexpr std::array<std::string_view, 17> kRoutineStarts = {
    "Processing File: ",
    "Total number of emails found: (",
    "VeltraneTools MBOX to PST Conversion process starts.",
    "Scanning process completed for selected file",
    "Please wait while ",
    "Displaying email items.",
    "Click on emails items to see preview.",
    "Saving: ",
    "Saving process started.",
    "Saving process completed, destination folder path is: ",
    "Saving Process Completed. destination folder path is: ",
    "Log file path is : ",
    "Loading Snapshot. ",
    "Loading snapshot process completed.",
    "Processing Folder: ",
    "Total number of emails written: (",
    "Imported: ",
};

constexpr std::array<std::string_view, 2> kRoutineEnds = {
    " File is selected for conversion....",
    " file selected for saving email items.",
};

bool StartsWith(std::string_view text, std::string_view start) {
    // substr stops at the end of a shorter text, which then compares unequal.
    return text.substr(0, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end) {
    // The size test must come first: the unsigned subtraction would wrap for a shorter text and
    // substr would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

bool IsRoutineLine(std::string_view line) {
    for (const std::string_view start : kRoutineStarts) {
        if (StartsWith(line, start)) {
            return true;
        }
    }
    for (const std::string_view end : kRoutineEnds) {
        if (EndsWith(line, end)) {
            return true;
        }
    }
    // " file is saving for Snapshot.    <date>": the date changes, the words do not.
    return StartsWith(line, " file is saving for Snapshot.");
}

}  // namespace tarnwick::cli
