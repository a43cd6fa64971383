#pragma once
// The Open command and the scan worker: every chosen file becomes a source-file item with a
// mailbox item below it, a MailboxRecord with its reader, and log lines saying what was found.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ConverterState.h"
#include "core/HostPort.h"

namespace tarnwick {

// The text after the path's last separator; empty when the path has none.
std::string FileNameOf(const std::filesystem::path& path);

// "<file name>(<count>)", no space before the parenthesis.
std::string MailboxLabel(const std::filesystem::path& path, std::uint64_t messageCount);

// The Open command. `chooseFiles` shows the file selection dialog; on OK it appends the chosen
// paths to SelectedFiles, sets ChosenTempPath and returns true. Returns true when the caller is
// to start ScanJob (JobRunning is then 1); false when refused, cancelled or when the working
// folder cannot be used (the user has been told why).
bool OpenCommand(ConverterState& state, HostPort& host, const std::function<bool()>& chooseFiles);

// The scan worker: scans SelectedFiles in order, then empties it and ends the job.
void ScanJob(ConverterState& state, HostPort& host);

// The Open command with `files` chosen in its dialog, then the scan worker on this thread: how
// the command line, the tests and the benchmarks load mailboxes. False when the command did not
// start (a job runs, or the working folder cannot be used).
bool ScanFiles(ConverterState& state, HostPort& host, std::vector<std::filesystem::path> files);

}  // namespace tarnwick
