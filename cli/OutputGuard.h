#pragma once
// The checks every command makes before it writes a file the user named: the file must not be
// one of the inputs, must not be a file of another kind, and is replaced only when --force
// says so. A mistyped or swapped argument then costs an error line, never a mailbox.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::cli {

enum class OutputKind { Snapshot, Pst, Mht };

// "a snapshot", "a PST", "an MHT" (for sentences).
std::string KindWithArticle(OutputKind kind);

// True when the file's first bytes show it to be of `kind` (a snapshot that decodes cleanly,
// the PST magic, a MIME archive whose top header says multipart/related).
bool LooksLike(const std::filesystem::path& file, OutputKind kind);

// True when `a` and `b` name the same file (device and inode), whatever their names.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

struct OutputRefusal {
    std::string reason;      // one sentence that names the path
    bool wrongFile = false;  // the target is an input or a file of another kind: perhaps the
                             // arguments were swapped
};

// Empty when `target` may be written as a file of `kind`; else why not. Refused: a target
// whose folder is missing or not writable, a folder or other non-regular file, one of
// `inputs`, an existing file of another kind, and an existing file of the same kind unless
// `force`.
std::optional<OutputRefusal> RefuseOutput(const std::filesystem::path& target, OutputKind kind,
                                          const std::vector<std::filesystem::path>& inputs,
                                          bool force);

// The folder check alone, for outputs that go into a folder (`convert --dest`): it must exist,
// be a folder and be writable.
std::optional<std::string> RefuseDestinationFolder(const std::filesystem::path& folder);

}  // namespace tarnwick::cli
