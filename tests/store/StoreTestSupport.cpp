#include "tests/store/StoreTestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "tests/support/TempDir.h"

namespace tarnwick::testing {

std::string Quote(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

CommandOutput RunCommand(const std::string& command) {
    CommandOutput output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.text.append(buffer, n);
    const int status = ::pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

nlohmann::json ReadWithLibpff(const std::filesystem::path& pst) {
    const std::string script = std::string(TARNWICK_SOURCE_DIR) + "/tests/store/pst_dump.py";
    const CommandOutput output =
        RunCommand("/usr/bin/python3 " + Quote(script) + " " + Quote(pst) + " 2>/dev/null");
    if (output.status != 0 || output.text.empty())
        return nullptr;
    return nlohmann::json::parse(output.text, nullptr, false);
}

const nlohmann::json* FindFolder(const nlohmann::json& tree, const std::vector<std::string>& path) {
    const nlohmann::json* folder = &tree;
    for (const std::string& name : path) {
        const nlohmann::json* next = nullptr;
        for (const nlohmann::json& child : (*folder)["folders"]) {
            if (child["name"] == name)
                next = &child;
        }
        if (next == nullptr)
            return nullptr;
        folder = next;
    }
    return folder;
}

PstExtractorView ReadWithPstExtractor(const std::filesystem::path& pst) {
    const std::filesystem::path folder =
        std::filesystem::path(TARNWICK_SOURCE_DIR) / "tests" / "store" / "js";
    PstExtractorView view;
    if (!std::filesystem::exists(folder / "node_modules" / "pst-extractor" / "package.json")) {
        std::ifstream marker(folder / ".unavailable");
        if (marker) {
            std::getline(marker, view.unavailable);
            if (view.unavailable.empty())
                view.unavailable = "npm or pst-extractor cannot be installed here";
        } else {
            view.error = "pst-extractor is not installed in " + folder.string() +
                         " (scripts/install-deps.sh installs it)";
        }
        return view;
    }
    TempDir scratch;
    const std::filesystem::path stderrFile = scratch / "stderr.txt";
    const CommandOutput output = RunCommand("node " + Quote(folder / "pst_extractor_dump.js") +
                                            " " + Quote(pst) + " 2>" + Quote(stderrFile));
    if (output.status != 0 || output.text.empty()) {
        view.error = "pst_extractor_dump.js failed (exit " + std::to_string(output.status) +
                     "): " + ReadFileBytes(stderrFile).substr(0, 2000);
        return view;
    }
    view.tree = nlohmann::json::parse(output.text, nullptr, false);
    if (view.tree.is_discarded()) {
        view.tree = nullptr;
        view.error = "pst_extractor_dump.js printed no JSON: " + output.text.substr(0, 2000);
    }
    return view;
}

std::vector<std::string> ReadWithReadpst(const std::filesystem::path& pst) {
    // -j 0: readpst's parallel workers race and skip items now and then.
    TempDir out;
    RunCommand("readpst -j 0 -q -e -o " + Quote(out.path()) + " " + Quote(pst) +
               " >/dev/null 2>&1");
    std::vector<std::string> subjects;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out.path())) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        std::string subject;
        bool found = false;
        bool inSubject = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                break;  // end of the header block
            if (inSubject && (line[0] == ' ' || line[0] == '\t')) {
                subject += line.substr(1);
                continue;
            }
            inSubject = false;
            if (!found && line.rfind("Subject:", 0) == 0) {
                subject = line.size() > 9 ? line.substr(9) : "";
                found = inSubject = true;
            }
        }
        subjects.push_back(subject);
    }
    return subjects;
}

}  // namespace tarnwick::testing
