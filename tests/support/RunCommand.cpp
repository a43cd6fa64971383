#include "tests/support/RunCommand.h"

#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/TempDir.h"

namespace tarnwick::testing {
namespace {

std::string Quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

CommandResult RunTarnwick(const std::vector<std::string>& arguments) {
    const char* program = std::getenv("TARNWICK_CLI");
    if (program == nullptr) {
        throw std::runtime_error("TARNWICK_CLI is not set (run the tests through ctest)");
    }
    TempDir capture;
    std::string command = Quote(program);
    for (const std::string& argument : arguments) {
        command += ' ';
        command += Quote(argument);
    }
    command += " >";
    command += Quote((capture / "out").string());
    command += " 2>";
    command += Quote((capture / "err").string());
    command += " </dev/null";
    const int status = std::system(command.c_str());
    CommandResult result;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFileBytes(capture / "out");
    result.err = ReadFileBytes(capture / "err");
    return result;
}

}  // namespace tarnwick::testing
