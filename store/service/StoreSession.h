#pragma once
// The store service: what the writers of the save job ask of a mail store. A session opens
// one PST store at a time; folders are found or made below the store's top folder, and each
// message becomes an item that is filled (from an RFC 822 file, or from a message imported
// elsewhere) and saved into its folder.
//
// Every operation either does what it says or throws StoreError with a sentence for the user;
// nothing fails silently. Operations that touch the disk are tried once more when the first
// attempt fails with an I/O error (see RetryOnce), since a second try can get past a passing
// fault; errors that a second try cannot mend (a full disk, a missing folder) are not retried
// by their nature: the second attempt fails the same way and its text is reported.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/StoreError.h"
#include "store/mapi/Message.h"

namespace tarnwick::store::service {

// The store's file itself can no longer be written (disk full, I/O error, file too large):
// nothing more can be saved into this store, and it is not kept.
struct StoreFileError : StoreError {
    using StoreError::StoreError;
};

// Store formats OpenPstStore accepts: 1 is the Unicode PST this engine writes.
inline constexpr int kUnicodePstFormat = 1;
inline constexpr const char* kPersonalFoldersName = "Personal Folders";

// A folder of the open store. Folders, Items: the folder seen as the collection of its
// subfolders or of its messages.
struct Folder {
    std::uint32_t id = 0;
    bool operator==(const Folder&) const = default;
};
struct Folders {
    Folder parent;
};
struct Items {
    Folder folder;
};

// The item flags the writers set before saving an imported message.
enum class ItemFlag {
    Sent,        // a delivered message, not a draft: the "unsent" message flag is cleared
    Unmodified,  // not changed since delivery: the "unmodified" message flag is set
    Read,        // the "read" message flag (an imported message keeps the state it came with)
    FollowUp,    // flagged for follow-up (cleared: no follow-up flag)
};

// A new message of a folder, filled before it is saved. Owned by the caller; an item that is
// never saved leaves nothing in the store.
struct Item {
    Items target;
    store::mapi::Message message;
    bool filled = false;
};

class StoreSession {
  public:
    virtual ~StoreSession() = default;

    // Empty when the session cannot be used.
    virtual std::string ReadinessText() = 0;
    // The mail profile the session runs in; empty when there is none.
    virtual std::string ReadProfileName() = 0;
    // True while a store is open.
    virtual bool IsSessionOpen() = 0;

    // Creates a new store at `path` and makes it the session's store (a store still open is
    // completed first). The file keeps a temporary name until CloseSession completes it; an
    // earlier file at `path` stays as it is until then.
    virtual void OpenPstStore(const std::filesystem::path& path, int format,
                              const std::string& displayName) = 0;
    // The top folder of the open store ("Top of Personal Folders"), none without a store.
    virtual std::optional<Folder> RootFolder() = 0;
    // The folder's path from the store's name down, backslash-separated
    // ("\\Personal Folders\Top of Personal Folders\Inbox.mbox").
    virtual std::string FolderPathText(Folder folder) = 0;
    virtual Folders SubFolders(Folder folder) = 0;
    virtual std::optional<Folder> ChildFolder(Folders folders, const std::string& name) = 0;
    virtual Folder AddFolder(Folders folders, const std::string& name) = 0;
    // The folder whose FolderPathText is `path`; none when there is no such folder.
    virtual std::optional<Folder> FolderByPath(const std::string& path) = 0;

    virtual Items FolderItems(Folder folder) = 0;
    virtual Item NewItem(Items items) = 0;
    // Fills the item from an RFC 822 (.eml) file.
    virtual void ImportFile(Item& item, const std::filesystem::path& emlFile) = 0;
    // Fills the item from a message already imported (on another thread, say).
    virtual void ImportMessage(Item& item, store::mapi::Message&& message) = 0;
    virtual void SetItemFlag(Item& item, ItemFlag flag, bool value) = 0;
    // Writes the item into its folder. StoreFileError when the store's file failed (the store
    // is lost); plain StoreError when only this message could not be stored.
    virtual void SaveItem(Item& item) = 0;

    // Completes the open store and gives it its final name. When the store cannot be
    // completed, nothing is left under that name (the earlier file there, if any, stays) and
    // StoreError says why. The session is closed afterwards either way.
    virtual void CloseSession() = 0;
    // Closes the open store without completing it: its temporary file is removed.
    virtual void AbandonStore() = 0;
    // The path of the store that is open, or empty.
    virtual std::filesystem::path StorePath() = 0;
    // The bytes of the open store's file so far; completing it adds its folder tables and
    // indexes on top. 0 when no store is open or the engine cannot tell.
    virtual std::uint64_t StoreBytesSoFar() { return 0; }
    // The size of the open store's file when it is completed after its contents reached
    // `bytes`: a file may grow in steps larger than a byte.
    virtual std::uint64_t CompletedFileSize(std::uint64_t bytes) { return bytes; }
};

// A session over the native PST engine. `workFolder` is where it may keep temporary files.
// Throws StoreError when the session cannot be made.
std::unique_ptr<StoreSession> CreateStoreSession(const std::filesystem::path& workFolder);

}  // namespace tarnwick::store::service
