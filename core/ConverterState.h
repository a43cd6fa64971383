#pragma once
// The state the main window owns: the loaded mailboxes with their readers, the mailbox a job
// works on, the strings workers hand to the window, and the job guard. One instance lives as
// long as the window; the GUI, the command line and the tests each make their own.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/MailboxFile.h"
#include "core/TreePort.h"

namespace tarnwick {

class HostPort;

struct MailboxRecord {
    std::unique_ptr<MailboxFile> mailbox;  // owned; its file closes with the record
    std::filesystem::path path;            // as it was given
    bool isImm = false;                    // the path ends with ".imm" (case-sensitive)
    bool hasAttachmentsFolder = false;     // isImm and the Attachments folder exists
};

struct ConverterState {
    std::vector<MailboxRecord> MailboxRecords;
    // Mailboxes added since the last reset; tree items carry this value, so the record of an
    // item with data d is MailboxRecords[d - 1].
    std::uint32_t MailboxCounter = 0;

    MailboxFile* CurrentMailbox = nullptr;  // never owning: points into MailboxRecords
    std::filesystem::path CurrentMailboxPath;
    bool CurrentIsImm = false;
    bool CurrentHasAttachmentsFolder = false;

    TreeItem ChosenTreeItem = kNoTreeItem;
    std::int32_t ChosenMessageIndex = 0;

    // Hand-over strings: the writer fills one, then sends the message that reads it.
    std::string CaptionText;
    std::string PendingLogLine;
    std::filesystem::path PreviewPagePath;

    // One per state, not one per process: each state stands for one converter window, and
    // two windows (or two tests) may run jobs side by side.
    std::atomic<int> JobRunning{0};
    std::vector<std::filesystem::path> SelectedFiles;
    std::filesystem::path ChosenTempPath;

    // Makes record `index` the current mailbox.
    void MakeCurrent(std::size_t index);
};

// Shows the busy message and returns true when a job runs; commands that start a job call it
// first and do nothing else when it says so.
bool RefuseWhileRunning(ConverterState& state, HostPort& host);

// Destroys every reader (closing its file) and empties MailboxRecords. The counter is the
// callers' to reset.
void ResetMailboxes(ConverterState& state);

// The Stop command: asks, then clears JobRunning and the current reader's ContinueFlag.
void StopCommand(ConverterState& state, HostPort& host);

// Logs one line through the window: PendingLogLine, then message 1207.
void SendLogLine(ConverterState& state, HostPort& host, std::string line);

// Shows a caption through the window: CaptionText, then message 1205.
void SendCaption(ConverterState& state, HostPort& host, std::string caption);

}  // namespace tarnwick
