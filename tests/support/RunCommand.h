#pragma once
// Runs the built `tarnwick` command (path in $TARNWICK_CLI) as a user would, or another program,
// capturing what it prints and how it exits.

#include <string>
#include <vector>

namespace tarnwick::testing {

struct CommandResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

CommandResult RunTarnwick(const std::vector<std::string>& arguments);

// Runs `program` (a full path) with `arguments`, without a shell: for the outside readers that
// judge what the tests write.
CommandResult RunProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tarnwick::testing
