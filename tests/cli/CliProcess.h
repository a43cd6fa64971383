#pragma once
// Runs the built `tarnwick` (path in $TARNWICK_CLI) without a shell, in a chosen working
// folder, reading stdout and stderr as they come; optionally sends signals once stderr shows a
// given text. The stderr pipe is made as small as the kernel allows, so a run that prints a line
// per step cannot get more than a page of lines ahead of the reader: a signal sent on seeing
// line N arrives long before a run of thousands of steps could end on its own.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

struct ProcessRun {
    int exitStatus = -1;  // -1 when it did not exit normally
    int killedBy = 0;     // the signal that ended it, if one did
    std::string out;
    std::string err;
};

struct SignalWhen {
    std::string seen;  // send once stderr holds this text
    int signal = 0;
};

ProcessRun RunTarnwickIn(const std::filesystem::path& workingFolder,
                         const std::vector<std::string>& arguments,
                         const std::optional<SignalWhen>& signalWhen = std::nullopt);

// The same with stdout written to `stdoutFile` (as a shell's `>` would, /dev/full for a full
// device) instead of read; `out` stays empty.
ProcessRun RunTarnwickWithStdoutTo(const std::filesystem::path& workingFolder,
                                   const std::filesystem::path& stdoutFile,
                                   const std::vector<std::string>& arguments);

// The same with stderr on a pseudo-terminal, as when a user runs the command: `err` is what the
// terminal received (progress bars drawn with carriage returns included).
ProcessRun RunTarnwickOnTerminal(const std::filesystem::path& workingFolder,
                                 const std::vector<std::string>& arguments);

}  // namespace tarnwick::testing
