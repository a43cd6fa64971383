#pragma once
// Every name the output carries: per-mailbox output folders, per-message files, attachment
// folders and files, PST file names and the folder paths inside a PST.
//
// The rules are written once over path text in either of two styles. Windows: separator "\",
// and the hierarchy rule starts after the first drive separator ":\". POSIX: separator "/",
// and an absolute path plays the part of the drive separator. The native style is what the
// program uses on disk; the other is kept so that both stay tested.
//
// A mailbox path, an attachment name or a snapshot entry may be outside input, so no name made
// here leaves the folder it is meant for: hierarchy components "", "." and ".." are left out,
// and an attachment name keeps only its last component.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FolderHandle.h"
#include "base/Result.h"
#include "output/SaveOptions.h"

namespace tarnwick {

enum class PathStyle { Posix, Windows };
#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

char SeparatorOf(PathStyle style);

// The text after the last separator; empty when there is none.
std::string FileNamePart(std::string_view path, PathStyle style);

// The components c1 ... ck below the drive separator (Windows) or the root (POSIX), ck being
// the file name; none when the path has no drive separator / is not absolute, or when nothing
// below it holds a separator (a file directly below a drive or the root).
std::optional<std::vector<std::string>> HierarchyComponents(std::string_view source,
                                                            PathStyle style);

// Whether a name is taken (a file or folder of that path exists).
using ExistsTest = std::function<bool(const std::string& path)>;

// folder + name, or folder + n + name for n = 0, 1, 2, ... while that exists ("%s%d%s").
std::string FirstFreeName(const std::string& folder, const std::string& name,
                          const ExistsTest& exists);

// The output folder of a mailbox (ends with a separator), computed without creating it.
// Without hierarchy: D + file name, numbered while taken. With hierarchy: D + c1/.../ck, used
// as it is; falls back to the numbered file name when there are no components.
std::string OutputFolderName(const std::string& destination, std::string_view source,
                             bool keepFolderHierarchy, PathStyle style, const ExistsTest& exists);

// SeparatePst: (file name + ".pst") with a-z upper-cased, numbered while taken; SinglePst:
// "Resultant.pst", numbered while taken.
std::string PstFileName(SaveKind kind, const std::string& destination, std::string_view source,
                        PathStyle style, const ExistsTest& exists);

// The folders below a PST's top folder that receive one mailbox.
std::vector<std::string> PstFolderPath(std::string_view source, bool keepFolderHierarchy,
                                       PathStyle style);

// Per-message names; k is the 1-based position of the message in its mailbox, F its output
// folder (ending with a separator).
std::string EmlFileName(const std::string& folder, std::uint64_t k);  // F + k + ".eml"
// F + k + extension (".msg", ".rtf" or ".html")
std::string StoreOutputFileName(const std::string& folder, std::uint64_t k,
                                std::string_view extension);
// F + file name of the source + "_Attachment" + separator (RTF and HTML)
std::string AttachmentFolderName(const std::string& folder, std::string_view source,
                                 PathStyle style);
// attachment folder + the attachment's own name, reduced to its last component (either
// separator counts, since mail programs of both kinds write these names); a name that is
// empty, "." or ".." becomes "attachment".
std::string AttachmentFileName(const std::string& attachmentFolder, std::string_view name);
// work folder + k + ".eml": the message file handed to the store engine
std::string TempMessageFileName(const std::string& workFolder, std::uint64_t k);
// work folder + "Dizedo.pst": the scratch store
std::string ScratchStoreName(const std::string& workFolder);

// An output folder made on disk: its path (with a trailing separator), the open folder that
// files are written into, and whether it was there before (only with the hierarchy, whose
// folders are shared by design; a folder named after the file is always a new one).
struct OutputFolder {
    std::filesystem::path path;
    FolderHandle handle;
    bool existed = false;
};

// On disk, native style. Creates the output folder of `source` under the destination and
// opens it; the error says which folder could not be made and why. Every folder below the
// destination is created and entered relative to the one above it without following links:
// a link already in the destination, or one swapped in while this runs, is refused.
Result<OutputFolder> OpenMailboxOutputFolder(const SaveOptions& options,
                                             const std::filesystem::path& source);
// The same for a given chain of folders below the destination (one component each), shared
// with whatever made them before, as the folders of the hierarchy are.
Result<OutputFolder> OpenOutputFolderChain(const SaveOptions& options,
                                           const std::vector<std::string>& chain);
// The same as OpenMailboxOutputFolder, returning only the path.
Result<std::filesystem::path> MailboxOutputFolder(const SaveOptions& options,
                                                  const std::filesystem::path& source);

// The PST file for `source` under the destination, numbered against what exists on disk.
std::filesystem::path PstFilePath(const SaveOptions& options, const std::filesystem::path& source);

// True when a file, folder or link (even a dangling one) of that path exists.
bool PathExists(const std::string& path);

}  // namespace tarnwick
