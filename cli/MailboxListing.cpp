#include "cli/MailboxListing.h"

#include <iostream>

#include "content/ListFill.h"

namespace tarnwick::cli {

int ScanAndList(Session& session, const std::string& file) {
    if (!session.Scan({file})) {
        return kExitIncomplete;
    }
    ConverterState& state = session.State();
    if (state.MailboxRecords.empty() || !state.MailboxRecords.front().mailbox ||
        !state.MailboxRecords.front().mailbox->IsOpen()) {
        std::cerr << "tarnwick: cannot read " << file << "\n";
        return kExitIncomplete;
    }
    MailboxTree& tree = session.Host().TreeModel();
    const TreeItem mailboxItem = tree.GetChildItem(tree.GetRootItem());
    if (!TreeItemChosen(state, session.Host(), mailboxItem)) {
        return kExitIncomplete;
    }
    ListFill(state, session.Host());
    const MailboxFile& mailbox = *state.MailboxRecords.front().mailbox;
    if (!mailbox.ScanProblem().empty() || session.Host().Rows().size() < mailbox.MessageCount()) {
        return kExitIncomplete;
    }
    return kExitDone;
}

}  // namespace tarnwick::cli
