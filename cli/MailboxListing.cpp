/*
 * Turns a snapshot or a list of files into mailbox records in the session state, picks one record
 * by position and fills the message list from it. LoadMailboxes comes first, ChooseMailbox then
 * returns an index into MailboxRecords, and ListMailbox uses that index for both the record and
 * its tree item. Problems are told to the console host and come back as an exit status or nullopt,
 * while an unclear choice is thrown as UsageError.
 */
#include "cli/MailboxListing.h"

#include "cli/OutputGuard.h"
#include "cli/StopSignals.h"
#include "content/ListFill.h"
#include "snapshot/Snapshot.h"

namespace tarnwick::cli {
namespace {

// Steps `record` siblings on from the root item, so record 2 takes two steps, and returns the
// child of the item reached. This needs the top-level items to stand in the order of
// MailboxRecords. Running out of siblings gives kNoTreeItem.
TreeItem MailboxItemOf(TreePort& tree, std::size_t record) {
    TreeItem source = tree.GetRootItem();
    for (std::size_t k = 0; k < record && source != kNoTreeItem; ++k) {
        source = tree.GetNextSiblingItem(source);
    }
    return source == kNoTreeItem ? kNoTreeItem : tree.GetChildItem(source);
}

}  // namespace

std::optional<int> LoadSnapshotMailboxes(Session& session, const std::filesystem::path& snapshot) {
    ConsoleHost& host = session.Host();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(snapshot, error);
    if (!std::filesystem::exists(status)) {
        host.Problem("the snapshot " + snapshot.string() + " does not exist");
        return std::nullopt;
    }
    if (std::filesystem::is_directory(status)) {
        host.Problem(snapshot.string() + " is a folder, not a snapshot file");
        return std::nullopt;
    }
    // Only a regular file is tested, because the test reads it whole; a pipe, for one, goes
    // straight to LoadSnapshot.
    if (std::filesystem::is_regular_file(status) && !LooksLike(snapshot, OutputKind::Snapshot)) {
        host.Problem(snapshot.string() + " is not a snapshot file (snapshot save writes one)");
        return std::nullopt;
    }
    // A failed load gives kExitIncomplete and not nullopt; LoadMailboxes then looks at the records
    // to see whether there is anything to work on.
    if (!LoadSnapshot(session.State(), host, snapshot)) {
        return kExitIncomplete;
    }
    for (const MailboxRecord& record : session.State().MailboxRecords) {
        if (!record.mailbox || !record.mailbox->IsOpen()) {
            host.Problem("the snapshot names " + record.path.string() +
                         ", which cannot be opened now (" +
                         (record.mailbox ? record.mailbox->OpenError() : std::string("gone")) +
                         "); its mailbox is left out");
        }
    }
    return session.ScanStatus();
}

std::optional<int> LoadMailboxes(Session& session, const MailboxSource& source) {
    if (source.snapshot) {
        const std::optional<int> status = LoadSnapshotMailboxes(session, *source.snapshot);
        // Without records there is nothing to list, whatever the status says; with some, a
        // kExitIncomplete is passed on and the command continues.
        if (session.State().MailboxRecords.empty()) {
            return std::nullopt;
        }
        return status;
    }
    if (!session.Scan(source.files)) {
        return std::nullopt;
    }
    if (StopRequested()) {
        session.Host().Summary("Stopped during the scan; nothing more was done.");
        return std::nullopt;
    }
    return session.ScanStatus();
}

std::size_t ChooseMailbox(Session& session, const std::string& file) {
    const std::vector<MailboxRecord>& records = session.State().MailboxRecords;
    if (file.empty()) {
        if (records.size() != 1) {
            std::string names;
            for (const MailboxRecord& record : records) {
                names += "\n  " + record.path.string();
            }
            throw UsageError("the snapshot holds " + std::to_string(records.size()) +
                             " mailboxes; name the one to use:" + names);
        }
        return 0;
    }
    for (std::size_t k = 0; k < records.size(); ++k) {
        // The paths are compared first because SameFile needs both files to exist; equal paths
        // still match when the mailbox file is gone.
        if (records[k].path == file || SameFile(records[k].path, file)) {
            return k;
        }
    }
    throw UsageError("the snapshot holds no mailbox " + file);
}

int ListMailbox(Session& session, std::size_t record) {
    ConverterState& state = session.State();
    ConsoleHost& host = session.Host();
    const MailboxRecord& chosen = state.MailboxRecords.at(record);
    if (!chosen.mailbox || !chosen.mailbox->IsOpen()) {
        return kExitIncomplete;  // the scan or the snapshot load has said why
    }
    const TreeItem mailboxItem = MailboxItemOf(host.TreeModel(), record);
    if (mailboxItem == kNoTreeItem || !TreeItemChosen(state, host, mailboxItem)) {
        return kExitIncomplete;
    }
    ListFill(state, host);
    const MailboxFile& mailbox = *chosen.mailbox;
    // Tested before the row count, so that a stopped run gets its summary line and does not end as
    // a plain shortfall of rows.
    if (StopRequested()) {
        host.Summary("Stopped: " + std::to_string(host.RowCount()) + " of " +
                     std::to_string(mailbox.MessageCount()) + " messages were listed.");
        return kExitIncomplete;
    }
    if (!mailbox.ScanProblem().empty() || host.RowCount() < mailbox.MessageCount()) {
        return kExitIncomplete;
    }
    return kExitDone;
}

}  // namespace tarnwick::cli
