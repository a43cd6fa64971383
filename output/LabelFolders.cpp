/*
 * Turns a list of label names into a nested folder, in a PST or on disk, and counts where messages
 * went. Both FolderFor methods walk the names from the outside in and look up each path prefix in
 * a map first, so a folder is opened or created only when the map lacks it. The tally shares no
 * state with them.
 */
#include "output/LabelFolders.h"

#include "output/GmailLabels.h"

namespace tarnwick {

using store::service::Folder;

Folder StoreLabelFolders::FolderFor(Folder mailboxFolder, unsigned storePart,
                                    const std::vector<std::string>& names) {
    if (names.empty()) {
        return mailboxFolder;
    }
    // Remembered folders hold only for one mailbox folder in one store part, so a change of either
    // empties the map before any lookup.
    if (!(mailboxFolder == mailboxFolder_) || storePart != storePart_) {
        known_.clear();
        mailboxFolder_ = mailboxFolder;
        storePart_ = storePart;
    }
    std::vector<std::string> path;
    Folder folder = mailboxFolder;
    for (const std::string& name : names) {
        // The key is the whole path so far, in cleaned names: Work/2019 and Home/2019 stay apart,
        // while labels that clean to the same name share a folder.
        path.push_back(LabelFolderNameInStore(name));
        if (const auto found = known_.find(path); found != known_.end()) {
            folder = found->second;
            continue;
        }
        const store::service::Folders below = session_.SubFolders(folder);
        const std::optional<Folder> child = session_.ChildFolder(below, path.back());
        folder = child ? *child : session_.AddFolder(below, path.back());
        known_.emplace(path, folder);
    }
    return folder;
}

Result<const FolderHandle*> DiskLabelFolders::FolderFor(const std::vector<std::string>& names) {
    if (names.empty()) {
        return &root_;
    }
    // Held for the whole walk, so two threads cannot both miss the same path and create it twice.
    std::lock_guard lock(mutex_);
    std::vector<std::string> path;
    const FolderHandle* folder = &root_;
    for (const std::string& name : names) {
        path.push_back(LabelFolderNameOnDisk(name));
        if (const auto found = open_.find(path); found != open_.end()) {
            folder = &found->second;
            continue;
        }
        Result<FolderHandle> child = folder->OpenOrCreateChild(path.back());
        if (!child) {
            return Error{child.error()};
        }
        // Map nodes do not move on later insertions, so pointers handed out earlier stay valid as
        // long as this object lives.
        folder = &open_.emplace(path, std::move(*child)).first->second;
    }
    return folder;
}

void LabelTally::Saved(const std::string& folder) {
    if (folder.empty()) {
        ++inMailboxFolder_;
    } else {
        ++byFolder_[folder];
    }
}

std::string LabelTally::LogLine(const std::string& mailbox) const {
    std::uint64_t labelled = 0;
    for (const auto& [folder, count] : byFolder_) {
        labelled += count;
    }
    const std::uint64_t total = labelled + inMailboxFolder_;
    return "Labels as folders: " + std::to_string(labelled) + " of the " + std::to_string(total) +
           (total == 1 ? " message" : " messages") + " saved from " + mailbox + " went into " +
           std::to_string(byFolder_.size()) +
           (byFolder_.size() == 1 ? " label folder; " : " label folders; ") +
           std::to_string(inMailboxFolder_) +
           (inMailboxFolder_ == 1 ? " without a folder label is" : " without a folder label are") +
           " in the mailbox's own folder.";
}

}  // namespace tarnwick
