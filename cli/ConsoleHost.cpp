#include "cli/ConsoleHost.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iostream>

namespace tarnwick::cli {

ConsoleHost::ConsoleHost(ConverterState& state, bool quiet)
    : WindowHost(state), quiet_(quiet), drawProgress_(!quiet && ::isatty(STDERR_FILENO) == 1) {}

ConsoleHost::~ConsoleHost() {
    EraseProgress();
}

bool ConsoleHost::OpenLogFile(const std::filesystem::path& path) {
    std::error_code ignored;
    const std::filesystem::path file = std::filesystem::is_directory(path, ignored)
                                           ? OpenActivityLog(logFile_, path, std::time(nullptr))
                                           : (logFile_.Open(path), path);
    if (!logFile_.IsOpen()) {
        std::cerr << "tarnwick: cannot write the activity log " << file.string() << ": "
                  << logFile_.Error() << "\n";
        return false;
    }
    logFilePath_ = file;
    return true;
}

void ConsoleHost::OnLogLine(const std::string& line) {
    logFile_.WriteLine(line);
    lastLogLine_ = line;
    if (!quiet_) {
        EraseProgress();
        std::cerr << line << "\n";
        DrawProgress();
    }
}

MessageBoxAnswer ConsoleHost::ShowMessageBox(std::string_view text, MessageBoxButtons buttons) {
    // Boxes that repeat the line just logged add nothing on a terminal.
    if (text != lastLogLine_) {
        EraseProgress();
        std::cerr << text << "\n";
        DrawProgress();
    }
    // Nobody answers a question in a batch run: "No" keeps whatever runs going.
    return buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::No : MessageBoxAnswer::Ok;
}

void ConsoleHost::ShowProgressBar(bool visible) {
    if (!visible) {
        EraseProgress();
    }
    progressVisible_ = visible;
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
    progressPosition_ = position;
    DrawProgress();
}

void ConsoleHost::DrawProgress() {
    if (!drawProgress_ || !progressVisible_ || progressHigh_ <= progressLow_) {
        return;
    }
    const int span = progressHigh_ - progressLow_;
    const int done = std::clamp(progressPosition_ - progressLow_, 0, span);
    const int percent = static_cast<int>(static_cast<long long>(done) * 100 / span);
    if (percent == lastDrawnPercent_ && progressDrawn_) {
        return;
    }
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::cerr << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent
              << "%" << std::flush;
    progressDrawn_ = true;
    lastDrawnPercent_ = percent;
}

void ConsoleHost::EraseProgress() {
    if (progressDrawn_) {
        std::cerr << "\r" << std::string(50, ' ') << "\r" << std::flush;
        progressDrawn_ = false;
    }
}

}  // namespace tarnwick::cli
