#pragma once
// An open folder that output is written into by name, relative to its descriptor. Once a
// folder is open, swapping it (or a folder above it) for a symbolic link cannot move what is
// written: names are resolved inside the folder that was opened, and folders below it are
// created and entered with O_NOFOLLOW, so a link on the way is refused, never followed.

#include <atomic>
#include <filesystem>
#include <string>

#include "base/Result.h"

namespace tarnwick {

class FolderHandle {
  public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens a folder the user named (the destination). Links in that path are the user's own
    // choice and are followed. On failure *errorNumber (when given) holds the errno.
    static Result<FolderHandle> Open(const std::filesystem::path& path, int* errorNumber = nullptr);

    // The folder `name` (one component) inside this one: opened when it is a folder already
    // there, created first when it is missing. A link of that name is refused.
    Result<FolderHandle> OpenOrCreateChild(const std::string& name) const;

    // Creates the folder `name` inside this one and opens it; fails with errno EEXIST when
    // anything of that name is there (*alreadyThere is then set), so a folder is never shared.
    Result<FolderHandle> CreateChild(const std::string& name, bool* alreadyThere = nullptr) const;

    bool IsOpen() const { return descriptor_ >= 0; }
    int Descriptor() const { return descriptor_; }
    // The folder's path as it was reached, for messages.
    const std::filesystem::path& Path() const { return path_; }

    // Whether files made here can start unnamed and get their name when whole, and how they
    // are linked in (AtomicFile tries that once per folder and keeps the answer here).
    enum class UnnamedFiles { Untried, LinkDescriptor, LinkThroughProc, Fail };
    std::atomic<UnnamedFiles>& UnnamedFileSupport() const { return unnamedFiles_; }

  private:
    FolderHandle(int descriptor, std::filesystem::path path)
        : descriptor_(descriptor), path_(std::move(path)) {}
    Result<FolderHandle> OpenChild(const std::string& name) const;

    int descriptor_ = -1;
    std::filesystem::path path_;
    mutable std::atomic<UnnamedFiles> unnamedFiles_{UnnamedFiles::Untried};
};

}  // namespace tarnwick
