// tarnwick scan [--json] FILE...
// One line per file: "<message count>\t<path>", or "-\t<path>" when it could not be read.

#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/MailboxReport.h"

namespace tarnwick::cli {
namespace {

int RunScan(Session& session, Arguments& arguments) {
    const bool json = arguments.TakeFlag("--json");
    const std::vector<std::string> files = arguments.Positionals();
    if (files.empty()) {
        throw UsageError("no mailbox file given");
    }
    if (!session.Scan(files)) {
        return kExitIncomplete;
    }
    return PrintMailboxes(session, json, std::cout);
}

const CommandRegistrar registrar({"scan", "scan [--json] FILE...", RunScan});

}  // namespace
}  // namespace tarnwick::cli
