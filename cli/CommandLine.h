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
    std::filesystem::path temp;               // --temp DIR: where the run makes its private folder
    std::filesystem::path logFile;            // --log-file PATH: also write the activity log there
    Verbosity verbosity = Verbosity::Normal;  // --quiet, --verbose
    bool force = false;                       // --force: an output may replace a file of its kind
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
    // A file that is no mailbox (plain text, a compressed file, random bytes) still gives one
    // message by the split rule; the user is told instead of left to wonder.
    void WarnOfFilesWithoutSeparator();

    CommonOptions options_;
    ConverterState state_;
    ConsoleHost host_;
    // Every run works in a private folder of its own inside --temp (or the system's temporary
    // folder), removed at the end, so that it never clears the working folder of a converter
    // window or of another run that shares the base; those that killed runs left in that base
    // are removed first.
    std::optional<PrivateWorkFolder> privateTemp_;
};

// A run that cannot start although its command line is right (an activity log file that is
// locked or cannot be opened); what() says why.
struct StartError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CommandInfo {
    std::string_view name;
    std::string_view usage;
    std::string_view summary;  // one line for `tarnwick --help`
    std::string_view options;  // "  --name  what it does" lines for `tarnwick COMMAND --help`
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
