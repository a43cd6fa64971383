#pragma once
// What every command of the command line gets: its arguments, the common options, one
// converter state with its console host, and a way to register itself by name.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ConsoleHost.h"
#include "cli/PrivateWorkFolder.h"
#include "cli/StandardOutput.h"
#include "core/ConverterState.h"

namespace tarnwick::cli {

// Exit statuses of every command.
inline constexpr int kExitDone = 0;        // everything was done
inline constexpr int kExitIncomplete = 1;  // finished, but some input was unreadable or skipped
inline constexpr int kExitUsage = 2;       // the command line was wrong

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The words after the command name. Options are taken out by name; what is left are the
// positional arguments.
class Arguments {
  public:
    explicit Arguments(std::vector<std::string> words) : words_(std::move(words)) {}

    bool TakeFlag(std::string_view name);
    std::optional<std::string> TakeValue(std::string_view name);
    // The remaining words; an unknown option among them is a usage error.
    std::vector<std::string> Positionals() const;
    // The words not taken so far, options included.
    const std::vector<std::string>& Words() const { return words_; }

  private:
    std::vector<std::string> words_;
};

struct CommonOptions {
    std::filesystem::path temp;     // --temp DIR: base of the working folder
    std::filesystem::path logFile;  // --log-file PATH: also write the activity log there
    bool quiet = false;             // --quiet: no log lines or progress on stderr
};

// One run of the converter from the command line.
class Session {
  public:
    explicit Session(CommonOptions options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const CommonOptions& Options() const { return options_; }
    ConverterState& State() { return state_; }
    ConsoleHost& Host() { return host_; }

    // Scans `files` exactly as the Open command and the scan job do. False when the scan
    // could not start (the reason was shown).
    bool Scan(const std::vector<std::string>& files);

    // kExitIncomplete when a scanned mailbox could not be opened or read to its end.
    int ScanStatus();

    // The exit status of a command that ended with `status`, once what it printed has reached
    // standard output (through `output`) and the activity log: a write either of them refused
    // makes the run incomplete, with one line on stderr saying so; so does a mailbox that
    // changed under the run (messages that no longer began where its scan found them).
    int Finish(int status, StandardOutputBuffer& output);

  private:
    CommonOptions options_;
    ConverterState state_;
    ConsoleHost host_;
    // Without --temp the run works in a private folder of its own, removed at the end, so that
    // it never clears the working folder of a converter window that runs beside it; those that
    // killed runs left are removed first.
    std::optional<PrivateWorkFolder> privateTemp_;
};

// A run that cannot start although its command line is right (an activity log file that is
// locked or cannot be written); the reason was already shown.
struct StartError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CommandInfo {
    std::string_view name;
    std::string_view usage;
    int (*run)(Session& session, Arguments& arguments);
};

std::vector<CommandInfo>& RegisteredCommands();

struct CommandRegistrar {
    explicit CommandRegistrar(CommandInfo info) { RegisteredCommands().push_back(info); }
};

// Writes a value for a tab-separated line: tabs and line breaks inside it become \t, \r, \n.
std::string EscapeCell(std::string_view value);

// A file path for a JSON string. A path that is valid UTF-8 stays as it is; one that is not
// (a file name in some other encoding) could only be printed with replacement characters that
// name no file, so its backslashes are doubled and each byte that is no UTF-8 becomes \xHH.
std::string JsonPathText(std::string_view path);

}  // namespace tarnwick::cli
