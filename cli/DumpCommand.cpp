// tarnwick dump FILE.pst [PATH]
// What a PST holds: without PATH its folder tree; with PATH every property of that folder,
// message ("Folder/Sub/#N", the Nth message) or of the store ("#store"), as tag, type and value.

#include <iostream>
#include <sstream>

#include "cli/CommandLine.h"
#include "store/StoreError.h"
#include "store/pst/PstDump.h"

namespace tarnwick::cli {
namespace {

int RunDump(Session& /*session*/, Arguments& arguments) {
    const std::vector<std::string> words = arguments.Positionals();
    if (words.empty() || words.size() > 2)
        throw UsageError(words.empty() ? "no PST file given" : "too many arguments");
    // Printed only when complete, so a damaged file gives an error and no half a dump.
    std::ostringstream text;
    try {
        store::pst::DumpPstFile(words[0], words.size() == 2 ? words[1] : "", text);
    } catch (const store::StoreError& error) {
        std::cerr << "tarnwick dump: " << words[0] << ": " << error.what() << "\n";
        return kExitIncomplete;
    }
    std::cout << text.str();
    return kExitDone;
}

const CommandRegistrar registrar(
    {"dump", "dump FILE.pst [PATH]",
     "show what a PST holds: its folder tree, or every property of one folder or message",
     "  PATH             \"Top of Personal Folders/Inbox\" (a folder), \".../Inbox/#3\" (its 3rd\n"
     "                   message) or \"#store\"; without it, the folder tree with counts\n",
     RunDump});

}  // namespace
}  // namespace tarnwick::cli
