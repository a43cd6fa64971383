#pragma once
// Thunderbird's folder trees on disk. A mail folder is a mailbox file without extension, and
// the folders below it live in a folder of the same name with ".sbd" added, beside the file;
// a ".msf" file beside a mailbox is its index and holds no mail:
//
//   Local Folders/Inbox                     the folder Inbox
//   Local Folders/Inbox.msf                 its index
//   Local Folders/Inbox.sbd/Work            Inbox > Work
//   Local Folders/Inbox.sbd/Work.sbd/2019   Inbox > Work > 2019
//
// With SaveOptions::mailFolderTree a save rebuilds that tree, in the PST and in the output
// folders of the message-file kinds, instead of the mailboxes' absolute paths.
//
// Where the tree starts: a mailbox's own root is the folder above its chain of ".sbd" folders,
// the account's folder ("Local Folders" above). The root of a save is the deepest folder that
// holds the own root of every loaded mailbox. With the folders of one account, that is the
// account's folder, so its top folders (Inbox, Sent, ...) come out on top. With several
// accounts the folders between the root and each account's folder are kept
// ("Mail > Local Folders > Inbox", "ImapMail > imap.example.com > INBOX"), so that the Inboxes
// of two accounts never share a folder. A mailbox outside any tree (no ".sbd" above it) is a
// top folder of its own folder, just like a Thunderbird mailbox.
//
// Every folder name comes from one component of a path on disk, ".sbd" taken off; names that
// could leave the folder meant for them ("", ".", "..") are never made.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "core/ConverterState.h"
#include "core/HostPort.h"
#include "output/OutputNaming.h"
#include "output/SaveOptions.h"

namespace tarnwick {

// The folder above the chain of ".sbd" folders that holds `mailbox`.
std::filesystem::path OwnTreeRoot(const std::filesystem::path& mailbox);

// The deepest folder that holds the own root of every one of `mailboxes`.
std::filesystem::path MailFolderTreeRoot(const std::vector<std::filesystem::path>& mailboxes);

// The folders from `root` down to the one of `mailbox`: "Inbox.sbd/Work.sbd/2019" below the
// root gives Inbox, Work, 2019. Never empty: a mailbox not below the root is a top folder
// named after its file.
std::vector<std::string> MailFolderChain(const std::filesystem::path& root,
                                         const std::filesystem::path& mailbox);

// The root of the tree over every mailbox loaded into `state`; empty without
// options.mailFolderTree. A save works it out once, before its first mailbox.
std::filesystem::path SavedTreeRoot(const ConverterState& state, const SaveOptions& options);

// The folders that receive the mailbox `source` of a save, from the destination (or from the
// PST's top folder) down: its tree below `treeRoot` (SavedTreeRoot) with
// options.mailFolderTree, else what PstFolderPath says.
std::vector<std::string> SavedFolderChain(const SaveOptions& options,
                                          const std::filesystem::path& treeRoot,
                                          const std::filesystem::path& source);

// The output folder of `source` on disk for the message-file kinds: the folders of
// SavedFolderChain with options.mailFolderTree (shared by the mailboxes of one tree, as the
// folders of the hierarchy are), else OpenMailboxOutputFolder(options, source).
Result<OutputFolder> OpenSavedOutputFolder(const SaveOptions& options,
                                           const std::filesystem::path& treeRoot,
                                           const std::filesystem::path& source);

// CheckedMailboxWalk for a save: with options.mailFolderTree, index files (".msf") and
// mailboxes without messages are passed over with a line in the log. Their folders still
// appear when a mailbox below them is saved.
void SavedMailboxWalk(ConverterState& state, HostPort& host, const SaveOptions& options,
                      const std::function<void(const std::filesystem::path& source)>& visit,
                      bool logSelection);

}  // namespace tarnwick
