#pragma once
// The folders a save with labelsAsFolders puts messages into (GmailLabels.h), made the first
// time a message needs them and reused afterwards: in a PST below the folder of the mailbox,
// on disk inside the mailbox's output folder.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/FolderHandle.h"
#include "base/Result.h"
#include "store/service/StoreSession.h"

namespace tarnwick {

// Label folders in the open store of a session.
class StoreLabelFolders {
  public:
    explicit StoreLabelFolders(store::service::StoreSession& session) : session_(session) {}

    // The folder `names` (outermost first) below `mailboxFolder`, which itself for no names.
    // The folders found are remembered for the store open now; `storePart` tells stores apart
    // (a split save opens a new one with the same folder ids). StoreError when one cannot be
    // made.
    store::service::Folder FolderFor(store::service::Folder mailboxFolder, unsigned storePart,
                                     const std::vector<std::string>& names);

  private:
    store::service::StoreSession& session_;
    store::service::Folder mailboxFolder_;
    unsigned storePart_ = 0;
    std::map<std::vector<std::string>, store::service::Folder> known_;
};

// Label folders inside an open output folder. Names are made safe for a file system
// (LabelFolderNameOnDisk) and every folder is made and entered through FolderHandle, so no
// label reaches outside the output folder or through a link. Safe to use from several
// threads.
class DiskLabelFolders {
  public:
    explicit DiskLabelFolders(const FolderHandle& outputFolder) : root_(outputFolder) {}

    // The open folder `names` (outermost first) inside the output folder, which itself for no
    // names; the error says which folder could not be made.
    Result<const FolderHandle*> FolderFor(const std::vector<std::string>& names);

  private:
    const FolderHandle& root_;
    std::mutex mutex_;
    std::map<std::vector<std::string>, FolderHandle> open_;  // by their names on disk
};

// How the saved messages of one mailbox spread over its label folders, for the log line at the
// end of the mailbox.
class LabelTally {
  public:
    // A message was saved into the label folder `folder` (any text that tells the folders
    // apart), or into the mailbox's own folder when it is empty.
    void Saved(const std::string& folder);

    // "Labels as folders: 315 of the 400 messages saved from Takeout.mbox went into 10 label
    // folders; 85 without a folder label are in the mailbox's own folder."
    std::string LogLine(const std::string& mailbox) const;

  private:
    std::map<std::string, std::uint64_t> byFolder_;
    std::uint64_t inMailboxFolder_ = 0;
};

}  // namespace tarnwick
