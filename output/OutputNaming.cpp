/*
 * Builds the names of output folders and files as text, and creates the output folders on disk.
 * The text functions take the path style as an argument where it matters and learn what is taken
 * through an ExistsTest. A folder or destination passed to them must already end with a separator,
 * since names are simply appended. OpenMailboxOutputFolder and OpenOutputFolderChain work through
 * FolderHandle: they open the destination first, then make or enter folders from the handle of
 * their parent. Hierarchy folders are reused when present, while a folder named after the mailbox
 * file is always new.
 */
#include "output/OutputNaming.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace tarnwick {
namespace {

bool IsHarmlessComponent(std::string_view component) {
    return !component.empty() && component != "." && component != "..";
}

// Parts that are empty, "." or ".." are dropped, not resolved: "a//../b/" gives "a" and "b". The
// result can therefore be empty even for text full of separators.
std::vector<std::string> SplitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        const std::string_view part = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (IsHarmlessComponent(part)) {
            parts.emplace_back(part);
        }
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::string WithTrailingSeparator(std::string text, char separator) {
    if (text.empty() || text.back() != separator) {
        text += separator;
    }
    return text;
}

}  // namespace

char SeparatorOf(PathStyle style) {
    return style == PathStyle::Windows ? '\\' : '/';
}

std::string FileNamePart(std::string_view path, PathStyle style) {
    // Without a separator the result is empty, not the whole path; a path that ends with one gives
    // an empty name too.
    const std::size_t separator = path.find_last_of(SeparatorOf(style));
    return separator == std::string_view::npos ? std::string()
                                               : std::string(path.substr(separator + 1));
}

