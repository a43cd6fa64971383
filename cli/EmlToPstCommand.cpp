// tarnwick eml-to-pst OUT.pst FILE.eml|FOLDER...
// Loose messages into one new PST: each FOLDER becomes a PST folder of its name holding its
// .eml files in natural name order (2.eml before 10.eml), and each of its sub-folders a PST
// sub-folder, so the output of `convert --to eml` (with or without --hierarchy) converts whole;
// loose FILE arguments go to a folder "Imported". All sit below "Top of Personal Folders". The PST
// is written under a temporary name and appears under OUT.pst only when complete; with no readable
// message, or after Ctrl-C / SIGTERM before the end, no PST is written.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/NaturalOrder.h"
#include "cli/CommandLine.h"
#include "cli/OutputGuard.h"
#include "cli/StopSignals.h"
#include "store/StoreError.h"
#include "store/import/EmlImport.h"
#include "store/pst/PstWriter.h"

namespace tarnwick::cli {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsEml(const fs::path& path) {
    return Lower(path.extension().string()) == ".eml";
}

// A file that starts with an mbox separator holds many messages, not one.
bool LooksLikeMbox(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char head[5] = {};
    return in.read(head, 5) && std::string_view(head, 5) == "From ";
}

// One PST folder: the messages of one file-system folder, then its sub-folders.
struct Group {
    std::string folder;
    std::vector<fs::path> files;
    std::vector<Group> children;
};

// Outlook refuses two sibling folders whose names differ only in case: later ones get " (2)"...
void NameSiblings(std::vector<Group>& groups) {
    std::vector<std::string> used;
    for (Group& group : groups) {
        if (group.folder.empty())
            group.folder = "Imported";
        std::string name = group.folder;
        for (int n = 2; std::find(used.begin(), used.end(), Lower(name)) != used.end(); ++n) {
            name = group.folder + " (" + std::to_string(n) + ")";
        }
        group.folder = name;
        used.push_back(Lower(name));
        NameSiblings(group.children);
    }
}

// Why a directory entry named *.eml is not a message file to import, or empty when it is one.
std::string NotAMessageFile(const fs::directory_entry& entry) {
    std::error_code error;
    const fs::file_status target = entry.status(error);
    std::error_code ignored;
    if (fs::is_symlink(entry.symlink_status(ignored)) && !fs::exists(target)) {
        // A loop says so in its error; a link to a missing file has none to give.
        return error && error != std::errc::no_such_file_or_directory ? error.message()
                                                                      : "a link to nothing";
    }
    if (fs::is_regular_file(target)) {
        return {};
    }
    if (fs::is_directory(target)) {
        return "a folder";
    }
    if (fs::is_fifo(target)) {
        return "a FIFO";
    }
    if (fs::is_block_file(target) || fs::is_character_file(target)) {
        return "a device";
    }
    return error ? error.message() : "not a regular file";
}

// The folder's .eml files in natural name order and its sub-folders, also in that order. Links to
// folders are not followed, so a loop of links cannot make the walk endless. An .eml entry
// that is no message file, and a folder that cannot be listed, get a line each and clear
// `complete`.
Group CollectFolder(Session& session, const fs::path& path, const std::string& name,
                    bool& complete) {
    Group group{name, {}, {}};
    std::error_code error;
    std::vector<fs::path> folders;
    fs::directory_iterator entry(path, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code ignored;
        if (!entry->is_symlink(ignored) && entry->is_directory(ignored)) {
            folders.push_back(entry->path());
            continue;
        }
        if (!IsEml(entry->path())) {
            continue;
        }
        if (const std::string why = NotAMessageFile(*entry); !why.empty()) {
            SendLogLine(session.State(), session.Host(),
                        "Skipped " + entry->path().string() + ": " + why);
            complete = false;
            continue;
        }
        group.files.push_back(entry->path());
    }
    if (error) {
        SendLogLine(session.State(), session.Host(),
                    "Cannot list the folder " + path.string() + ": " + error.message());
        complete = false;
    }
    // Natural order (2.eml before 10.eml), so an EML export goes back in its message order.
    const auto natural = [](const fs::path& a, const fs::path& b) {
        return NaturalLess(a.filename().native(), b.filename().native());
    };
    std::sort(group.files.begin(), group.files.end(), natural);
    std::sort(folders.begin(), folders.end(), natural);
    for (const fs::path& folder : folders) {
        Group child = CollectFolder(session, folder, folder.filename().string(), complete);
        if (!child.files.empty() || !child.children.empty()) {
            group.children.push_back(std::move(child));
        }
    }
    return group;
}

std::size_t CountFiles(const std::vector<Group>& groups) {
    std::size_t count = 0;
    for (const Group& group : groups) {
        count += group.files.size() + CountFiles(group.children);
    }
    return count;
}

// What the arguments name, decided before anything is written. False when some argument
// could not be used (each said why).
bool CollectInputs(Session& session, const std::vector<std::string>& words,
                   std::vector<Group>& groups) {
    ConsoleHost& host = session.Host();
    Group loose{"Imported", {}, {}};
    bool usable = true;
    for (const std::string& word : words) {
        const fs::path path = word;
        std::error_code error;
        if (fs::is_directory(path, error)) {
            const fs::path named = path.filename().empty() ? path.parent_path() : path;
            groups.push_back(CollectFolder(session, path,
                                           fs::absolute(named, error).filename().string(), usable));
        } else if (fs::is_regular_file(path, error) && !IsEml(path) && LooksLikeMbox(path)) {
            host.Problem(path.string() +
                         " is an MBOX mailbox holding many messages, not one message; "
                         "tarnwick convert turns mailboxes into PST files");
            usable = false;
        } else if (fs::is_regular_file(path, error)) {
            loose.files.push_back(path);
        } else if (fs::exists(path, error)) {
            host.Problem(path.string() + " is not a regular file or folder");
            usable = false;
        } else {
            host.Problem("cannot open " + path.string() + ": no such file or folder");
            usable = false;
        }
    }
    if (!loose.files.empty())
        groups.push_back(std::move(loose));
    NameSiblings(groups);
    return usable;
}

struct ImportCount {
    std::size_t written = 0;
    std::size_t skipped = 0;
};

class PstImport {
  public:
    PstImport(Session& session, store::pst::PstWriter& writer, std::size_t total)
        : session_(session), writer_(writer), total_(total) {}

