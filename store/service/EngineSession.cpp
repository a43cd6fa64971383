// The store service over the native engine: one PstWriter at a time, writing into a FileSink
// that keeps a temporary name until the store is complete.

#include <algorithm>
#include <map>

#include "store/import/EmlImport.h"
#include "store/mapi/MessageFlags.h"
#include "store/mapi/PropTags.h"
#include "store/pst/Format.h"
#include "store/pst/PstWriter.h"
#include "store/service/RetryOnce.h"
#include "store/service/StoreSession.h"

namespace tarnwick::store::service {
namespace {

namespace fs = std::filesystem;

// [MS-OXCMSG] 2.2.1.6: the message has not been changed since it was delivered.
constexpr std::int32_t kMessageFlagUnmodified = 0x02;

// Passes writes through and remembers whether one failed, so that a failed message can be
// told apart from a failed file.
class WatchedSink final : public pst::Sink {
  public:
    // Keeps only a reference, so the inner sink must outlive this one.
    explicit WatchedSink(pst::Sink& inner) : inner_(inner) {}
    void WriteAt(std::uint64_t offset, std::string_view bytes) override {
        Watch([&] { inner_.WriteAt(offset, bytes); });
    }
    void Resize(std::uint64_t size) override {
        Watch([&] { inner_.Resize(size); });
    }
    void Commit() override {
        Watch([&] { inner_.Commit(); });
    }
    bool Failed() const { return failed_; }

