#pragma once
// Saving the checked mailboxes as one .msg, .rtf or .html file per message, through the store
// engine: each message's .eml form is imported into a mapi::Message in memory (IMM messages
// with attachment references are first rebuilt with ComposeImmMessage), then written out.
//
// Output of a mailbox with source file N in its output folder F: F + k + ".msg" / ".rtf" /
// ".html" for message k (1-based); for RTF and HTML the attachments of every message go into
// F + N + "_Attachment/", created only when a message has attachments. Attachment names are
// made safe (AttachmentNames.h) and a name already used in that folder gets a number, so no
// attachment overwrites another; the HTML links point to the name actually used. An embedded
// message is saved as a .msg file. Every file is written through AtomicFile and gets the
// message's sent time as its modification time. A message that cannot be converted is logged
// with its number and the reason, and the job goes on. Messages the save's filter does not
// keep are left out; the others keep the number of their place in the mailbox.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/ConverterState.h"
#include "core/HostPort.h"
#include "output/MessageFilter.h"
#include "output/SaveOptions.h"

namespace tarnwick {

struct MessageFileSaveSummary {
    std::uint64_t messagesSaved = 0;
    std::uint64_t messagesNotSaved = 0;  // each logged with its number and the reason
    std::uint64_t attachmentsSaved = 0;
    std::uint64_t attachmentsNotSaved = 0;  // each logged; the message file is still written
    std::uint64_t mailboxesNotSaved = 0;    // their output folder could not be made
    std::uint64_t messagesLeftOut = 0;      // not kept by the filter (no fault)
    bool stopped = false;
    bool Complete() const {
        return messagesNotSaved == 0 && attachmentsNotSaved == 0 && mailboxesNotSaved == 0 &&
               !stopped;
    }
};

// ".msg", ".rtf" or ".html" for the three kinds; empty for the others.
std::string MessageFileExtension(SaveKind kind);

// Converts every message of the current mailbox into `folder` (ending with a separator);
// `source` is the mailbox's path as the tree shows it. Progress runs from 0 to the count. With
// `labelsAsFolders` each message (and the attachment folder beside it) goes into the folder of
// its labels inside `folder` (LabelFolders.h), and a .msg file takes the read state and the
// follow-up flag of the labels "Unread" and "Starred". With a `filter`, only the messages it
// keeps are written.
void ExportStoreMailbox(ConverterState& state, HostPort& host, const std::filesystem::path& folder,
                        const std::filesystem::path& source, SaveKind kind,
                        MessageFileSaveSummary& summary, bool labelsAsFolders = false,
                        MessageFilter* filter = nullptr);

// The job body for SaveKind::Msg, Rtf and Html: every checked mailbox into its output folder.
// StoreWorker (SaveJob.h) runs it with the job flag, the progress bar and the report, and logs
// what the `filter` (one for the whole save) left out.
MessageFileSaveSummary SaveAsMessageFiles(ConverterState& state, HostPort& host,
                                          const SaveOptions& options,
                                          MessageFilter* filter = nullptr);

}  // namespace tarnwick
