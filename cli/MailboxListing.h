#pragma once
// What `list`, `show` and `convert` share: where the mailboxes come from (the files named,
// scanned now, or a snapshot saved earlier, so a scan made once is not repeated), and listing
// one mailbox as a click on its mailbox item would.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace tarnwick::cli {

struct MailboxSource {
    std::optional<std::filesystem::path> snapshot;  // --snapshot SNAP
    std::vector<std::string> files;                 // absolute paths
};

// Loads a snapshot file as the Load Snapshot command does, after checking that it is one.
// kExitIncomplete when a part of it was left out or a mailbox it names cannot be read now
// (each said on stderr); nullopt when it is not a snapshot at all.
std::optional<int> LoadSnapshotMailboxes(Session& session, const std::filesystem::path& snapshot);

// Scans the files or loads the snapshot. kExitDone when every mailbox was read whole,
// kExitIncomplete when one could not be (the reason was shown); nullopt when nothing was
// loaded at all or the run was stopped.
std::optional<int> LoadMailboxes(Session& session, const MailboxSource& source);

// The record of the mailbox a listing command works on: with a snapshot the one whose file is
// `file` (or the only one when `file` is empty), else the one file scanned. Throws UsageError
// when the choice is not clear.
std::size_t ChooseMailbox(Session& session, const std::string& file);

// Runs the 1174 handler and the list fill on the mailbox item of record `record`. kExitDone
// when every message got its row, kExitIncomplete (with the reason on stderr) when the mailbox
// cannot be read, some message was skipped or the run was stopped.
int ListMailbox(Session& session, std::size_t record);

}  // namespace tarnwick::cli