std::optional<std::vector<std::string>> HierarchyComponents(std::string_view source,
                                                            PathStyle style) {
    std::string_view rest;
    if (style == PathStyle::Windows) {
        // For "C:\Mail\Inbox" the rest is "Mail\Inbox". What stands before the drive separator,
        // the drive letter included, does not reach the components.
        const std::size_t drive = source.find(":\\");
        if (drive == std::string_view::npos) {
            return std::nullopt;
        }
        rest = source.substr(drive + 2);
    } else {
        if (source.empty() || source.front() != '/') {
            return std::nullopt;
        }
        rest = source.substr(1);
    }
    const char separator = SeparatorOf(style);
    if (rest.find(separator) == std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string> components = SplitAt(rest, separator);
    // Reached when each part was dropped, as in "/../."; callers can thus rely on at least one
    // component.
    if (components.empty()) {
        return std::nullopt;
    }
    return components;
}

std::string FirstFreeName(const std::string& folder, const std::string& name,
                          const ExistsTest& exists) {
    // The number goes in front of the name: "Inbox", then "0Inbox", then "1Inbox". Nothing is
    // created or reserved here, so the answer describes the moment at which `exists` was asked.
    std::string candidate = folder + name;
    for (std::uint64_t n = 0; exists(candidate); ++n) {
        candidate = folder + std::to_string(n) + name;
    }
    return candidate;
}

std::string OutputFolderName(const std::string& destination, std::string_view source,
                             bool keepFolderHierarchy, PathStyle style, const ExistsTest& exists) {
    const char separator = SeparatorOf(style);
    if (keepFolderHierarchy) {
        // A source without components falls through to the numbered name below, so a folder name
        // results either way.
        if (const auto components = HierarchyComponents(source, style)) {
            std::string folder = destination;
            for (const std::string& component : *components) {
                folder += component;
                folder += separator;
            }
            return folder;
        }
    }
    // The separator is added after the search, so `exists` is asked about the bare name and a
    // plain file of that name counts as taken too.
    return WithTrailingSeparator(FirstFreeName(destination, FileNamePart(source, style), exists),
                                 separator);
}

std::string PstFileName(SaveKind kind, const std::string& destination, std::string_view source,
                        PathStyle style, const ExistsTest& exists) {
    if (kind == SaveKind::SinglePst) {
        return FirstFreeName(destination, "Resultant.pst", exists);
    }
    std::string name = FileNamePart(source, style) + ".pst";
    // Only the ASCII letters change, whatever the locale, and bytes of other characters stay as
    // they are. The extension is part of the name by now: "Inbox.mbx" becomes "INBOX.MBX.PST".
    // This has to come before the search, which must test the name in its final spelling.
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return FirstFreeName(destination, name, exists);
}

std::vector<std::string> PstFolderPath(std::string_view source, bool keepFolderHierarchy,
                                       PathStyle style) {
    if (keepFolderHierarchy) {
        // Not const, so that the components can be moved out instead of copied.
        if (auto components = HierarchyComponents(source, style)) {
            return std::move(*components);
        }
    }
    // Without the hierarchy, or for a source that has no components, the mailbox gets a single
    // folder named after its file.
    return {FileNamePart(source, style)};
}

std::string EmlFileName(const std::string& folder, std::uint64_t k) {
    return folder + std::to_string(k) + ".eml";
}

std::string StoreOutputFileName(const std::string& folder, std::uint64_t k,
                                std::string_view extension) {
    return folder + std::to_string(k) + std::string(extension);
}

std::string AttachmentFolderName(const std::string& folder, std::string_view source,
                                 PathStyle style) {
    // Folder "/out/" and source "/mail/Inbox" give "/out/Inbox_Attachment/" in the POSIX style.
    return folder + FileNamePart(source, style) + "_Attachment" + SeparatorOf(style);
}

std::string AttachmentFileName(const std::string& attachmentFolder, std::string_view name) {
    const std::size_t separator = name.find_last_of("/\\");
    std::string last(separator == std::string_view::npos ? name : name.substr(separator + 1));
    // A name that ends with a separator, such as "docs/", leaves an empty last part and takes the
    // substitute name as well.
    if (!IsHarmlessComponent(last)) {
        last = "attachment";
    }
    return attachmentFolder + last;
}

std::string TempMessageFileName(const std::string& workFolder, std::uint64_t k) {
    return workFolder + std::to_string(k) + ".eml";
}

std::string ScratchStoreName(const std::string& workFolder) {
    return workFolder + "Dizedo.pst";
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // lstat looks at a link itself and not at its target, which is why a dangling link counts as
    // existing. A failed call counts as absent, whatever the reason.
    return ::lstat(path.c_str(), &info) == 0;
}

namespace {

// Enters (creating what is missing) the folders of `chain` below the open `top` folder, whose
// path is `destination` (ending with a separator).
Result<OutputFolder> OpenChainBelow(const std::string& destination, FolderHandle top,
                                    const std::vector<std::string>& chain) {
    const char separator = SeparatorOf(kNativePathStyle);
    std::string folder = destination;
    FolderHandle at = std::move(top);
    // Stays true only if no folder of the chain had to be made. With "Mail" present and "Inbox"
    // missing, the first is opened, the second created, and the result is false. An empty chain
    // gives the top folder itself, with true.
    bool existed = true;
    for (const std::string& component : chain) {
        bool taken = false;
        Result<FolderHandle> child = at.CreateChild(component, &taken);
        // Creating comes first because its outcome shows whether the folder is new. Only a name
        // that is taken leads to the second attempt; other failures go on to the error return
        // below.
        if (!child && taken) {
            child = at.OpenOrCreateChild(component);  // shared with an earlier run
        } else if (child) {
            existed = false;
        }
        if (!child) {
            return Error{child.error()};
        }
        // The child becomes the parent of the next round, so each step starts from an open folder
        // and not from path text. `folder` grows alongside only to report the path.
        at = std::move(*child);
        folder += component;
        folder += separator;
    }
    return OutputFolder{std::filesystem::path(folder), std::move(at), existed};
}

}  // namespace

Result<OutputFolder> OpenOutputFolderChain(const SaveOptions& options,
                                           const std::vector<std::string>& chain) {
    const std::string destination =
        WithTrailingSeparator(options.destinationFolder.string(), SeparatorOf(kNativePathStyle));
    // Receives the system error number of a failed open, which strerror turns into words for the
    // message.
    int openError = 0;
    Result<FolderHandle> top = FolderHandle::Open(destination, &openError);
    if (!top) {
        return Error{"cannot create the folder " + destination +
                     (chain.empty() ? std::string() : chain.front()) + ": " +
                     std::strerror(openError)};
    }
    return OpenChainBelow(destination, std::move(*top), chain);
}

Result<OutputFolder> OpenMailboxOutputFolder(const SaveOptions& options,
                                             const std::filesystem::path& source) {
    constexpr PathStyle style = kNativePathStyle;
    const char separator = SeparatorOf(style);
    const std::string destination =
        WithTrailingSeparator(options.destinationFolder.string(), separator);
    const std::string sourceText = source.string();
    // Left empty without the hierarchy option, and also for a source that has no components; both
    // cases take the numbered name further down.
    const auto components = options.keepFolderHierarchy ? HierarchyComponents(sourceText, style)
                                                        : std::optional<std::vector<std::string>>();
    const std::string name = FileNamePart(sourceText, style);
    int openError = 0;
    Result<FolderHandle> top = FolderHandle::Open(destination, &openError);
    if (!top) {
        // Said as before: the first folder that could not be made below the destination.
        return Error{"cannot create the folder " + destination +
                     (components ? components->front() : name) + ": " + std::strerror(openError)};
    }
    if (components) {
        return OpenChainBelow(destination, std::move(*top), *components);
    }
    // mkdir itself is the existence test, so two saves that run at once never share a folder.
    std::string candidate = name;
    // The plain name is tried first, then "0" + name, "1" + name and so on, the same sequence as
    // FirstFreeName.
    for (std::uint64_t n = 0;; ++n) {
        bool taken = false;
        Result<FolderHandle> made = top->CreateChild(candidate, &taken);
        if (made) {
            return OutputFolder{std::filesystem::path(destination + candidate + separator),
                                std::move(*made), false};
        }
        // Only a taken name is worth another number. Without this return, a failure such as a
        // missing write permission would repeat for every number and the loop would not end.
        if (!taken) {
            return Error{made.error()};
        }
        candidate = std::to_string(n) + name;
    }
}

Result<std::filesystem::path> MailboxOutputFolder(const SaveOptions& options,
                                                  const std::filesystem::path& source) {
    // The folder is really created, although only its path is handed back.
    Result<OutputFolder> folder = OpenMailboxOutputFolder(options, source);
    if (!folder) {
        return Error{folder.error()};
    }
    return folder->path;
}

std::filesystem::path PstFilePath(const SaveOptions& options, const std::filesystem::path& source) {
    const std::string destination =
        WithTrailingSeparator(options.destinationFolder.string(), SeparatorOf(kNativePathStyle));
    // PathExists supplies the disk test, so the number depends on what is in the destination now.
    // The file itself is not created.
    return PstFileName(options.kind, destination, source.string(), kNativePathStyle, PathExists);
}

}  // namespace tarnwick
