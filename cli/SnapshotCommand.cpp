// tarnwick snapshot save SNAP FILE...   scans the files and keeps the result in SNAP
// tarnwick snapshot load [--json] SNAP  loads SNAP without scanning and prints it like `scan`
// Exit 1 when the snapshot cannot be written or read, a part of it was left out, or a mailbox
// it names cannot be read now.

#include <iostream>

#include "cli/CommandLine.h"
#include "cli/MailboxReport.h"
#include "cli/PathArguments.h"
#include "snapshot/Snapshot.h"

namespace tarnwick::cli {
namespace {

int SaveSnapshotFile(Session& session, const std::vector<std::string>& words) {
    if (words.size() < 3) {
        throw UsageError("snapshot save needs the snapshot path and at least one mailbox file");
    }
    const std::vector<std::string> files(words.begin() + 2, words.end());
    if (!session.Scan(AbsolutePaths(files))) {
        return kExitIncomplete;
    }
    int status = session.ScanStatus();
    if (!SaveSnapshot(session.State(), session.Host(), std::filesystem::path(words[1]))) {
        status = kExitIncomplete;
    }
    return status;
}

int LoadSnapshotFile(Session& session, const std::vector<std::string>& words, bool json) {
    if (words.size() != 2) {
        throw UsageError("snapshot load needs exactly one snapshot path");
    }
    const bool sound =
        LoadSnapshot(session.State(), session.Host(), std::filesystem::path(words[1]));
    const int status = PrintMailboxes(session, json, std::cout);
    return sound ? status : kExitIncomplete;
}

int RunSnapshot(Session& session, Arguments& arguments) {
    const bool json = arguments.TakeFlag("--json");
    const std::vector<std::string> words = arguments.Positionals();
    if (words.empty()) {
        throw UsageError("say save or load");
    }
    if (words[0] == "save") {
        if (json) {
            throw UsageError("--json belongs to snapshot load");
        }
        return SaveSnapshotFile(session, words);
    }
    if (words[0] == "load") {
        return LoadSnapshotFile(session, words, json);
    }
    throw UsageError("unknown snapshot action '" + words[0] + "' (save or load)");
}

const CommandRegistrar registrar({"snapshot",
                                  "snapshot save SNAP FILE... | snapshot load [--json] SNAP",
                                  RunSnapshot});

}  // namespace
}  // namespace tarnwick::cli
