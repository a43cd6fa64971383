// tarnwick check FILE.pst...
// Structural check of PST files: one line per problem on stdout ("<path>: <problem>"), or
// "<path>: no problems found"; tabs, line breaks and backslashes in them are escaped as in
// list. Exit 1 when any file has a problem or cannot be read.

#include <iostream>

#include "cli/CommandLine.h"
#include "store/pst/PstChecker.h"

namespace tarnwick::cli {
namespace {

// Why `file` cannot be checked at all, in the words a terminal user expects; empty when it is a
// regular file.
std::string NotAFileReason(const std::string& file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) {
        return "no such file";
    }
    if (std::filesystem::is_directory(status)) {
        return "is a folder, not a PST file";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "not a regular file";
    }
    return {};
}

int RunCheck(Session& /*session*/, Arguments& arguments) {
    const std::vector<std::string> files = arguments.Positionals();
    if (files.empty()) {
        throw UsageError("no PST file given");
    }
    bool clean = true;
    for (const std::string& file : files) {
        if (const std::string reason = NotAFileReason(file); !reason.empty()) {
            std::cout << EscapeCell(file) << ": " << EscapeCell(reason) << "\n";
            clean = false;
            continue;
        }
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

const CommandRegistrar registrar(
    {"check", "check FILE.pst...",
     "check the structure of PST files: one line per problem, exit 1 when there is one", "",
     RunCheck});

}  // namespace
}  // namespace tarnwick::cli
