// tarnwick eml-to-pst OUT.pst FILE.eml|FOLDER...
// Loose messages into one new PST: each FOLDER becomes a PST folder of its name holding its
// .eml files in name order; loose FILE arguments go to a folder "Imported". Both sit below
// "Top of Personal Folders". The PST is written under a temporary name and appears under
// OUT.pst only when complete.

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "cli/CommandLine.h"
#include "store/StoreError.h"
#include "store/import/EmlImport.h"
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

// The .eml files of `folder`, in name order, into `files`; every entry that cannot be taken,
// and a folder that cannot be listed, gets its log line. False when anything was left out.
bool CollectEmlFiles(ConverterState& state, ConsoleHost& host, const fs::path& folder,
                     std::vector<fs::path>& files) {
    bool complete = true;
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        if (!IsEml(entry->path())) {
            continue;
        }
        if (const std::string why = NotAMessageFile(*entry); !why.empty()) {
            SendLogLine(state, host, "Skipped " + entry->path().string() + ": " + why);
            complete = false;
            continue;
        }
        files.push_back(entry->path());
    }
    if (error) {
        SendLogLine(state, host,
                    "Cannot list the folder " + folder.string() + ": " + error.message());
        complete = false;
    }
    std::sort(files.begin(), files.end());
    return complete;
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

    // What goes where, decided before anything is written.
    struct Group {
        std::string folder;
        std::vector<fs::path> files;
    };
    std::vector<Group> groups;
    Group loose{"Imported", {}};
    bool incomplete = false;
    for (const std::string& word : words) {
        const fs::path path = word;
        std::error_code error;
        if (fs::is_directory(path, error)) {
            Group group{path.filename().empty() ? path.parent_path().filename().string()
                                                : path.filename().string(),
                        {}};
            incomplete = !CollectEmlFiles(state, host, path, group.files) || incomplete;
            groups.push_back(std::move(group));
        } else if (fs::is_regular_file(path, error)) {
            loose.files.push_back(path);
        } else {
            SendLogLine(state, host, "Cannot open " + path.string() + ": no such file or folder");
            incomplete = true;
        }
    }
    if (!loose.files.empty())
        groups.push_back(std::move(loose));
    // Outlook refuses two subfolders whose names differ only in case: later ones get " (2)"...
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

    std::size_t written = 0;
    try {
        store::pst::FileSink sink(output);
        store::pst::PstWriter writer(sink);
        for (const Group& group : groups) {
            const auto folder = writer.CreateFolder(writer.TopOfPersonalFolders(), group.folder);
            SendLogLine(state, host, "Processing Folder: " + group.folder);
            for (const fs::path& file : group.files) {
                store::mapi::Message message;
                try {
                    message = store::ImportFile(file);
                } catch (const store::StoreError& error) {
                    SendLogLine(state, host, "Skipped " + file.string() + ": " + error.what());
                    incomplete = true;
                    continue;
                }
                writer.AddMessage(folder, message);
                ++written;
            }
        }
        writer.Finish();
    } catch (const store::StoreError& error) {
        SendLogLine(state, host, "Cannot write " + output.string() + ": " + error.what());
        return kExitIncomplete;
    }
    SendLogLine(
        state, host,
        "Total number of emails written: (" + std::to_string(written) + ") to " + output.string());
    std::cout << written << "\t" << EscapeCell(output.string()) << "\n";
    return incomplete ? kExitIncomplete : kExitDone;
}

const CommandRegistrar registrar({"eml-to-pst", "eml-to-pst OUT.pst FILE.eml|FOLDER...",
                                  RunEmlToPst});

}  // namespace
}  // namespace tarnwick::cli
