/*
 * Starts the command line program with posix_spawn and collects what it prints and how it ends.
 * The three public functions differ in where the child's stdout and stderr go; each prepares a
 * descriptor pair for stderr and hands it to RunTarnwickWith, which closes both ends. That
 * function spawns the child, closes its own copies of the write ends, polls the two read ends
 * until both streams have ended, and only then waits for the child. Setup failures throw
 * std::runtime_error, while a child that fails is reported through the returned ProcessRun.
 */
#include "tests/cli/CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace tarnwick::testing {
namespace {

// Also carries a pseudo-terminal, with the terminal side in `read` and the device side in `write`.
struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    int ends[2];
    // O_CLOEXEC keeps these ends out of children that other threads start; an inherited write end
    // would hold back the end of the stream.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    return {ends[0], ends[1]};
}

// Reads what is there; false at the end of the stream (for a terminal: EIO once the program
// has closed its side).
bool Drain(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    return n < 0 && errno == EINTR;
}

ProcessRun RunTarnwickWith(const std::filesystem::path& workingFolder,
                           const std::vector<std::string>& arguments,
                           const std::optional<SignalWhen>& signalWhen, Pipe err,
                           const std::filesystem::path& stdoutFile = {});

}  // namespace

ProcessRun RunTarnwickOnTerminal(const std::filesystem::path& workingFolder,
                                 const std::vector<std::string>& arguments) {
    int terminal = -1;
    int device = -1;
    if (::openpty(&terminal, &device, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    ::fcntl(device, F_SETFD, FD_CLOEXEC);
    return RunTarnwickWith(workingFolder, arguments, std::nullopt, Pipe{terminal, device});
}

ProcessRun RunTarnwickIn(const std::filesystem::path& workingFolder,
                         const std::vector<std::string>& arguments,
                         const std::optional<SignalWhen>& signalWhen) {
    Pipe err = MakePipe();
    ::fcntl(err.write, F_SETPIPE_SZ, 4096);
    return RunTarnwickWith(workingFolder, arguments, signalWhen, err);
}

ProcessRun RunTarnwickWithStdoutTo(const std::filesystem::path& workingFolder,
                                   const std::filesystem::path& stdoutFile,
                                   const std::vector<std::string>& arguments) {
    return RunTarnwickWith(workingFolder, arguments, std::nullopt, MakePipe(), stdoutFile);
}

namespace {

ProcessRun RunTarnwickWith(const std::filesystem::path& workingFolder,
                           const std::vector<std::string>& arguments,
                           const std::optional<SignalWhen>& signalWhen, Pipe err,
                           const std::filesystem::path& stdoutFile) {
    const char* program = std::getenv("TARNWICK_CLI");
    if (program == nullptr) {
        throw std::runtime_error("TARNWICK_CLI is not set (run the tests through ctest)");
    }
    // Made even when stdout goes to a file: the child then has no write end, so this pipe ends at
    // once and the poll loop needs no special case.
    Pipe out = MakePipe();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdoutFile.empty()) {
        posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    } else {
        // The actions run in the order they are added, so a relative stdoutFile is opened from the
        // caller's folder, before the chdir below.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into `words`, so `words` must not change from here until the spawn returns.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out.write);
    ::close(err.write);
    if (spawned != 0) {
        ::close(out.read);
        ::close(err.read);
        throw std::runtime_error("cannot start " + std::string(program));
    }

    ProcessRun run;
    // Starts as true when there is nothing to send, so signalWhen is not dereferenced below.
    bool signalled = !signalWhen;
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd >= 0 && (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
                !Drain(fds[k].fd, k == 0 ? run.out : run.err)) {
                ::close(fds[k].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[k].fd = -1;
                --open;
            }
        }
        // Searching all of stderr so far also finds a text split over two reads. The child has not
        // been waited for yet, so its pid cannot have passed to another process.
        if (!signalled && run.err.find(signalWhen->seen) != std::string::npos) {
            ::kill(child, signalWhen->signal);
            signalled = true;
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

}  // namespace

}  // namespace tarnwick::testing
