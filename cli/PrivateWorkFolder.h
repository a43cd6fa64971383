#pragma once
// The command line's private working folders, "tarnwick-XXXXXX" inside --temp or the system's
// temporary folder: one per run, so that a run never clears the working folder of a converter
// window or of another run beside it. Each holds a lock file that its run keeps locked; a folder
// whose lock nobody holds was left by a run that was killed, and the next run removes it.

#include <filesystem>

#include "base/Result.h"

namespace tarnwick::cli {

class PrivateWorkFolder {
  public:
    // Makes a fresh folder in `base` and locks it; the error says why it cannot be made.
    static Result<PrivateWorkFolder> Create(const std::filesystem::path& base);
    ~PrivateWorkFolder();  // removes the folder
    PrivateWorkFolder(PrivateWorkFolder&& other) noexcept;
    PrivateWorkFolder& operator=(PrivateWorkFolder&& other) noexcept;
    PrivateWorkFolder(const PrivateWorkFolder&) = delete;
    PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

  private:
    void Remove();
    PrivateWorkFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}

    std::filesystem::path path_;
    int lock_ = -1;
};

// Removes the private working folders in `base` that no running process holds: ours by name,
// owned by this user, real folders (not links) whose lock file can be locked now. A folder
// without a lock file cannot be told from one just being made, and is left alone.
void RemoveStalePrivateWorkFolders(const std::filesystem::path& base);

}  // namespace tarnwick::cli
