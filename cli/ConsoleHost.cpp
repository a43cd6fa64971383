/*
 * Routes what the converter reports to the activity log file and to stderr, and keeps a one-line
 * progress bar out of the way of that text. Shown lines go through one helper that erases the bar,
 * prints, and draws it again. Log lines, caption changes and progress moves also poll for a stop
 * request, so a long run notices one while it works. The last log line is remembered so that a
 * message box repeating it stays silent.
 */
#include "cli/ConsoleHost.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>

#include "cli/RoutineLines.h"
#include "cli/StopSignals.h"

namespace tarnwick::cli {
namespace {

// The EML writer's last line for each mailbox, with its output folder after it.
constexpr std::string_view kSavedFolderLine =
    "Saving process completed, destination folder path is: ";

// The first bytes of every activity log: the UTF-16LE byte order mark.
bool StartsWithByteOrderMark(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char mark[2] = {};
    // A file shorter than two bytes fails the read and so does not count as a log.
    return in.read(mark, 2) && mark[0] == '\xFF' && mark[1] == '\xFE';
}

}  // namespace

ConsoleHost::ConsoleHost(ConverterState& state, Verbosity verbosity)
    : WindowHost(state),
      state_(state),
      verbosity_(verbosity),
      drawProgress_(verbosity != Verbosity::Quiet && ::isatty(STDERR_FILENO) == 1) {}

ConsoleHost::~ConsoleHost() {
    EraseProgress();
}

// A missing path skips the checks and is opened as a new file, and an empty regular file passes
// them, having no content to protect. The checks come before the open so that a wrong file is
// refused untouched.
std::optional<OutputRefusal> ConsoleHost::OpenLogFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        if (!std::filesystem::is_regular_file(status)) {
            return OutputRefusal{"--log-file " + path.string() + " is not a regular file", true};
        }
        if (std::filesystem::file_size(path, error) > 0 && !StartsWithByteOrderMark(path)) {
            return OutputRefusal{
                "--log-file " + path.string() +
                    " is not an activity log (it does not start with a UTF-16 byte order mark); "
                    "it is left as it is, choose a new name or a folder",
                true};
        }
    }
    // For anything but a folder, the comma expression opens the path and then yields that same
    // path as the file name.
    const std::filesystem::path file = std::filesystem::is_directory(status)
                                           ? OpenActivityLog(logFile_, path, std::time(nullptr))
                                           : (logFile_.Open(path), path);
    if (!logFile_.IsOpen()) {
        return OutputRefusal{"cannot write the activity log " + file.string() + ": " +
                             logFile_.Error()};
    }
    // Set only after a successful open, so a refused log leaves the path empty.
    logFilePath_ = file;
    return std::nullopt;
}

// Erasing clears progressDrawn_, which makes DrawProgress() repaint even though the percentage has
// not changed.
void ConsoleHost::ShowLine(std::string_view text) {
    EraseProgress();
    std::cerr << text << "\n";
    DrawProgress();
}

void ConsoleHost::OnLogLine(const std::string& line) {
    PollStop(state_);
    // Written before the verbosity filter, so the file also receives the routine lines that the
    // terminal leaves out.
    logFile_.WriteLine(line);
    lastLogLine_ = line;
    if (line.starts_with(kSavedFolderLine)) {
        savedFolders_.push_back(line.substr(kSavedFolderLine.size()));
    }
    if (verbosity_ == Verbosity::Verbose || !IsRoutineLine(line)) {
        ShowLine(line);
    }
}

void ConsoleHost::OnCaptionChanged(const std::string&) {
    PollStop(state_);
}

// Bypasses OnLogLine(), so the routine filter cannot hide the text. The log receives it without
// the "tarnwick: " prefix.
void ConsoleHost::Problem(const std::string& text) {
    logFile_.WriteLine(text);
    ShowLine("tarnwick: " + text);
}

void ConsoleHost::Summary(const std::string& text) {
    logFile_.WriteLine(text);
    if (verbosity_ != Verbosity::Quiet) {
        ShowLine(text);
    }
}

MessageBoxAnswer ConsoleHost::ShowMessageBox(std::string_view text, MessageBoxButtons buttons) {
    // Boxes that repeat the line just logged add nothing on a terminal; those that only say a
    // step went well are left to --verbose.
    const bool shown = verbosity_ == Verbosity::Verbose || !IsRoutineLine(text);
    if (text != lastLogLine_ && shown) {
        ShowLine(text);
    }
    // Nobody answers a question in a batch run: "No" keeps whatever runs going.
    return buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::No : MessageBoxAnswer::Ok;
}

void ConsoleHost::ShowProgressBar(bool visible) {
    if (!visible) {
        EraseProgress();
    }
    progressVisible_ = visible;
    // No real percentage is -1, so the next draw cannot be taken for a repeat.
    lastDrawnPercent_ = -1;
    DrawProgress();
}

void ConsoleHost::SetProgressRange(int low, int high) {
    progressLow_ = low;
    progressHigh_ = high;
    progressPosition_ = low;
    DrawProgress();
}

void ConsoleHost::SetProgressPosition(int position) {
    PollStop(state_);
    progressPosition_ = position;
    DrawProgress();
}

void ConsoleHost::DrawProgress() {
    // An empty or reversed range is left undrawn, which also keeps the division below from
    // dividing by zero.
    if (!drawProgress_ || !progressVisible_ || progressHigh_ <= progressLow_) {
        return;
    }
    const int span = progressHigh_ - progressLow_;
    // A position outside the range shows as 0 or 100 percent. For range 0 to 1000 and position
    // 333, percent is 33 and 33 * 40 / 100 fills 13 of the 40 cells. The product is computed in
    // long long because done * 100 can overflow an int.
    const int done = std::clamp(progressPosition_ - progressLow_, 0, span);
    const int percent = static_cast<int>(static_cast<long long>(done) * 100 / span);
    // Byte scans move the position far more often than the percentage, so equal values are not
    // redrawn; a count shown beside it changes with the percentage.
    if (percent == lastDrawnPercent_ && progressDrawn_) {
        return;
    }
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::cerr << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent
              << "%";
    if (countInProgress_) {
        std::cerr << " (" << done << " of " << span << ")";
    }
    std::cerr << std::flush;
    progressDrawn_ = true;
    lastDrawnPercent_ = percent;
}

void ConsoleHost::EraseProgress() {
    if (progressDrawn_) {
        // Spaces overwrite the old bar, whose widest form without a count takes 47 columns; the
        // last carriage return lets the next text start at the left edge.
        std::cerr << "\r" << std::string(72, ' ') << "\r" << std::flush;
        progressDrawn_ = false;
    }
}

}  // namespace tarnwick::cli
