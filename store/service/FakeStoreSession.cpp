/*
 * Stands in for a store session without writing a PST: it records in memory what was opened,
 * created, flagged and saved. Each open adds an entry to stores, and later calls work on the last
 * one, which stays readable after it is closed or abandoned. Failures can be provoked with
 * failOpen and with the hooks that run before a folder is added or an item is saved.
 */
#include "store/service/FakeStoreSession.h"

#include "store/import/EmlImport.h"

namespace tarnwick::store::service {

void FakeStoreSession::OpenPstStore(const std::filesystem::path& path, int format,
                                    const std::string& displayName) {
    // Counts every attempt, including those that fail below.
    ++openAttempts;
    if (failOpen)
        throw StoreError("cannot create " + path.string() + ": Permission denied");
    if (format != kUnicodePstFormat)
        throw StoreError("store format " + std::to_string(format) + " is not supported");
    if (open_)
        CloseSession();
    stores.push_back(Store{path, displayName, {}, {}, false, false});
    folders_.clear();
    // Folder ids keep counting across stores, so an id from an earlier store is not found in the
    // new one.
    folders_[nextFolder_] = FolderEntry{0, "", "\\\\" + displayName};
    ++nextFolder_;
    open_ = true;
}

std::optional<Folder> FakeStoreSession::RootFolder() {
    if (!open_)
        return std::nullopt;
    // Ids only grow and the top folder is entered first, so the smallest key of the map is the
    // root.
    return Folder{folders_.begin()->first};
}

std::string FakeStoreSession::FolderPathText(Folder folder) {
    const auto found = folders_.find(folder.id);
    if (found == folders_.end())
        throw StoreError("no such folder");
    return found->second.path;
}

std::optional<Folder> FakeStoreSession::ChildFolder(Folders folders, const std::string& name) {
    for (const auto& [id, entry] : folders_) {
        if (entry.parent == folders.parent.id && entry.name == name)
            return Folder{id};
    }
    return std::nullopt;
}

Folder FakeStoreSession::AddFolder(Folders folders, const std::string& name) {
    if (beforeAddFolder)
        beforeAddFolder(name);
    // The path lookup throws for an unknown parent before anything is recorded.
    const std::string path = FolderPathText(folders.parent) + "\\" + name;
    folders_[nextFolder_] = FolderEntry{folders.parent.id, name, path};
    stores.back().folderPaths.push_back(path);
    return Folder{nextFolder_++};
}

std::optional<Folder> FakeStoreSession::FolderByPath(const std::string& path) {
    for (const auto& [id, entry] : folders_) {
        if (entry.path == path)
            return Folder{id};
    }
    return std::nullopt;
}

void FakeStoreSession::ImportFile(Item& item, const std::filesystem::path& emlFile) {
    item.message = store::ImportFile(emlFile);
    item.filled = true;
}

void FakeStoreSession::ImportMessage(Item& item, store::mapi::Message&& message) {
    item.message = std::move(message);
    item.filled = true;
}

void FakeStoreSession::SetItemFlag(Item&, ItemFlag flag, bool value) {
    // Only the call is recorded; the message itself stays unchanged.
    flagsSet.emplace_back(flag, value);
}

void FakeStoreSession::SaveItem(Item& item) {
    if (!open_)
        throw StoreError("no store is open");
    if (beforeSave) {
        try {
            // The hook gets the number of items already saved in this store, so 0 means the first
            // save. A StoreFileError from it abandons the store, as a broken file would; any other
            // exception leaves it open.
            beforeSave(stores.back().items.size());
        } catch (const StoreFileError&) {
            AbandonStore();
            throw;
        }
    }
    // The folder is looked up before the message is moved, because a braced list is evaluated from
    // left to right. An unknown folder therefore throws with the item still intact.
    stores.back().items.push_back(
        SavedItem{FolderPathText(item.target.folder), std::move(item.message)});
}

void FakeStoreSession::CloseSession() {
    if (!open_)
        return;
    stores.back().closed = true;
    open_ = false;
}

// Marks the record instead of removing it, so what was saved before the failure can still be
// inspected. A store already closed is not marked.
void FakeStoreSession::AbandonStore() {
    if (!open_)
        return;
    stores.back().abandoned = true;
    open_ = false;
}

std::filesystem::path FakeStoreSession::StorePath() {
    return open_ ? stores.back().path : std::filesystem::path();
}

}  // namespace tarnwick::store::service
