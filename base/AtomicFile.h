#pragma once
// Output that appears whole or not at all. The bytes go to a temporary file beside the target
// (".<name>.tarnwick-<process>-<number>" in the same folder, so the final rename never crosses
// file systems, and a later run can tell the file a killed run left); Commit renames it over
// the target. A stop, a full disk or a crash before Commit leaves the target as it was (an
// earlier file of that name stays intact) and no half-written file under the target's name. A
// target that is a symbolic link is replaced, never followed.
//
// Inside an open folder whose file system allows it, the file starts with no name at all
// (O_TMPFILE) and Commit links it in under the target's name: one change to the folder instead
// of a create, a rename and a removal, and a stopped or killed run leaves nothing behind. A name
// already taken is still replaced in one step (the file is linked under a temporary name first,
// then renamed over the target).

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/FolderHandle.h"

namespace tarnwick {

class AtomicFile {
  public:
    AtomicFile() = default;
    ~AtomicFile();  // abandons an uncommitted file
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file for `target`. False, with Error() saying why, when the folder
    // cannot take it.
    bool Create(const std::filesystem::path& target);
    // The same for the file `name` inside an open folder: the temporary file, the rename and
    // any clean-up are resolved in that folder, whatever its path leads to meanwhile. The folder
    // stays open until Commit or Abandon (its descriptor is used, not copied).
    bool Create(const FolderHandle& folder, const std::string& name);
    // Appends `bytes`.
    bool Write(std::string_view bytes);
    // Writes `bytes` at `offset`, for formats that come back to fill in a header or a map.
    bool WriteAt(std::uint64_t offset, std::string_view bytes);
    // Asks the kernel to start writing [offset, offset + length) to the disk now, without
    // waiting for it: a large file then has little left to flush when Commit syncs it. Only a
    // hint; a failure shows when the data is synced.
    void StartWriteback(std::uint64_t offset, std::uint64_t length);
    // Makes the file exactly `size` bytes long (zeros where nothing was written).
    bool Resize(std::uint64_t size);
    // The modification time the target gets when committed.
    void SetModificationTime(std::time_t when) { modificationTime_ = when; }
    // Flushes the data to the disk before the rename when asked (worth it for a few large
    // files such as snapshots, too slow for one small file per message), then renames.
    bool Commit(bool syncToDisk = false);
    // Removes the temporary file; the target keeps what it had.
    void Abandon();

    const std::string& Error() const { return error_; }
    // Where the bytes go until Commit (with Create(folder, name): its name inside that folder);
    // empty once committed or abandoned, and for a file that has no name until Commit.
    const std::filesystem::path& TemporaryPath() const { return temporary_; }

  private:
    bool Fail(const std::string& what, int error);
    bool CheckOpen();
    // Opens a fresh temporary file for `name` relative to the folder descriptor `folder`
    // (AT_FDCWD with the folder's path as `prefix`). False with errno set when none can be made.
    bool OpenTemporary(int folder, const std::filesystem::path& prefix, const std::string& name);
    // Closes the unnamed file after linking it in as name_; false (with error_ set) when either
    // fails, and then the target's name is not left holding it.
    bool CommitUnnamed();

    void Reset();

    int descriptor_ = -1;
    bool unnamed_ = false;         // descriptor_ is a file without a name yet (O_TMPFILE)
    bool linkDescriptor_ = false;  // it is linked in by descriptor, not through /proc
    int folder_ = -1;              // with Create(folder, name): that folder's descriptor
    std::filesystem::path target_;
    std::filesystem::path temporary_;  // a path, or with folder_ a name inside it
    std::string name_;                 // with folder_: the target's name inside it
    std::uint64_t written_ = 0;
    std::optional<std::time_t> modificationTime_;
    std::string error_;
};

// Writes `bytes` as `target` through an AtomicFile. Empty when done, else the reason.
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& target,
                                               std::string_view bytes,
                                               std::optional<std::time_t> modificationTime = {},
                                               bool syncToDisk = false);
// The same for the file `name` inside an open folder.
std::optional<std::string> WriteFileAtomically(const FolderHandle& folder, const std::string& name,
                                               std::string_view bytes,
                                               std::optional<std::time_t> modificationTime = {});

// The temporary name Create uses: ".<name>.tarnwick-<process>-<number>".
std::string TemporaryNameFor(const std::string& name, long process, unsigned number);

// Removes from `folder` the temporary files of that form that a killed run left: regular files
// only, whose process has ended (a number that still runs keeps its file).
void RemoveStaleTemporaryFiles(const FolderHandle& folder);
// The same beside `target`, for the temporary files of that one file only.
void RemoveStaleTemporaryFilesOf(const std::filesystem::path& target);

// Test seam for the ways of naming a file in an open folder: as the trial per folder finds
// (the default), linked in through /proc even where the descriptor itself could be, or never
// unnamed (temporary names everywhere, as on a file system without unnamed files).
enum class UnnamedFilesForTesting { AsTheFolderAllows, LinkedThroughProc, Never };
void SetUnnamedFilesForTesting(UnnamedFilesForTesting mode);

// Test seam: while set, every write asks the hook first, with the target and the number of
// bytes already written to it; a non-zero answer is taken as the errno of a failed write
// (ENOSPC plays a full disk). Pass an empty function to remove it.
void SetWriteFaultForTesting(
    std::function<int(const std::filesystem::path& target, std::uint64_t written)> hook);

}  // namespace tarnwick
