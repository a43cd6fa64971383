#pragma once
// The report the window logs after a scan: what each loaded mailbox holds (MailboxSurvey),
// read in the background while the user goes on working. It reads through readers of its
// own, opened on the same files with copies of the scan's offset tables, so that it shares
// nothing with the jobs (a reader keeps its last error and is used by one thread at a time)
// and outlives nothing: a new scan may drop the loaded mailboxes while it runs.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ConverterState.h"

namespace tarnwick {

struct PreflightMailbox {
    std::filesystem::path path;
    bool isImm = false;
    MessageOffsetTable offsets;
};

// The mailboxes of `state` that were read, with copies of their tables. Call it on the
// thread that owns the state.
std::vector<PreflightMailbox> PreflightMailboxesOf(const ConverterState& state);

// Surveys each mailbox in order and hands `line` the lines to log: a heading, per mailbox its
// path and MailboxSurveyLines (one space after each label), and a closing line. Stops (without the
// closing line) as soon as `running` becomes 0. Runs on any thread; `line` is called on that
// thread.
void RunPreflightReport(const std::vector<PreflightMailbox>& mailboxes,
                        const std::atomic<int>& running,
                        const std::function<void(std::string)>& line);

}  // namespace tarnwick
