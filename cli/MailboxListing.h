#pragma once
// What `list` and `show` share: scan one mailbox file and list it as a click on its mailbox
// item would.

#include <string>

#include "cli/CommandLine.h"

namespace tarnwick::cli {

// Scans `file`, then runs the 1174 handler and the list fill on its mailbox item. Returns
// kExitDone when every message got its row, kExitIncomplete (with the reason on stderr) when
// the file cannot be read or some message was skipped.
int ScanAndList(Session& session, const std::string& file);

}  // namespace tarnwick::cli