    // Adds the groups below `parent`; stops early after a stop signal.
    void Add(const std::vector<Group>& groups, store::pst::PstWriter::FolderId parent) {
        for (const Group& group : groups) {
            if (StopRequested())
                return;
            const auto folder = writer_.CreateFolder(parent, group.folder);
            SendLogLine(session_.State(), session_.Host(), "Processing Folder: " + group.folder);
            for (const fs::path& file : group.files) {
                if (StopRequested())
                    return;
                AddFile(folder, file);
            }
            Add(group.children, folder);
        }
    }

    const ImportCount& Count() const { return count_; }

  private:
    // A message that cannot be read is skipped with a line saying why; a failure to write
    // the PST goes up to the caller, which removes the unfinished file.
    void AddFile(store::pst::PstWriter::FolderId folder, const fs::path& file) {
        store::mapi::Message message;
        bool imported = true;
        try {
            message = store::ImportFile(file);
        } catch (const store::StoreError& error) {
            SendLogLine(session_.State(), session_.Host(),
                        "Skipped " + file.string() + ": " + error.what());
            ++count_.skipped;
            imported = false;
        }
        if (imported) {
            writer_.AddMessage(folder, message);
            ++count_.written;
            SendLogLine(session_.State(), session_.Host(), "Imported: " + file.string());
        }
        session_.Host().SetProgressPosition(
            static_cast<int>(std::min<std::size_t>(count_.written + count_.skipped, total_)));
    }

