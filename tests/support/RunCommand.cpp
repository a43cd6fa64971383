/*
 * Starts a program with posix_spawn, lets it write its output and errors to two files in a
 * temporary folder, waits for it to end and then reads the files back. Files are used rather than
 * pipes, so a child that prints a lot cannot block on a full pipe. A program that cannot be
 * started throws, while one that starts and fails is reported through exitStatus.
 */
#include "tests/support/RunCommand.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/TempDir.h"

extern char** environ;

namespace tarnwick::testing {
namespace {

// posix_spawn file actions that give the child /dev/null as input and two files as output.
class Redirections {
  public:
    // The child carries these out in the order they are added, each opening its file directly on
    // descriptor 0, 1 or 2.
    Redirections(const std::string& out, const std::string& err) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions_, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    ~Redirections() { posix_spawn_file_actions_destroy(&actions_); }
    // A copy would make two destructors destroy the same actions, so copying is off.
    Redirections(const Redirections&) = delete;
    Redirections& operator=(const Redirections&) = delete;

    const posix_spawn_file_actions_t* get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

// The program is started directly, never through a shell, so no argument (a path with spaces,
// quotes or a leading dash) is ever read as shell syntax.
CommandResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // Has to live until both files are read, since its destructor deletes them.
    TempDir capture;
    const std::string outPath = (capture / "out").string();
    const std::string errPath = (capture / "err").string();
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must be complete before this loop and stay
    // unchanged until the spawn.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const Redirections redirections(outPath, errPath);
    pid_t child = 0;
    // posix_spawn returns the error number itself, so the message is built from that and not from
    // errno.
    if (const int error = ::posix_spawn(&child, program.c_str(), redirections.get(), nullptr,
                                        argv.data(), environ);
        error != 0) {
        throw std::runtime_error(std::string("cannot start ") + program + ": " +
                                 std::strerror(error));
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs; only that case is retried.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    CommandResult result;
    // A child ended by a signal has no exit code and is reported as -1.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFileBytes(outPath);
    result.err = ReadFileBytes(errPath);
    return result;
}

CommandResult RunTarnwick(const std::vector<std::string>& arguments) {
    const char* program = std::getenv("TARNWICK_CLI");
    if (program == nullptr) {
        throw std::runtime_error("TARNWICK_CLI is not set (run the tests through ctest)");
    }
    return RunProgram(program, arguments);
}

}  // namespace tarnwick::testing
