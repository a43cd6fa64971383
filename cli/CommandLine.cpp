/*
 * Turns the words after a command name into options and positionals, wraps one converter run in a
 * session, and settles its exit status. Options have to be taken out before the positionals are
 * asked for, because one still among the words counts as unknown. The session opens the log and
 * makes its private folder on construction; scanning then fills the mailbox records in the shared
 * state, which the later status checks read. Finishing belongs last, since it judges what was
 * printed, logged and read before it. The escaping helpers at the end keep no state.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "core/ScanJob.h"
#include "core/WorkFolder.h"

namespace tarnwick::cli {

// Removes just the first match. A flag given twice before "--" leaves its second copy behind, and
// Positionals() then rejects that as unknown.
bool Arguments::TakeFlag(std::string_view name) {
    const auto found = std::find(words_.begin(), words_.end(), name);
    if (found == words_.end()) {
        return false;
    }
    words_.erase(found);
    return true;
}

// Accepts both "--to eml" and "--to=eml". "--to=" gives an empty string, which a caller can tell
// from nullopt, the answer for an option that was not given.
std::optional<std::string> Arguments::TakeValue(std::string_view name) {
    for (auto word = words_.begin(); word != words_.end(); ++word) {
        if (*word == name) {
            if (word + 1 == words_.end()) {
                throw UsageError(std::string(name) + " needs a value");
            }
            // Copied before the erase, which invalidates the iterator. The next word is taken as
            // the value even when it starts with a dash.
            std::string value = *(word + 1);
            words_.erase(word, word + 2);
            return value;
        }
        // The "=" belongs to the prefix so that --to does not match a longer name such as
        // --total=5.
        const std::string prefix = std::string(name) + "=";
        if (word->rfind(prefix, 0) == 0) {
            std::string value = word->substr(prefix.size());
            words_.erase(word);
            return value;
        }
    }
    return std::nullopt;
}

// The first "--" is dropped and ends the options, so "-- -a.pst" yields "-a.pst"; a second "--" is
// kept as a word. A lone "-" is a positional too.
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

// The verbosity comes from options_, not from the parameter, which has been moved from by then.
// This relies on options_ and state_ being declared before host_.
Session::Session(CommonOptions options)
    : options_(std::move(options)), host_(state_, options_.verbosity) {
    // The log comes before the working folder, so a refused log ends the run with no new folder
    // made.
    if (!options_.logFile.empty()) {
        if (const auto refusal = host_.OpenLogFile(options_.logFile)) {
            // A file that is no activity log is a mistake on the command line; one the system
            // would not open or lock (a missing folder, another run holding it) is not.
            if (refusal->wrongFile) {
                throw UsageError(refusal->reason);
            }
            throw StartError(refusal->reason);
        }
    }
    const std::filesystem::path base = options_.temp.empty() ? SystemTempFolder() : options_.temp;
    std::error_code error;
    if (!options_.temp.empty() && !std::filesystem::is_directory(base, error)) {
        throw UsageError("--temp " + base.string() + ": the folder does not exist");
    }
    RemoveStalePrivateWorkFolders(base);
    Result<PrivateWorkFolder> folder = PrivateWorkFolder::Create(base);
    if (!folder) {
        throw UsageError("cannot make a working folder in " + base.string() + ": " +
                         folder.error());
    }
    privateTemp_ = std::move(*folder);
    state_.ChosenTempPath = privateTemp_->Path();
}

// The body runs before the members are destroyed, so the mailboxes are reset while the private
// folder still exists. privateTemp_ is declared last and therefore goes first afterwards.
Session::~Session() {
    ResetMailboxes(state_);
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
        // A file shorter than five bytes fails the read and is reported as well.
        if (!in.read(head.data(), 5) || head != "From ") {
            host_.Problem(record.path.string() + ": no 'From ' line found: read as one message");
        }
    }
}

// A record without a mailbox counts as one that could not be opened. With no records the result is
// kExitDone.
int Session::ScanStatus() {
    for (const MailboxRecord& record : state_.MailboxRecords) {
        if (!record.mailbox || !record.mailbox->IsOpen() ||
            !record.mailbox->ScanProblem().empty()) {
            return kExitIncomplete;
        }
    }
    return kExitDone;
}

// Each check can only raise the status: 0 becomes 1, while 2 stays 2. Lost log lines are counted
// last because the Problem() calls above them write to the log too and may add to the count.
int Session::Finish(int status, StandardOutputBuffer& output) {
    // Output to a full disk or a closed pipe fails quietly in the stream; ask now.
    if (!output.Flush()) {
        host_.Problem("the output could not be written to standard output: " + output.Error());
        status = std::max(status, kExitIncomplete);
    }
    for (const MailboxRecord& record : state_.MailboxRecords) {
        if (record.mailbox && record.mailbox->MessagesChangedSinceScan() > 0) {
            host_.Problem(record.path.string() + " changed since it was scanned; " +
                          std::to_string(record.mailbox->MessagesChangedSinceScan()) +
                          " messages no longer began where the scan found them and were skipped");
            status = std::max(status, kExitIncomplete);
        }
    }
    // Straight to stderr: the log that lost these lines would only lose this one too.
    if (host_.LostLogLines() > 0) {
        std::cerr << "tarnwick: " << host_.LostLogLines()
                  << " lines could not be written to the activity log "
                  << host_.LogFilePath().string() << ": " << host_.LogFileError() << "\n";
        status = std::max(status, kExitIncomplete);
    }
    return status;
}

std::vector<CommandInfo>& RegisteredCommands() {
    // Created on the first call, because registrars in different source files run during static
    // initialization in no fixed order. For the same reason the order of the entries must not be
    // relied on.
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
            // Doubling keeps the output unambiguous: a tab becomes \t, while a backslash followed
            // by the letter t becomes \\t.
            case '\\':
                escaped += "\\\\";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

namespace {

// The length of the UTF-8 sequence at text[at], or 0 when none starts there (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    // Does no bounds check: `at` must lie inside the text, and later bytes may be read only after
    // the length test below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The allowed range of the second byte, narrowed for four lead bytes. ED A0 80 would be a
    // surrogate: after ED the upper limit is 9F, so A0 fails and the result is 0.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

// The first pass only decides whether the path is valid; the second rewrites it. A valid path
// keeps single backslashes, but a\b followed by the byte FF becomes a\\b\xFF.
std::string JsonPathText(std::string_view path) {
    bool valid = true;
    for (std::size_t at = 0; at < path.size() && valid;) {
        const std::size_t length = Utf8SequenceLength(path, at);
        valid = length > 0;
        at += length;
    }
    if (valid) {
        return std::string(path);
    }
    std::string text;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t length = Utf8SequenceLength(path, at);
        if (length == 0) {
            char escaped[8];
            // Going through unsigned char stops a negative char from being sign-extended, which
            // would print FFFFFFFF instead of FF.
            std::snprintf(escaped, sizeof escaped, "\\x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(path[at])));
            text += escaped;
            ++at;
        } else {
            text += path[at] == '\\' ? std::string("\\\\") : std::string(path.substr(at, length));
            at += length;
        }
    }
    return text;
}

}  // namespace tarnwick::cli