    Session& session_;
    store::pst::PstWriter& writer_;
    std::size_t total_;
    ImportCount count_;
};

// The output must not be one of the arguments, a file of another kind, or (without --force)
// an earlier PST. Only .eml files are taken from folders, and an existing .eml file is no PST,
// so the arguments themselves are all it has to be checked against.
void CheckOutput(Session& session, const fs::path& output, const std::vector<std::string>& words) {
    if (auto refusal = RefuseOutput(output, OutputKind::Pst, {words.begin(), words.end()},
                                    session.Options().force)) {
        throw UsageError(
            refusal->reason +
            (refusal->wrongFile ? " (the PST to write comes first, then the messages)" : ""));
    }
}

// Writes the groups into a new PST at `output` with a progress bar of messages. The counts, or
// none when no PST was written (stopped, nothing readable, or a write error; each said why).
std::optional<ImportCount> WritePst(Session& session, const fs::path& output,
                                    const std::vector<Group>& groups, std::size_t total) {
    ConsoleHost& host = session.Host();
    try {
        store::pst::FileSink sink(output);
        store::pst::PstWriter writer(sink);
        host.CountInProgress(true);
        host.ShowProgressBar(true);
        host.SetProgressRange(0, static_cast<int>(std::min<std::size_t>(total, 0x7fffffff)));
        PstImport import(session, writer, total);
        import.Add(groups, writer.TopOfPersonalFolders());
        const ImportCount count = import.Count();
        host.ShowProgressBar(false);
        if (StopRequested()) {
            host.Summary("Stopped after " + std::to_string(count.written + count.skipped) + " of " +
                         std::to_string(total) + " messages; no PST was written.");
            return std::nullopt;
        }
        if (count.written == 0) {
            host.Problem("none of the " + std::to_string(total) +
                         " messages could be read; no PST was written");
            return std::nullopt;
        }
        writer.Finish();
        return count;
    } catch (const store::StoreError& error) {
        host.ShowProgressBar(false);
        host.Problem("cannot write " + output.string() + ": " + error.what());
        return std::nullopt;
    }
}

void ReportWritten(Session& session, const fs::path& output, const ImportCount& count) {
    SendLogLine(session.State(), session.Host(),
                "Total number of emails written: (" + std::to_string(count.written) + ") to " +
                    output.string());
    std::string summary =
        "Wrote " + std::to_string(count.written) + " message(s) to " + output.string();
    if (count.skipped > 0) {
        summary += "; " + std::to_string(count.skipped) +
                   " could not be read and were skipped (the lines above say which)";
    }
    session.Host().Summary(summary + ".");
    std::cout << count.written << "\t" << EscapeCell(output.string()) << "\n";
}

int RunEmlToPst(Session& session, Arguments& arguments) {
    std::vector<std::string> words = arguments.Positionals();
    if (words.size() < 2) {
        throw UsageError("give the PST to write and at least one .eml file or folder");
    }
    const fs::path output = words[0];
    words.erase(words.begin());
    CheckOutput(session, output, words);
    std::vector<Group> groups;
    const bool usable = CollectInputs(session, words, groups);
    const std::size_t total = CountFiles(groups);
    if (total == 0) {
        session.Host().Problem("no .eml message found in what was given; no PST was written");
        return kExitIncomplete;
    }
    StopOnSignals stop(session.State());
    const std::optional<ImportCount> count = WritePst(session, output, groups, total);
    if (!count) {
        return kExitIncomplete;
    }
    ReportWritten(session, output, *count);
    return usable && count->skipped == 0 ? kExitDone : kExitIncomplete;
}

const CommandRegistrar registrar(
    {"eml-to-pst", "eml-to-pst OUT.pst FILE.eml|FOLDER...",
     "write .eml messages into one new PST (a PST folder per FOLDER, sub-folders included)",
     "  OUT.pst  the PST to write; an existing PST is replaced only with --force\n"
     "  FOLDER   its .eml files and sub-folders become PST folders of the same names\n"
     "  FILE.eml loose messages go into the PST folder \"Imported\"\n",
     RunEmlToPst});

}  // namespace
}  // namespace tarnwick::cli
