/*
 * Works out which chain of folders a mailbox is saved into, from its path alone, and filters the
 * mailboxes a save visits. SavedTreeRoot must come first: it finds the common root of the loaded
 * mailboxes, and SavedFolderChain and OpenSavedOutputFolder then take that root for each source.
 * The path steps are purely lexical and never ask the disk. Without options.mailFolderTree the
 * root is empty and the calls fall through to the ordinary naming by path.
 */
#include "output/MailFolderTree.h"

#include <algorithm>
#include <iterator>

#include "output/EmlWriter.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSubFolderSuffix = ".sbd";
constexpr std::string_view kIndexSuffix = ".msf";

// "Work.sbd" holds the folders below "Work"; a folder named just ".sbd" belongs to no mailbox.
bool IsSubFolderFolder(const std::string& name) {
    return name.size() > kSubFolderSuffix.size() && name.ends_with(kSubFolderSuffix);
}

std::string MailFolderName(std::string name) {
    if (IsSubFolderFolder(name)) {
        name.resize(name.size() - kSubFolderSuffix.size());
    }
    return name;
}

bool IsHarmlessName(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

// The parts of a lexically normal path, the root (if any) first.
std::vector<fs::path> PartsOf(const fs::path& path) {
    return std::vector<fs::path>(path.begin(), path.end());
}

}  // namespace

// Climbs from the mailbox's parent while the folder name ends in the suffix. "Local
// Folders/Inbox.sbd/Work.sbd/2019" passes Work.sbd and Inbox.sbd and stops at "Local Folders".
fs::path OwnTreeRoot(const fs::path& mailbox) {
    fs::path folder = mailbox.lexically_normal().parent_path();
    while (folder.has_filename() && IsSubFolderFolder(folder.filename().string())) {
        folder = folder.parent_path();
    }
    return folder;
}

// Keeps the leading components that all own roots share. Whole components are compared, not
// characters: "Mail/acct1" and "Mail/acct2" give "Mail", not "Mail/acct". The result is empty when
// there are no mailboxes or nothing is shared.
fs::path MailFolderTreeRoot(const std::vector<fs::path>& mailboxes) {
    std::vector<fs::path> common;
    bool first = true;
    for (const fs::path& mailbox : mailboxes) {
        const std::vector<fs::path> parts = PartsOf(OwnTreeRoot(mailbox));
        if (first) {
            common = parts;
            first = false;
            continue;
        }
        // The form with two end iterators stops at the shorter path, so a root nested in another
        // one cuts the result down to the outer root.
        const auto mismatch =
            std::mismatch(common.begin(), common.end(), parts.begin(), parts.end());
        common.erase(mismatch.first, common.end());
    }
    fs::path root;
    for (const fs::path& part : common) {
        root /= part;
    }
    return root;
}

std::vector<std::string> MailFolderChain(const fs::path& root, const fs::path& mailbox) {
    const fs::path normal = mailbox.lexically_normal();
    const std::string fileName = normal.filename().string();
    std::vector<std::string> chain;
    const fs::path below = normal.lexically_relative(root.lexically_normal());
    // The relative path is empty when one path is absolute and the other is not, and starts with
    // ".." when the mailbox lies outside the root.
    if (!below.empty() && *below.begin() != "..") {
        for (auto part = below.begin(); part != below.end(); ++part) {
            const bool last = std::next(part) == below.end();
            // Only the folders on the way lose ".sbd"; the last part is the mailbox file itself
            // and keeps its full name.
            const std::string name = last ? part->string() : MailFolderName(part->string());
            if (IsHarmlessName(name)) {
                chain.push_back(name);
            }
        }
    }
    if (chain.empty() || chain.back() != fileName) {
        // Not below the root after all (or nothing left of it): a top folder of its own.
        chain.clear();
        if (IsHarmlessName(fileName)) {
            chain.push_back(fileName);
        }
    }
    // Reached when the path has no usable file name, such as one ending in a slash; callers can
    // rely on at least one folder.
    if (chain.empty()) {
        chain.push_back("Mailbox");
    }
    return chain;
}

fs::path SavedTreeRoot(const ConverterState& state, const SaveOptions& options) {
    if (!options.mailFolderTree) {
        return {};
    }
    std::vector<fs::path> loaded;
    loaded.reserve(state.MailboxRecords.size());
    // Every loaded record counts, even one the walk later passes over, so the root does not depend
    // on which mailboxes get saved.
    for (const MailboxRecord& record : state.MailboxRecords) {
        loaded.push_back(record.path);
    }
    return MailFolderTreeRoot(loaded);
}

std::vector<std::string> SavedFolderChain(const SaveOptions& options, const fs::path& treeRoot,
                                          const fs::path& source) {
    if (!options.mailFolderTree) {
        return PstFolderPath(source.string(), options.keepFolderHierarchy, kNativePathStyle);
    }
    return MailFolderChain(treeRoot, source);
}

Result<OutputFolder> OpenSavedOutputFolder(const SaveOptions& options, const fs::path& treeRoot,
                                           const fs::path& source) {
    if (!options.mailFolderTree) {
        return OpenMailboxOutputFolder(options, source);
    }
    return OpenOutputFolderChain(options, SavedFolderChain(options, treeRoot, source));
}

void SavedMailboxWalk(ConverterState& state, HostPort& host, const SaveOptions& options,
                      const std::function<void(const fs::path& source)>& visit, bool logSelection) {
    CheckedMailboxWalk(
        state, host,
        [&](const fs::path& source) {
            if (options.mailFolderTree) {
                // Decided by name alone, before the message count is looked at, so an index file
                // is logged as such and not as an empty mailbox.
                if (source.filename().string().ends_with(kIndexSuffix)) {
                    SendLogLine(state, host,
                                "Passed over " + source.string() +
                                    ": a mail folder's index file (.msf), not a mailbox.");
                    return;
                }
                // No current mailbox is treated like one with zero messages; the null test has to
                // come before the call.
                if (state.CurrentMailbox == nullptr || state.CurrentMailbox->MessageCount() == 0) {
                    SendLogLine(state, host,
                                "Passed over " + source.string() + ": it holds no messages.");
                    return;
                }
            }
            visit(source);
        },
        logSelection);
}

}  // namespace tarnwick
