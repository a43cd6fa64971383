#pragma once
// A store session that keeps everything in memory, for tests of the jobs that use the store
// service: it records the stores opened and closed, the folders made and the items saved,
// and fails on request the way a real store can fail.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/service/StoreSession.h"

namespace tarnwick::store::service {

class FakeStoreSession final : public StoreSession {
  public:
    struct SavedItem {
        std::string folderPath;  // FolderPathText of its folder
        store::mapi::Message message;
    };
    struct Store {
        std::filesystem::path path;
        std::string displayName;
        std::vector<std::string> folderPaths;  // in creation order
        std::vector<SavedItem> items;          // in saving order
        bool closed = false;                   // completed by CloseSession
        bool abandoned = false;                // given up without completing
    };

    // Failures on request.
    std::string readiness = "fake store";
    std::string profileName;
    bool failOpen = false;  // every OpenPstStore throws StoreError
    // Called before each SaveItem with the number of items saved so far into the open store;
    // may throw StoreError or StoreFileError to fail that item.
    std::function<void(std::size_t savedSoFar)> beforeSave;
    // Called before each AddFolder with the name; may throw StoreError to refuse the folder.
    std::function<void(const std::string& name)> beforeAddFolder;

    std::vector<Store> stores;  // every store opened, in order
    int openAttempts = 0;

    std::string ReadinessText() override { return readiness; }
    std::string ReadProfileName() override { return profileName; }
    bool IsSessionOpen() override { return open_; }
    void OpenPstStore(const std::filesystem::path& path, int format,
                      const std::string& displayName) override;
    std::optional<Folder> RootFolder() override;
    std::string FolderPathText(Folder folder) override;
    Folders SubFolders(Folder folder) override { return Folders{folder}; }
    std::optional<Folder> ChildFolder(Folders folders, const std::string& name) override;
    Folder AddFolder(Folders folders, const std::string& name) override;
    std::optional<Folder> FolderByPath(const std::string& path) override;
    Items FolderItems(Folder folder) override { return Items{folder}; }
    Item NewItem(Items items) override { return Item{items, {}, false}; }
    void ImportFile(Item& item, const std::filesystem::path& emlFile) override;
    void ImportMessage(Item& item, store::mapi::Message&& message) override;
    void SetItemFlag(Item& item, ItemFlag flag, bool value) override;
    void SaveItem(Item& item) override;
    void CloseSession() override;
    void AbandonStore() override;
    std::filesystem::path StorePath() override;

    // Flags set on the items, in order: (flag, value).
    std::vector<std::pair<ItemFlag, bool>> flagsSet;

  private:
    struct FolderEntry {
        std::uint32_t parent = 0;
        std::string name;
        std::string path;
    };
    bool open_ = false;
    std::map<std::uint32_t, FolderEntry> folders_;
    std::uint32_t nextFolder_ = 1;
};

}  // namespace tarnwick::store::service
