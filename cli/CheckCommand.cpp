// tarnwick check FILE.pst...
// Structural check of PST files: one line per problem on stdout ("<path>: <problem>"), or
// "<path>: no problems found"; tabs, line breaks and backslashes in them are escaped as in
// list. Exit 1 when any file has a problem.

#include <iostream>

#include "cli/CommandLine.h"
#include "store/pst/PstChecker.h"

namespace tarnwick::cli {
namespace {

int RunCheck(Session& /*session*/, Arguments& arguments) {
    const std::vector<std::string> files = arguments.Positionals();
    if (files.empty()) {
        throw UsageError("no PST file given");
    }
    bool clean = true;
    for (const std::string& file : files) {
        const std::vector<std::string> problems = store::pst::CheckPstFile(file);
        for (const std::string& problem : problems) {
            std::cout << EscapeCell(file) << ": " << EscapeCell(problem) << "\n";
        }
        if (problems.empty()) {
            std::cout << EscapeCell(file) << ": no problems found\n";
        }
        clean = clean && problems.empty();
    }
    return clean ? kExitDone : kExitIncomplete;
}

const CommandRegistrar registrar({"check", "check FILE.pst...", RunCheck});

}  // namespace
}  // namespace tarnwick::cli