  private:
    template <typename F>
    void Watch(F&& write) {
        // Notes a failure of any type and passes the same exception on, so callers see what the
        // inner sink threw. The mark is never cleared: after one failed write the file counts as
        // broken.
        try {
            write();
        } catch (...) {
            failed_ = true;
            throw;
        }
    }
    pst::Sink& inner_;
    bool failed_ = false;
};

// Folder names compare as Outlook compares them: without regard to ASCII case.
bool SameName(const std::string& a, const std::string& b) {
    // The size check comes first because std::equal reads as many characters from b as a has. The
    // casts matter since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Holds at most one open store, and writer_ being set is what "open" means. Folders are mirrored
// in folders_, which answers every lookup and rejects ids that do not belong to the open store. A
// call that fails on a single message leaves the store open; a failure of the file itself abandons
// it and is reported as StoreFileError.
class EngineSession final : public StoreSession {
  public:
    std::string ReadinessText() override { return "Tarnwick PST engine"; }
    std::string ReadProfileName() override { return {}; }
    bool IsSessionOpen() override { return writer_ != nullptr; }

    void OpenPstStore(const fs::path& path, int format, const std::string& displayName) override {
        // Checked before anything changes, so an unsupported format leaves a store that is already
        // open untouched.
        if (format != kUnicodePstFormat)
            throw StoreError("store format " + std::to_string(format) + " is not supported");
        CloseSession();  // a store still open is completed, not lost
        RetryOnce([&] { file_ = std::make_unique<pst::FileSink>(path); });
        // Built from the file upwards: the watching sink refers to the file sink, and the writer
        // writes through the watching sink. Teardown has to run the other way.
        watched_ = std::make_unique<WatchedSink>(*file_);
        pst::PstOptions options;
        options.displayName = displayName;
        writer_ = std::make_unique<pst::PstWriter>(*watched_, options);
        path_ = path;
        folders_.clear();
        const Folder top{writer_->TopOfPersonalFolders()};
        // The top folder has an empty name and starts the path texts: display name "Mail" gives
        // \\Mail, and a folder Inbox below it \\Mail\Inbox.
        folders_[top.id] = FolderEntry{0, "", "\\\\" + displayName};
    }

    std::optional<Folder> RootFolder() override {
        if (!writer_)
            return std::nullopt;
        return Folder{writer_->TopOfPersonalFolders()};
    }

    std::string FolderPathText(Folder folder) override { return Entry(folder).pathText; }
    Folders SubFolders(Folder folder) override { return Folders{Known(folder)}; }

    std::optional<Folder> ChildFolder(Folders folders, const std::string& name) override {
        for (const auto& [id, entry] : folders_) {
            // The scan matches direct children only. Names are compared without case, so "inbox"
            // finds "Inbox", and AddFolder refuses it as a duplicate.
            if (entry.parent == folders.parent.id && SameName(entry.name, name))
                return Folder{id};
        }
        return std::nullopt;
    }

    Folder AddFolder(Folders folders, const std::string& name) override {
        // This reference stays valid while the new entry is inserted below, because std::map does
        // not move its elements.
        const FolderEntry& parent = Entry(folders.parent);
        if (ChildFolder(folders, name))
            throw StoreError("a folder named " + name + " exists already");
        // The writer creates the folder first; if it throws, folders_ gains no entry for a folder
        // that does not exist.
        const Folder made{Writer().CreateFolder(folders.parent.id, name)};
        folders_[made.id] = FolderEntry{folders.parent.id, name, parent.pathText + "\\" + name};
        return made;
    }

    std::optional<Folder> FolderByPath(const std::string& path) override {
        for (const auto& [id, entry] : folders_) {
            // Paths must match exactly, including case, unlike the names in ChildFolder.
            if (entry.pathText == path)
                return Folder{id};
        }
        return std::nullopt;
    }

    Items FolderItems(Folder folder) override { return Items{Known(folder)}; }
    // The item starts out unfilled, and SaveItem refuses it until one of the import calls has
    // given it a message.
    Item NewItem(Items items) override { return Item{Items{Known(items.folder)}, {}, false}; }

    void ImportFile(Item& item, const fs::path& emlFile) override {
        item.message = RetryOnce([&] { return store::ImportFile(emlFile); });
        item.filled = true;
    }

    void ImportMessage(Item& item, store::mapi::Message&& message) override {
        item.message = std::move(message);
        item.filled = true;
    }

    void SetItemFlag(Item& item, ItemFlag flag, bool value) override {
        if (flag == ItemFlag::Read) {
            mapi::SetMessageRead(item.message, value);
            return;
        }
        if (flag == ItemFlag::FollowUp) {
            if (value) {
                mapi::FlagForFollowUp(item.message);
            } else {
                // Clearing the flag removes the properties instead of writing a zero value.
                item.message.props.Remove(mapi::PidTagFlagStatus);
                item.message.props.Remove(mapi::PidTagFollowupIcon);
            }
            return;
        }
        // Read, change one bit, write back: the other flags of the message survive. Setting
        // Unmodified on 0x01 gives 0x03, and clearing it gives 0x01 again.
        std::int32_t flags =
            static_cast<std::int32_t>(item.message.props.Integer(mapi::PidTagMessageFlags));
        const std::int32_t bit = flag == ItemFlag::Sent ? mapi::mfUnsent : kMessageFlagUnmodified;
        // "Sent" is the absence of the unsent flag.
        const bool setBit = flag == ItemFlag::Sent ? !value : value;
        flags = setBit ? (flags | bit) : (flags & ~bit);
        item.message.props.SetInt32(mapi::PidTagMessageFlags, flags);
    }

    void SaveItem(Item& item) override {
        if (!item.filled)
            throw StoreError("an empty item cannot be saved");
        pst::PstWriter& writer = Writer();
        // Called only for its check: it throws for a folder that is not in the open store, before
        // the writer has touched the file.
        Entry(item.target.folder);
        try {
            writer.AddMessage(item.target.folder.id, item.message);
        } catch (const StoreError& error) {
            // The writer reports a bad message and a failed file with the same exception type; the
            // watching sink tells them apart. It must be asked before AbandonStore destroys it. If
            // no write failed, the error concerns this message alone, and the caller can go on
            // with the next.
            if (watched_->Failed()) {
                AbandonStore();
                throw StoreFileError(error.what());
            }
            throw;
        }
    }

    void CloseSession() override {
        // Closing twice, or with nothing open, does nothing, which lets OpenPstStore call this
        // unconditionally.
        if (!writer_)
            return;
        try {
            // Here any StoreError counts as a file failure, without asking the sink: a store that
            // cannot be finished is of no use, so it is dropped along with its temporary file.
            writer_->Finish();
        } catch (const StoreError& error) {
            AbandonStore();
            throw StoreFileError(error.what());
        }
        // Same order as in AbandonStore: the writer goes before the sinks it refers to.
        writer_.reset();
        watched_.reset();
        file_.reset();
        path_.clear();
        folders_.clear();
    }

    void AbandonStore() override {
        // The writer goes before the sinks it writes to; the file sink removes its temporary
        // file when it goes without a commit.
        writer_.reset();
        watched_.reset();
        file_.reset();
        path_.clear();
        folders_.clear();
    }

    fs::path StorePath() override { return path_; }
    std::uint64_t StoreBytesSoFar() override { return writer_ ? writer_->BytesWritten() : 0; }
    // The file ends with the last allocation map interval it uses ([MS-PST] 2.2.2.7.2).
    std::uint64_t CompletedFileSize(std::uint64_t bytes) override {
        // Rounds up to whole intervals after the first map, with at least one. A size of
        // kFirstAMap + kAMapInterval needs one interval, and one byte more needs two. Sizes below
        // kFirstAMap count as 0 here, since the unsigned subtraction would wrap around.
        const std::uint64_t mapped = bytes > pst::kFirstAMap ? bytes - pst::kFirstAMap : 0;
        const std::uint64_t intervals =
            std::max<std::uint64_t>(1, (mapped + pst::kAMapInterval - 1) / pst::kAMapInterval);
        return pst::kFirstAMap + intervals * pst::kAMapInterval;
    }

  private:
    struct FolderEntry {
        std::uint32_t parent = 0;
        std::string name;
        std::string pathText;
    };

    pst::PstWriter& Writer() {
        if (!writer_)
            throw StoreError("no store is open");
        return *writer_;
    }
    // Throws for an unknown id, so callers need no check of their own. The reference lasts only
    // until the store is closed or abandoned, when folders_ is cleared.
    const FolderEntry& Entry(Folder folder) {
        const auto found = folders_.find(folder.id);
        if (found == folders_.end())
            throw StoreError("the folder is not in the open store");
        return found->second;
    }
    Folder Known(Folder folder) {
        Entry(folder);
        return folder;
    }

    // The order of these three matters: members are destroyed in reverse, so the writer goes first
    // and the file sink last. A session destroyed with a store open thereby removes the temporary
    // file.
    std::unique_ptr<pst::FileSink> file_;
    std::unique_ptr<WatchedSink> watched_;
    std::unique_ptr<pst::PstWriter> writer_;
    fs::path path_;
    std::map<std::uint32_t, FolderEntry> folders_;  // in creation order of their ids
};

}  // namespace

std::unique_ptr<StoreSession> CreateStoreSession(const fs::path& workFolder) {
    // With an error_code the check does not throw by itself. The system's text is added only if
    // there is one; a path that names an ordinary file, for example, fails without it.
    std::error_code error;
    if (!fs::is_directory(workFolder, error)) {
        throw StoreError("the working folder " + workFolder.string() + " is not available" +
                         (error ? ": " + error.message() : std::string()));
    }
    return std::make_unique<EngineSession>();
}

}  // namespace tarnwick::store::service
