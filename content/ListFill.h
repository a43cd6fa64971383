#pragma once
// A click on a mailbox item lists that mailbox's messages: the main window's handler of
// message 1174 and the list-fill worker it starts.

#include "core/ConverterState.h"
#include "core/HostPort.h"

namespace tarnwick {

// The 1174 handler: remembers the item; refuses (busy message, false) while a job runs.
// Otherwise takes the job, clears the working folder and the header viewer, shows a blank
// preview page and the Log Viewer tab, and returns true: the caller then runs ListFill on a
// worker thread.
bool TreeItemChosen(ConverterState& state, HostPort& host, TreeItem item);

// The list-fill worker: makes the chosen mailbox current, adds one row per message with its
// To, From, Subject, Date and attachment mark, counting up in the caption, and ends with the
// completion message. A click on a source-file item, or on an item without a record, does
// nothing. Stop ends the loop before the next message. Always ends with JobRunning = 0.
// Messages are summarised on `threads` worker threads (0: ListFillThreads()) and their rows
// added in message order, so the list is the same as when each is summarised in turn.
void ListFill(ConverterState& state, HostPort& host, unsigned threads = 0);

// The list fill's worker count: the machine's cores (capped); 1 summarises on the job's own
// thread.
unsigned ListFillThreads();

}  // namespace tarnwick
