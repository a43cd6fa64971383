// tarnwick: the converter's jobs from the command line. Data goes to stdout, log lines to
// stderr; the exit status says whether everything was done (0), some input could not be read
// (1), or the command line was wrong (2).

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace {

using namespace tarnwick::cli;

void PrintUsage(std::ostream& out) {
    auto commands = RegisteredCommands();
    std::sort(commands.begin(), commands.end(),
              [](const CommandInfo& a, const CommandInfo& b) { return a.name < b.name; });
    out << "usage:\n";
    for (const CommandInfo& command : commands) {
        out << "  tarnwick " << command.usage << "\n";
    }
    out << "common options: --temp DIR, --log-file PATH, --quiet\n";
}

const CommandInfo* FindCommand(const std::string& name) {
    for (const CommandInfo& command : RegisteredCommands()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        PrintUsage(words.empty() ? std::cerr : std::cout);
        return words.empty() ? kExitUsage : kExitDone;
    }
    // The common options may stand before or after the command name.
    CommonOptions options;
    std::vector<std::string> rest;
    try {
        Arguments all(words);
        options.temp = all.TakeValue("--temp").value_or("");
        options.logFile = all.TakeValue("--log-file").value_or("");
        options.quiet = all.TakeFlag("--quiet");
        rest = all.Words();
    } catch (const UsageError& error) {
        std::cerr << "tarnwick: " << error.what() << "\n";
        return kExitUsage;
    }
    const CommandInfo* command = rest.empty() ? nullptr : FindCommand(rest[0]);
    if (command == nullptr) {
        std::cerr << "tarnwick: unknown command '" << (rest.empty() ? "" : rest[0])
                  << "' (try tarnwick --help)\n";
        return kExitUsage;
    }
    try {
        Arguments arguments(std::vector<std::string>(rest.begin() + 1, rest.end()));
        StandardOutputGuard output;
        Session session(std::move(options));
        return session.Finish(command->run(session, arguments), output.Buffer());
    } catch (const StartError&) {
        return kExitIncomplete;
    } catch (const UsageError& error) {
        std::cerr << "tarnwick " << command->name << ": " << error.what() << "\nusage: tarnwick "
                  << command->usage << "\n";
        return kExitUsage;
    }
}
