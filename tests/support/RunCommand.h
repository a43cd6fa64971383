#pragma once
// Runs the built `tarnwick` command (path in $TARNWICK_CLI) as a user would, capturing what it
// prints and how it exits.

#include <string>
#include <vector>

namespace tarnwick::testing {

struct CommandResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

CommandResult RunTarnwick(const std::vector<std::string>& arguments);

}  // namespace tarnwick::testing
