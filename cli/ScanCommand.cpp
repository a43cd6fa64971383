// tarnwick scan [--json] FILE...
// One line per file: "<message count>\t<path>", or "-\t<path>" when it could not be read.

#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/MailboxReport.h"
#include "cli/PathArguments.h"
#include "cli/StopSignals.h"

namespace tarnwick::cli {
namespace {

int RunScan(Session& session, Arguments& arguments) {
    const bool json = arguments.TakeFlag("--json");
    const std::vector<std::string> files = arguments.Positionals();
    if (files.empty()) {
        throw UsageError("no mailbox file given");
    }
    StopOnSignals stop(session.State());
    if (!session.Scan(AbsolutePaths(files))) {
        return kExitIncomplete;
    }
    const int status = PrintMailboxes(session, json, std::cout);
    return StopRequested() ? kExitIncomplete : status;
}

const CommandRegistrar registrar(
    {"scan", "scan [--json] FILE...",
     "count the messages of mailbox files (MBOX, or IMM for names ending in .imm)",
     "  --json  an array of {path, imm, messages} (messages null when unreadable)\n", RunScan});

}  // namespace
}  // namespace tarnwick::cli
