#pragma once
// What the user chose in the save dialog: the kind of output, where it goes and its options.
// The dialog's OK handler writes the record; the save job and the writers read it after the
// dialog has closed.

#include <cstdint>
#include <filesystem>

#include "output/MessageSelection.h"

namespace tarnwick {

// The numbers are fixed: the save job branches on them.
enum class SaveKind : std::int32_t {
    SeparatePst = 1,  // one PST file per mailbox
    SinglePst = 2,    // one PST file for all chosen mailboxes
    Eml = 3,          // one .eml file per message
    Msg = 4,          // one .msg file per message
    Rtf = 5,          // one .rtf file per message
    Html = 6,         // one .html file per message
};

struct SaveOptions {
    SaveKind kind = SaveKind::Eml;
    // An existing folder; its text always ends with a separator once stored.
    std::filesystem::path destinationFolder;
    bool attachToProfile = false;      // "Attach PST file to MS Outlook" (PST kinds only)
    bool keepFolderHierarchy = false;  // "Save in folder hierarchy"
    // Check every PST written before the report (store kinds); problems make the save
    // incomplete.
    bool verifyAfterWrite = false;
    // Which messages are written; all of them unless the user narrowed it down.
    MessageSelection selection;
    // PST kinds: a file is completed and the save goes on in a new part before the file would
    // pass this many bytes; 0 writes one file whatever its size.
    std::uint64_t pstSplitBytes = 0;
    // Google Takeout mailboxes: each message goes into the folder of its first label, below
    // the mailbox's own folder (in a PST and on disk alike), and the labels "Unread" and
    // "Starred" make it unread and flagged for follow-up (GmailLabels.h). A message without a
    // label that names a folder stays in the mailbox's folder.
    bool labelsAsFolders = false;
    // Mailboxes of a Thunderbird folder tree ("Inbox", "Inbox.sbd/Work") are saved into the
    // folders of that tree (Inbox > Work) instead of their absolute paths, for every kind; its
    // index files and empty mailboxes are passed over (MailFolderTree.h).
    bool mailFolderTree = false;
};

// True for the kinds that go through the store engine (everything but EML).
inline bool NeedsStore(SaveKind kind) {
    return kind != SaveKind::Eml;
}

}  // namespace tarnwick
