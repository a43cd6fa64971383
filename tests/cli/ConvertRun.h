#pragma once
// `tarnwick convert` as the command tests run it: in a scratch folder, with the run's private
// working folder inside it, so that nothing of the machine's $TMPDIR is touched.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"
#include "tests/support/TempDir.h"

namespace tarnwick::testing {

// False when the tests run outside ctest, which names the program in $TARNWICK_CLI.
inline bool HaveCli() {
    return std::getenv("TARNWICK_CLI") != nullptr;
}

struct ConvertOutcome {
    ProcessRun process;
    // Both streams: log lines go to stderr, the summary to stdout.
    std::string Printed() const { return process.out + process.err; }
};

// Runs `tarnwick convert ARGUMENTS...` in `dir` (relative paths are taken from there).
inline ConvertOutcome RunConvert(const TempDir& dir, std::vector<std::string> arguments) {
    std::filesystem::create_directories(dir / "work");
    arguments.insert(arguments.begin(), {"convert", "--temp", (dir / "work").string()});
    return ConvertOutcome{RunTarnwickIn(dir.path(), arguments)};
}

}  // namespace tarnwick::testing
