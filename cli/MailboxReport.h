#pragma once
// Prints the loaded mailboxes the way `scan` and `snapshot load` show them.

#include <ostream>

#include "cli/CommandLine.h"

namespace tarnwick::cli {

// One line per record, "<count>\t<path>" or "-\t<path>" for one that could not be read; with
// `json` an array of {"path", "imm", "messages"} (messages null when unreadable). Returns the
// exit status: 1 when a mailbox could not be read completely.
int PrintMailboxes(Session& session, bool json, std::ostream& out);

}  // namespace tarnwick::cli
