#include "cli/CommandLine.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/ScanJob.h"
#include "core/WorkFolder.h"

namespace tarnwick::cli {

bool Arguments::TakeFlag(std::string_view name) {
    const auto found = std::find(words_.begin(), words_.end(), name);
    if (found == words_.end()) {
        return false;
    }
    words_.erase(found);
    return true;
}

std::optional<std::string> Arguments::TakeValue(std::string_view name) {
    for (auto word = words_.begin(); word != words_.end(); ++word) {
        if (*word == name) {
            if (word + 1 == words_.end()) {
                throw UsageError(std::string(name) + " needs a value");
            }
            std::string value = *(word + 1);
            words_.erase(word, word + 2);
            return value;
        }
        const std::string prefix = std::string(name) + "=";
        if (word->rfind(prefix, 0) == 0) {
            std::string value = word->substr(prefix.size());
            words_.erase(word);
            return value;
        }
    }
    return std::nullopt;
}

std::vector<std::string> Arguments::Positionals() const {
    std::vector<std::string> positionals;
    bool optionsEnded = false;
    for (const std::string& word : words_) {
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
            throw UsageError("unknown option " + word);
        } else {
            positionals.push_back(word);
        }
    }
    return positionals;
}

Session::Session(CommonOptions options)
    : options_(std::move(options)), host_(state_, options_.verbosity) {
    if (!options_.logFile.empty()) {
        if (const std::string refusal = host_.OpenLogFile(options_.logFile); !refusal.empty()) {
            throw UsageError(refusal);
        }
    }
    const std::filesystem::path base = options_.temp.empty() ? SystemTempFolder() : options_.temp;
    std::error_code error;
    if (!options_.temp.empty() && !std::filesystem::is_directory(base, error)) {
        throw UsageError("--temp " + base.string() + ": the folder does not exist");
    }
    std::string pattern = (base / "tarnwick-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw UsageError("cannot make a working folder in " + base.string() + ": " +
                         std::strerror(errno));
    }
    privateTemp_ = pattern;
    state_.ChosenTempPath = privateTemp_;
}

Session::~Session() {
    ResetMailboxes(state_);
    if (!privateTemp_.empty()) {
        ClearFolder(privateTemp_);
        std::error_code ignored;
        std::filesystem::remove(privateTemp_, ignored);
    }
}

bool Session::Scan(const std::vector<std::string>& files) {
    if (!ScanFiles(state_, host_, std::vector<std::filesystem::path>(files.begin(), files.end()))) {
        return false;
    }
    WarnOfFilesWithoutSeparator();
    return true;
}

void Session::WarnOfFilesWithoutSeparator() {
    for (const MailboxRecord& record : state_.MailboxRecords) {
        const MailboxFile* mailbox = record.mailbox.get();
        if (record.isImm || mailbox == nullptr || !mailbox->IsOpen() ||
            mailbox->MessageCount() != 1) {
            continue;
        }
        // One message and no separator at its start: the split rule found no "From " line.
        std::string head(5, '\0');
        std::ifstream in(record.path, std::ios::binary);
        if (!in.read(head.data(), 5) || head != "From ") {
            host_.Problem(record.path.string() + ": no 'From ' line found: read as one message");
        }
    }
}

int Session::ScanStatus() {
    for (const MailboxRecord& record : state_.MailboxRecords) {
        if (!record.mailbox || !record.mailbox->IsOpen() ||
            !record.mailbox->ScanProblem().empty()) {
            return kExitIncomplete;
        }
    }
    return kExitDone;
}

std::vector<CommandInfo>& RegisteredCommands() {
    static std::vector<CommandInfo> commands;
    return commands;
}

std::string EscapeCell(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace tarnwick::cli
