#pragma once
// Saving the checked mailboxes as EML: one output folder per mailbox, one numbered .eml file
// per message. Also the two steps every writer shares: the walk over the checked mailboxes
// and the copy of one message into an .eml file.
//
// An .eml file holds the message's bytes as they stand in the mailbox, with these changes:
// the line break in front of the message (the scanner's split point) is dropped; for MBOX
// mailboxes the "From " separator line is dropped too, since it is no header field and mail
// programs would show the whole message as body text; MBOX messages pass through
// EnsureTextContentType; a message without any CR LF pair gets CR LF line ends. No MIME
// re-encoding takes place. Each file is written under a temporary name and renamed when
// complete, and gets the message's Date as its modification time when that parses.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/Result.h"
#include "core/ConverterState.h"
#include "core/HostPort.h"
#include "output/MessageFilter.h"
#include "output/OutputNaming.h"
#include "output/SaveOptions.h"

namespace tarnwick {

// Visits every checked mailbox once, in tree order, after making it the current mailbox; the
// source path given to `visit` is the text of its source-file item. Stops early when
// JobRunning is cleared. With logSelection each visit is announced in the log.
void CheckedMailboxWalk(ConverterState& state, HostPort& host,
                        const std::function<void(const std::filesystem::path& source)>& visit,
                        bool logSelection);

// The .eml form of the bytes of one message as read from the mailbox (see the note above).
std::string EmlBytesOf(std::string raw, bool isImm);

// Copies message i (0-based) of the current mailbox into the file `target`. The value is the
// bytes written (the store writers look at them further); the error says why nothing was.
Result<std::string> WriteMessageToEml(ConverterState& state, std::uint64_t i,
                                      const std::filesystem::path& target);
// The same into the file `name` inside an open folder.
Result<std::string> WriteMessageToEml(ConverterState& state, std::uint64_t i,
                                      const FolderHandle& folder, const std::string& name);

// What a save did, for the report and the exit status of the command line.
struct EmlSaveSummary {
    std::uint64_t messagesSaved = 0;
    std::uint64_t messagesNotSaved = 0;   // unreadable or unwritable; each logged with a reason
    std::uint64_t mailboxesNotSaved = 0;  // their output folder could not be made
    std::uint64_t messagesLeftOut = 0;    // not chosen by SaveOptions::selection (no fault)
    bool stopped = false;                 // Stop ended the save early
    bool Complete() const { return messagesNotSaved == 0 && mailboxesNotSaved == 0 && !stopped; }
};

// Writes every message of the current mailbox into `folder` (ending with a separator) as
// 1.eml, 2.eml, ...; the progress bar runs from 0 to the message count. With an active
// `filter`, the messages it does not keep are left out; the others keep the number of their
// place in the mailbox, so N.eml is always message N. The files are made on `threads` workers
// (0: EmlExportThreads()) and appear, each whole, in message order, with the same bytes, log
// lines and progress as when one thread writes them. With `labelsAsFolders` each file goes
// into the folder of the message's labels inside `folder` (LabelFolders.h).
void ExportEmlMailbox(ConverterState& state, HostPort& host, const std::filesystem::path& folder,
                      EmlSaveSummary& summary, MessageFilter* filter = nullptr,
                      unsigned threads = 0, bool labelsAsFolders = false);
// The same into an output folder made for the mailbox; each file is written relative to the
// open folder. When the folder was there before, the log says which files were replaced and
// which numbered files of an earlier run are left.
void ExportEmlMailbox(ConverterState& state, HostPort& host, const OutputFolder& folder,
                      EmlSaveSummary& summary, MessageFilter* filter = nullptr,
                      unsigned threads = 0, bool labelsAsFolders = false);

// The EML export's worker count: the machine's cores (capped).
unsigned EmlExportThreads();

// The job body for SaveKind::Eml: every checked mailbox into its output folder under the
// destination of `options`.
EmlSaveSummary SaveAsEml(ConverterState& state, HostPort& host, const SaveOptions& options);

}  // namespace tarnwick
