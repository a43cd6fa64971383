#include "output/LabelFolders.h"

#include "output/GmailLabels.h"

namespace tarnwick {

using store::service::Folder;

Folder StoreLabelFolders::FolderFor(Folder mailboxFolder, unsigned storePart,
                                    const std::vector<std::string>& names) {
    if (names.empty()) {
        return mailboxFolder;
    }
    if (!(mailboxFolder == mailboxFolder_) || storePart != storePart_) {
        known_.clear();
        mailboxFolder_ = mailboxFolder;
        storePart_ = storePart;
    }
    std::vector<std::string> path;
    Folder folder = mailboxFolder;
    for (const std::string& name : names) {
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
        folder = &open_.emplace(path, std::move(*child)).first->second;
    }
    return folder;
}

}  // namespace tarnwick
