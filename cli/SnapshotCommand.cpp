// tarnwick snapshot save SNAP FILE...   scans the files and keeps the result in SNAP
// tarnwick snapshot load [--json] SNAP  loads SNAP without scanning and prints it like `scan`
// Exit 1 when the snapshot cannot be written or read, a part of it was left out, a mailbox it
// names cannot be read now, or the run was stopped. SNAP is never one of the mailboxes, never a
// file of another kind, and an earlier snapshot is replaced only with --force.

#include <iostream>

#include "cli/CommandLine.h"
#include "cli/MailboxListing.h"
#include "cli/MailboxReport.h"
#include "cli/OutputGuard.h"
#include "cli/PathArguments.h"
#include "cli/StopSignals.h"
#include "snapshot/Snapshot.h"

namespace tarnwick::cli {
namespace {

std::uint64_t MessagesIn(const ConverterState& state) {
    std::uint64_t messages = 0;
    for (const MailboxRecord& record : state.MailboxRecords) {
        messages += record.mailbox ? record.mailbox->MessageCount() : 0;
    }
    return messages;
}

int SaveSnapshotFile(Session& session, const std::vector<std::string>& words) {
    if (words.size() < 3) {
        throw UsageError("snapshot save needs the snapshot path and at least one mailbox file");
    }
    const std::filesystem::path snapshot = words[1];
    const std::vector<std::string> files = AbsolutePaths({words.begin() + 2, words.end()});
    if (auto refusal = RefuseOutput(snapshot, OutputKind::Snapshot, {files.begin(), files.end()},
                                    session.Options().force)) {
        throw UsageError(
            refusal->reason +
            (refusal->wrongFile ? " (the snapshot to write comes first, then the mailboxes)" : ""));
    }
    StopOnSignals stop(session.State());
    if (!session.Scan(files)) {
        return kExitIncomplete;
    }
    ConsoleHost& host = session.Host();
    if (StopRequested()) {
        host.Summary("Stopped during the scan; no snapshot was written.");
        return kExitIncomplete;
    }
    int status = session.ScanStatus();
    if (!SaveSnapshot(session.State(), host, snapshot)) {
        host.Summary("The snapshot " + snapshot.string() +
                     " was not saved whole; the lines above say why.");
        status = kExitIncomplete;
    } else {
        host.Summary("Snapshot written to " + snapshot.string() + ": " +
                     std::to_string(session.State().MailboxRecords.size()) + " mailbox(es), " +
                     std::to_string(MessagesIn(session.State())) + " message(s).");
    }
    return status;
}

int LoadSnapshotFile(Session& session, const std::vector<std::string>& words, bool json) {
    if (words.size() != 2) {
        throw UsageError("snapshot load needs exactly one snapshot path");
    }
    const std::optional<int> loaded = LoadSnapshotMailboxes(session, words[1]);
    if (!loaded) {
        return kExitIncomplete;
    }
    const int status = PrintMailboxes(session, json, std::cout);
    return *loaded != kExitDone ? *loaded : status;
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

const CommandRegistrar registrar(
    {"snapshot", "snapshot save SNAP FILE... | snapshot load [--json] SNAP",
     "save a scan to a snapshot file, or load one and print it like scan",
     "  save SNAP FILE...  scan the mailboxes and keep the result in SNAP (an existing\n"
     "                     snapshot is replaced only with --force)\n"
     "  load SNAP          read SNAP without scanning; list, show and convert also take\n"
     "                     --snapshot SNAP in place of mailbox files\n"
     "  --json             (load) an array of {path, imm, messages}\n",
     RunSnapshot});

}  // namespace
}  // namespace tarnwick::cli
