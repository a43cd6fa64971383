// tarnwick: the converter's jobs from the command line. Data goes to stdout, problems and the
// closing summary to stderr; the exit status says whether everything was done (0), some input
// could not be read or the run was stopped (1), or the command line was wrong (2).

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

#ifndef TARNWICK_VERSION
#error "TARNWICK_VERSION comes from the project version (cli/CMakeLists.txt)"
#endif

namespace {

using namespace tarnwick::cli;

constexpr const char* kCommonOptions =
    "common options (before or after the command):\n"
    "  --temp DIR       make this run's private working folder inside DIR\n"
    "  --log-file PATH  also write the activity log: a new file, an existing activity log\n"
    "                   (appended to) or a folder (a new log named by date inside it)\n"
    "  --quiet          show only problems: no progress bar, no summary\n"
    "  --verbose        show every activity log line\n"
    "  --force          let an output replace an existing file of its own kind\n"
    "  --help           this text; tarnwick COMMAND --help for one command\n"
    "  --version        the program's version\n";

void PrintUsage(std::ostream& out) {
    // `auto` makes this a copy of its own, so sorting by name for the listing leaves the
    // registered order alone.
    auto commands = RegisteredCommands();
    std::sort(commands.begin(), commands.end(),
              [](const CommandInfo& a, const CommandInfo& b) { return a.name < b.name; });
    out << "usage: tarnwick COMMAND [OPTION...] ARGUMENT...\n\ncommands:\n";
    for (const CommandInfo& command : commands) {
        // Pads each name to a 12-column field so that the summaries line up: "convert" has 7
        // letters and gets 5 spaces. The subtraction is unsigned, so a command name must not be
        // longer than 12 characters.
        out << "  " << command.name << std::string(12 - command.name.size(), ' ') << command.summary
            << "\n";
    }
    out << "\n" << kCommonOptions;
    out << "\nMessages are numbered from 1, as `convert --to eml` names its files (1.eml, ...).\n"
        << "Exit status: 0 all done, 1 some input could not be read or the run was stopped,\n"
        << "2 the command line was wrong.\n";
}

void PrintCommandHelp(const CommandInfo& command, std::ostream& out) {
    out << "usage: tarnwick " << command.usage << "\n\n" << command.summary << "\n";
    if (!command.options.empty()) {
        out << "\n" << command.options;
    }
    out << "\n" << kCommonOptions;
}

// Looks for an exact, case-sensitive match and gives nullptr for an unknown name; callers test for
// that before using the result.
const CommandInfo* FindCommand(const std::string& name) {
    for (const CommandInfo& command : RegisteredCommands()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

// The common options, taken out of `all` wherever they stand.
CommonOptions TakeCommonOptions(Arguments& all) {
    CommonOptions options;
    // An option that was not given becomes an empty string, so later code cannot tell it from one
    // given with an empty value.
    options.temp = all.TakeValue("--temp").value_or("");
    options.logFile = all.TakeValue("--log-file").value_or("");
    // Both flags are taken before they are compared, since the conflict can only be seen with both
    // in hand; the UsageError is reported by main, which then exits with the usage status.
    const bool quiet = all.TakeFlag("--quiet");
    const bool verbose = all.TakeFlag("--verbose");
    if (quiet && verbose) {
        throw UsageError("--quiet and --verbose do not go together");
    }
    options.verbosity =
        quiet ? Verbosity::Quiet : (verbose ? Verbosity::Verbose : Verbosity::Normal);
    options.force = all.TakeFlag("--force");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    // With no words at all the usage text counts as an error message: it goes to stderr with the
    // usage status, while the same text asked for by --help goes to stdout with success.
    if (words.empty()) {
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    Arguments all(words);
    // Both are taken out, so that neither is left to look like an unknown option.
    const bool longHelp = all.TakeFlag("--help");
    const bool help = all.TakeFlag("-h") || longHelp;
    // Tested before help is acted on, so a command line with both --version and --help prints just
    // the version.
    if (all.TakeFlag("--version")) {
        std::cout << "tarnwick " << TARNWICK_VERSION << "\n";
        return kExitDone;
    }
    const std::vector<std::string>& left = all.Words();
    if (help || (!left.empty() && left.front() == "help")) {
        // `named` is the index of the word that may name a command. "help convert" gives 1 and
        // looks up left[1]; "convert --help" gives 0 and looks up left[0]. A bare "help" gives 1
        // with one word left, so the size test fails and the general usage is shown, as it is for
        // an unknown name.
        const std::size_t named = !left.empty() && left.front() == "help" ? 1 : 0;
        const CommandInfo* command = left.size() > named ? FindCommand(left[named]) : nullptr;
        if (command != nullptr) {
            PrintCommandHelp(*command, std::cout);
        } else {
            PrintUsage(std::cout);
        }
        return kExitDone;
    }
    // Declared outside the try block because both are needed after it; only the option parsing is
    // guarded here, as no command is known yet to name in the message.
    CommonOptions options;
    std::vector<std::string> rest;
    try {
        options = TakeCommonOptions(all);
        rest = all.Words();
    } catch (const UsageError& error) {
        std::cerr << "tarnwick: " << error.what() << "\n";
        return kExitUsage;
    }
    // `rest` can be empty although words were given, for example with --quiet alone; the message
    // then shows an empty name between the quotes.
    const CommandInfo* command = rest.empty() ? nullptr : FindCommand(rest[0]);
    if (command == nullptr) {
        std::cerr << "tarnwick: unknown command '" << (rest.empty() ? "" : rest[0])
                  << "' (tarnwick --help lists the commands)\n";
        return kExitUsage;
    }
    try {
        // The command's own name, rest[0], is dropped, so the command sees just its options and
        // arguments.
        Arguments arguments(std::vector<std::string>(rest.begin() + 1, rest.end()));
        // Constructed before the session and therefore destroyed after it, so the guard is still
        // in place while the session is torn down. The command runs to its end before Finish is
        // entered, because its result is an argument of that call.
        StandardOutputGuard output;
        Session session(std::move(options));
        return session.Finish(command->run(session, arguments), output.Buffer());
    } catch (const StartError& error) {
        std::cerr << "tarnwick: " << error.what() << "\n";
        return kExitIncomplete;
    } catch (const UsageError& error) {
        // By the time a handler runs, unwinding has already destroyed the session and the output
        // guard. This one can name the command and show its usage line, since the command was
        // found before the try block.
        std::cerr << "tarnwick " << command->name << ": " << error.what() << "\nusage: tarnwick "
                  << command->usage << " (tarnwick " << command->name << " --help says more)\n";
        return kExitUsage;
    }
}
