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
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/NaturalOrder.h"
#include "base/PackedNames.h"
#include "cli/CommandLine.h"
#include "cli/OutputGuard.h"
#include "cli/StopSignals.h"
#include "store/StoreError.h"
#include "store/import/ParallelImport.h"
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

// Why a directory entry named *.eml is not a message file to import, or empty when it is one.
std::string NotAMessageFile(const fs::directory_entry& entry) {
    // The type the folder listing gave, kept in the entry: a plain file costs no further
    // system call (symlink_status would ask the file system again, twice for every message).
    // A link is followed, and a link to a plain file is a message file too.
    std::error_code listed;
    if (entry.is_regular_file(listed) && !listed)
        return {};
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

// A sub-folder to walk into: a folder, not a link to one, so a loop of links cannot make the
// walk endless.
bool IsSubFolder(const fs::directory_entry& entry) {
    std::error_code ignored;
    return !entry.is_symlink(ignored) && entry.is_directory(ignored);
}

// The message files below `path`, counted without keeping their names: the total of the
// progress bar, and whether there is anything to write at all.
std::size_t CountMessages(const fs::path& path) {
    std::size_t count = 0;
    std::error_code error;
    fs::directory_iterator entry(path, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        if (IsSubFolder(*entry)) {
            count += CountMessages(entry->path());
        } else if (IsEml(entry->path()) && NotAMessageFile(*entry).empty()) {
            ++count;
        }
    }
    return count;
}

// What the arguments name: folders, each a PST folder of its name, and loose files for the
// folder "Imported".
struct Inputs {
    std::vector<std::pair<fs::path, std::string>> folders;
    std::vector<fs::path> files;
    std::size_t total = 0;  // message files in all of them
};

// Decided before anything is written. False when some argument could not be used (each said
// why).
bool CollectInputs(Session& session, const std::vector<std::string>& words, Inputs& inputs) {
    ConsoleHost& host = session.Host();
    bool usable = true;
    for (const std::string& word : words) {
        const fs::path path = word;
        std::error_code error;
        if (fs::is_directory(path, error)) {
            const fs::path named = path.filename().empty() ? path.parent_path() : path;
            inputs.folders.emplace_back(path, fs::absolute(named, error).filename().string());
            inputs.total += CountMessages(path);
        } else if (fs::is_regular_file(path, error) && !IsEml(path) && LooksLikeMbox(path)) {
            host.Problem(path.string() +
                         " is an MBOX mailbox holding many messages, not one message; "
                         "tarnwick convert turns mailboxes into PST files");
            usable = false;
        } else if (fs::is_regular_file(path, error)) {
            inputs.files.push_back(path);
            ++inputs.total;
        } else if (fs::exists(path, error)) {
            host.Problem(path.string() + " is not a regular file or folder");
            usable = false;
        } else {
            host.Problem("cannot open " + path.string() + ": no such file or folder");
            usable = false;
        }
    }
    return usable;
}

struct ImportCount {
    std::size_t written = 0;
    std::size_t skipped = 0;
};

// Thrown from the writing thread after a stop signal, to end the import of a folder.
struct Stopped {};

// Writes the folders as it walks them: one folder's listing at a time is held, and a PST
// folder is made only once a message file is found in it or below it, so folders without any
// are left out. The messages are read and parsed on worker threads and written here in their
// order.
class PstImport {
  public:
    using FolderId = store::pst::PstWriter::FolderId;

    PstImport(Session& session, store::pst::PstWriter& writer, std::size_t total)
        : session_(session), writer_(writer), total_(total) {}

    // Walks each folder argument, then the loose files; stops early after a stop signal.
    void Add(const Inputs& inputs) {
        try {
            for (const auto& [path, name] : inputs.folders) {
                Enter(name);
                Created();  // a folder named on the command line is always made
                Walk(path);
                chain_.pop_back();
            }
            if (!inputs.files.empty() && !StopRequested()) {
                Enter("Imported");
                AddFiles(
                    inputs.files.size(), [&](std::size_t i) { return inputs.files[i]; },
                    [&](std::size_t i) { return inputs.files[i].string(); });
                chain_.pop_back();
            }
        } catch (const Stopped&) {
        }
    }

    const ImportCount& Count() const { return count_; }
    // False when an entry was skipped or a folder could not be listed (each said why).
    bool Complete() const { return complete_; }

  private:
    // A folder on the way down: made in the PST only when needed.
    struct Level {
        std::string name;
        std::optional<FolderId> id;
        std::vector<std::string> childNames;  // lower case, of the sub-folders made so far
    };

    void Enter(const std::string& name) { chain_.push_back({name, std::nullopt, {}}); }

    // The PST folder of the innermost level, made now (with every level above it not yet
    // made). Outlook refuses two sibling folders whose names differ only in case: later ones
    // get " (2)", " (3)"...
    FolderId Created() {
        for (std::size_t k = 0; k < chain_.size(); ++k) {
            Level& level = chain_[k];
            if (level.id)
                continue;
            std::vector<std::string>& used = k == 0 ? topNames_ : chain_[k - 1].childNames;
            const std::string base = level.name.empty() ? "Imported" : level.name;
            std::string name = base;
            for (int n = 2; std::find(used.begin(), used.end(), Lower(name)) != used.end(); ++n)
                name = base + " (" + std::to_string(n) + ")";
            used.push_back(Lower(name));
            level.id = writer_.CreateFolder(
                k == 0 ? writer_.TopOfPersonalFolders() : *chain_[k - 1].id, name);
            SendLogLine(session_.State(), session_.Host(), "Processing Folder: " + name);
        }
        return *chain_.back().id;
    }

    // The folder's .eml files in natural name order (2.eml before 10.eml, so an EML export goes
    // back in its message order), then its sub-folders in that order. An .eml entry that is no
    // message file, and a folder that cannot be listed, get a line each.
    void Walk(const fs::path& path) {
        PackedNames files;  // as many as the folder holds: kept small
        std::vector<std::string> folders;
        std::error_code error;
        fs::directory_iterator entry(path, error);
        for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
            if (IsSubFolder(*entry)) {
                folders.push_back(entry->path().filename().native());
                continue;
            }
            if (!IsEml(entry->path()))
                continue;
            if (const std::string why = NotAMessageFile(*entry); !why.empty()) {
                Log("Skipped " + entry->path().string() + ": " + why);
                complete_ = false;
                continue;
            }
            files.Add(entry->path().filename().native());
        }
        if (error) {
            Log("Cannot list the folder " + path.string() + ": " + error.message());
            complete_ = false;
        }
        files.SortNaturally();
        std::sort(folders.begin(), folders.end(), NaturalLess);
        if (!files.empty()) {
            AddFiles(
                files.size(), [&](std::size_t i) { return path / files[i]; },
                [&](std::size_t i) { return (path / files[i]).string(); });
        }
        files.Clear();
        for (const std::string& folder : folders) {
            if (StopRequested())
                throw Stopped{};
            Enter(folder);
            Walk(path / folder);
            chain_.pop_back();
        }
    }

    // The files into the innermost folder. A message that cannot be read is skipped with a
    // line saying why; a failure to write the PST goes up to the caller, which removes the
    // unfinished file.
    void AddFiles(std::size_t count, const std::function<fs::path(std::size_t)>& pathOf,
                  const std::function<std::string(std::size_t)>& nameOf) {
        if (StopRequested())
            throw Stopped{};
        const FolderId folder = Created();
        store::ImportFilesInOrder(count, pathOf, [&](std::size_t i, store::ImportedFile&& file) {
            if (StopRequested())
                throw Stopped{};
            if (file.message) {
                writer_.AddMessage(folder, *file.message);
                ++count_.written;
                Log("Imported: " + nameOf(i));
            } else {
                Log("Skipped " + nameOf(i) + ": " + file.skipped);
                ++count_.skipped;
            }
            session_.Host().SetProgressPosition(
                static_cast<int>(std::min<std::size_t>(count_.written + count_.skipped, total_)));
        });
    }

    void Log(const std::string& line) { SendLogLine(session_.State(), session_.Host(), line); }

    Session& session_;
    store::pst::PstWriter& writer_;
    std::size_t total_;
    ImportCount count_;
    bool complete_ = true;
    std::vector<Level> chain_;
    std::vector<std::string> topNames_;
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

struct Written {
    ImportCount count;
    bool complete = true;
};

// Writes the inputs into a new PST at `output` with a progress bar of messages. The counts, or
// none when no PST was written (stopped, nothing readable, or a write error; each said why).
std::optional<Written> WritePst(Session& session, const fs::path& output, const Inputs& inputs) {
    ConsoleHost& host = session.Host();
    const std::size_t total = inputs.total;
    try {
        store::pst::FileSink sink(output);
        store::pst::PstWriter writer(sink);
        host.CountInProgress(true);
        host.ShowProgressBar(true);
        host.SetProgressRange(0, static_cast<int>(std::min<std::size_t>(total, 0x7fffffff)));
        PstImport import(session, writer, total);
        import.Add(inputs);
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
        return Written{count, import.Complete()};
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
    Inputs inputs;
    const bool usable = CollectInputs(session, words, inputs);
    if (inputs.total == 0) {
        session.Host().Problem("no .eml message found in what was given; no PST was written");
        return kExitIncomplete;
    }
    StopOnSignals stop(session.State());
    const std::optional<Written> written = WritePst(session, output, inputs);
    if (!written) {
        return kExitIncomplete;
    }
    ReportWritten(session, output, written->count);
    return usable && written->complete && written->count.skipped == 0 ? kExitDone : kExitIncomplete;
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
