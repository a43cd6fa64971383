// tarnwick eml-to-pst OUT.pst FILE.eml|FOLDER...
// Loose messages into one new PST: each FOLDER becomes a PST folder of its name holding its
// .eml files in natural name order (2.eml before 10.eml, so an EML export goes back in its
// message order); loose FILE arguments go to a folder "Imported". Both sit below "Top of
// Personal Folders". A folder is listed only when its turn comes, and the messages are parsed on
// worker threads while this thread writes them in order. The PST is written under a temporary
// name and appears under OUT.pst only when complete.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/NaturalOrder.h"
#include "cli/CommandLine.h"
#include "store/StoreError.h"
#include "store/import/EmlImport.h"
#include "store/import/ParallelImport.h"
#include "store/pst/PstWriter.h"

namespace tarnwick::cli {
namespace {

namespace fs = std::filesystem;

bool IsEml(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".eml";
}

// A PST folder to create and the messages that go into it: the .eml files of `source` (listed
// when the group is written), or the loose `files`.
struct Group {
    std::string folder;
    std::vector<fs::path> files;
    std::optional<fs::path> source;
};

// The .eml files directly in `folder`, in natural name order.
std::vector<fs::path> EmlFilesOf(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && IsEml(entry.path()))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return NaturalLess(a.filename().native(), b.filename().native());
    });
    return files;
}

// The whole file, or why it cannot be read (the texts ImportFile gives).
std::optional<std::string> ReadWholeFile(const fs::path& file, std::string& failure) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        failure = "cannot open " + file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        failure = "cannot read " + file.string();
        return std::nullopt;
    }
    return bytes;
}

// What goes where, decided before anything is written: one group per folder argument, the loose
// files last. A missing argument is logged and sets `incomplete`.
std::vector<Group> GroupInputs(const std::vector<std::string>& words, ConverterState& state,
                               ConsoleHost& host, bool& incomplete) {
    std::vector<Group> groups;
    Group loose{"Imported", {}, std::nullopt};
    for (const std::string& word : words) {
        const fs::path path = word;
        std::error_code error;
        if (fs::is_directory(path, error)) {
            groups.push_back(Group{path.filename().empty() ? path.parent_path().filename().string()
                                                           : path.filename().string(),
                                   {},
                                   path});
        } else if (fs::is_regular_file(path, error)) {
            loose.files.push_back(path);
        } else {
            SendLogLine(state, host, "Cannot open " + path.string() + ": no such file or folder");
            incomplete = true;
        }
    }
    if (!loose.files.empty())
        groups.push_back(std::move(loose));
    return groups;
}

// Outlook refuses two subfolders whose names differ only in case: later ones get " (2)"...
void GiveDistinctFolderNames(std::vector<Group>& groups) {
    std::vector<std::string> used;
    for (Group& group : groups) {
        auto lower = [](std::string text) {
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return text;
        };
        if (group.folder.empty())
            group.folder = "Imported";
        std::string name = group.folder;
        for (int n = 2; std::find(used.begin(), used.end(), lower(name)) != used.end(); ++n) {
            name = group.folder + " (" + std::to_string(n) + ")";
        }
        group.folder = name;
        used.push_back(lower(name));
    }
}

// Writes the groups into a new PST at `output`; the number of messages written, or none when
// the file could not be written. A message that cannot be imported is logged and skipped.
std::optional<std::size_t> WritePst(const fs::path& output, const std::vector<Group>& groups,
                                    ConverterState& state, ConsoleHost& host, bool& incomplete) {
    std::size_t written = 0;
    try {
        store::pst::FileSink sink(output);
        store::pst::PstWriter writer(sink);
        for (const Group& group : groups) {
            const auto folder = writer.CreateFolder(writer.TopOfPersonalFolders(), group.folder);
            SendLogLine(state, host, "Processing Folder: " + group.folder);
            const std::vector<fs::path> files =
                group.source ? EmlFilesOf(*group.source) : group.files;
            // A file that cannot be read is noted by the worker and logged here in its turn.
            std::mutex notesMutex;
            std::map<std::size_t, std::string> skipped;
            std::size_t logged = 0;
            auto logSkipsBefore = [&](std::size_t end) {
                std::lock_guard lock(notesMutex);
                for (; logged < end; ++logged) {
                    const auto note = skipped.find(logged);
                    if (note == skipped.end())
                        continue;
                    SendLogLine(state, host,
                                "Skipped " + files[logged].string() + ": " + note->second);
                    incomplete = true;
                    skipped.erase(note);
                }
            };
            store::ImportInOrder(
                files.size(),
                [&](std::size_t i) -> std::optional<std::string> {
                    std::string failure;
                    std::optional<std::string> bytes = ReadWholeFile(files[i], failure);
                    if (!bytes) {
                        std::lock_guard lock(notesMutex);
                        skipped.emplace(i, failure);
                    }
                    return bytes;
                },
                [&](std::size_t i, store::mapi::Message&& message) {
                    logSkipsBefore(i);
                    writer.AddMessage(folder, message);
                    ++written;
                });
            logSkipsBefore(files.size());
        }
        writer.Finish();
    } catch (const store::StoreError& error) {
        SendLogLine(state, host, "Cannot write " + output.string() + ": " + error.what());
        return std::nullopt;
    }
    return written;
}

int RunEmlToPst(Session& session, Arguments& arguments) {
    std::vector<std::string> words = arguments.Positionals();
    if (words.size() < 2) {
        throw UsageError("give the PST to write and at least one .eml file or folder");
    }
    const fs::path output = words[0];
    words.erase(words.begin());
    ConverterState& state = session.State();
    ConsoleHost& host = session.Host();

    bool incomplete = false;
    std::vector<Group> groups = GroupInputs(words, state, host, incomplete);
    GiveDistinctFolderNames(groups);
    const std::optional<std::size_t> written = WritePst(output, groups, state, host, incomplete);
    if (!written)
        return kExitIncomplete;
    SendLogLine(
        state, host,
        "Total number of emails written: (" + std::to_string(*written) + ") to " + output.string());
    std::cout << *written << "\t" << output.string() << "\n";
    return incomplete ? kExitIncomplete : kExitDone;
}

const CommandRegistrar registrar({"eml-to-pst", "eml-to-pst OUT.pst FILE.eml|FOLDER...",
                                  RunEmlToPst});

}  // namespace
}  // namespace tarnwick::cli
