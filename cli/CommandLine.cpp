#include "cli/CommandLine.h"

#include <stdlib.h>

#include <algorithm>
#include <iostream>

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
    : options_(std::move(options)), host_(state_, options_.quiet) {
    if (!options_.logFile.empty() && !host_.OpenLogFile(options_.logFile)) {
        throw StartError("the activity log file cannot be written");
    }
    if (!options_.temp.empty()) {
        state_.ChosenTempPath = options_.temp;
        return;
    }
    std::string pattern = (SystemTempFolder() / "tarnwick-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
        privateTemp_ = pattern;
        state_.ChosenTempPath = privateTemp_;
    }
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
    return ScanFiles(state_, host_, std::vector<std::filesystem::path>(files.begin(), files.end()));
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

int Session::Finish(int status, StandardOutputBuffer& output) {
    // Output to a full disk or a closed pipe fails quietly in the stream; ask now.
    if (!output.Flush()) {
        std::cerr << "tarnwick: the output could not be written to standard output: "
                  << output.Error() << "\n";
        status = std::max(status, kExitIncomplete);
    }
    for (const MailboxRecord& record : state_.MailboxRecords) {
        if (record.mailbox && record.mailbox->MessagesChangedSinceScan() > 0) {
            std::cerr << "tarnwick: " << record.path.string() << " changed since it was scanned; "
                      << record.mailbox->MessagesChangedSinceScan()
                      << " messages no longer began where the scan found them and were "
                         "skipped\n";
            status = std::max(status, kExitIncomplete);
        }
    }
    if (host_.LostLogLines() > 0) {
        std::cerr << "tarnwick: " << host_.LostLogLines()
                  << " lines could not be written to the activity log "
                  << host_.LogFilePath().string() << ": " << host_.LogFileError() << "\n";
        status = std::max(status, kExitIncomplete);
    }
    return status;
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
