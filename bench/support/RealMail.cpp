#include "bench/support/RealMail.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/BenchSupport.h"

namespace tarnwick::bench {
namespace {

namespace fs = std::filesystem;

// Mixed into the fingerprint: a change to how the mailbox is laid out must not reuse an old one.
constexpr std::string_view kLayout = "real-mail layout 1";
constexpr std::string_view kEnvelope = "From real-mail@example.invalid Mon Jan  1 00:00:00 2024";

struct CorpusFile {
    fs::path path;
    std::string name;  // relative to the corpus, '/'-separated: the sort key
    bool isMailbox = false;
};

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsPlainFile(const fs::directory_entry& entry) {
    std::error_code ignored;
    return entry.symlink_status(ignored).type() == fs::file_type::regular;
}

// mbox/*.mbox and mbox/*.mboxrd (not the compressed copies, not the expected-output folder),
// then eml/**/*.eml, each group in byte order of its names.
std::vector<CorpusFile> CorpusFiles(const fs::path& corpus) {
    std::vector<CorpusFile> mailboxes;
    std::vector<CorpusFile> messages;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(corpus / "mbox", error)) {
        const std::string extension = entry.path().extension().string();
        if (IsPlainFile(entry) && (extension == ".mbox" || extension == ".mboxrd")) {
            mailboxes.push_back({entry.path(), "mbox/" + entry.path().filename().string(), true});
        }
    }
    for (auto it = fs::recursive_directory_iterator(corpus / "eml", error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (IsPlainFile(*it) && it->path().extension() == ".eml") {
            messages.push_back({it->path(), fs::relative(it->path(), corpus).generic_string()});
        }
    }
    auto byName = [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; };
    std::sort(mailboxes.begin(), mailboxes.end(), byName);
    std::sort(messages.begin(), messages.end(), byName);
    mailboxes.insert(mailboxes.end(), messages.begin(), messages.end());
    return mailboxes;
}

void Hash(std::uint64_t& hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
}

// Body lines that start with "From ", ">From ", ">>From " ... get one more '>' (mboxrd), so
// that no line of the message can be taken for the next separator.
std::string QuoteFromLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t line = 0;
    while (line < text.size()) {
        const std::size_t quotes = text.find_first_not_of('>', line);
        if (quotes != std::string_view::npos && text.substr(quotes, 5) == "From ") {
            out += '>';
        }
        const std::size_t end = text.find('\n', line);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        out.append(text.substr(line, next - line));
        line = next;
    }
    return out;
}

// A single message as an mbox entry: its own "From " line when it starts with one, else a
// made-up one; quoted body lines; a line break at its end and the blank line mbox writers put
// between messages, both in the line-end style of its first line.
std::string AsMboxEntry(std::string_view message) {
    const std::size_t firstBreak = message.find('\n');
    const std::string lineEnd =
        firstBreak != std::string_view::npos && firstBreak > 0 && message[firstBreak - 1] == '\r'
            ? "\r\n"
            : "\n";
    std::string entry;
    if (message.starts_with("From ")) {
        const std::size_t bodyStart =
            firstBreak == std::string_view::npos ? message.size() : firstBreak + 1;
        entry.append(message.substr(0, bodyStart));
        if (firstBreak == std::string_view::npos) {
            entry += lineEnd;
        }
        message.remove_prefix(bodyStart);
    } else {
        entry.append(kEnvelope).append(lineEnd);
    }
    entry += QuoteFromLines(message);
    if (!entry.ends_with('\n')) {
        entry += lineEnd;
    }
    return entry + lineEnd;
}

// The bytes of one pass over the corpus and where each message ends in them.
struct Sequence {
    std::string bytes;
    std::vector<std::size_t> messageEnds;
    std::uint64_t fingerprint = 14695981039346656037ULL;

    void Add(std::string_view entry) {
        bytes.append(entry);
        messageEnds.push_back(bytes.size());
    }
};

// An mbox file split on its "From " lines, each message kept byte for byte (a line break added
// when the file's last one lacks it). Text before the first "From " line that is not only
// white space is a message without a separator and is given one.
void AddMailbox(Sequence& sequence, std::string_view mailbox) {
    std::vector<std::size_t> starts;
    for (std::size_t line = 0; line < mailbox.size();) {
        if (mailbox.substr(line, 5) == "From ") {
            starts.push_back(line);
        }
        const std::size_t end = mailbox.find('\n', line);
        if (end == std::string_view::npos) {
            break;
        }
        line = end + 1;
    }
    const std::size_t first = starts.empty() ? mailbox.size() : starts.front();
    if (mailbox.substr(0, first).find_first_not_of(" \t\r\n") != std::string_view::npos) {
        sequence.Add(AsMboxEntry(mailbox.substr(0, first)));
    }
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : mailbox.size();
        std::string message(mailbox.substr(starts[k], end - starts[k]));
        if (!message.ends_with('\n')) {
            message += '\n';
        }
        sequence.Add(message);
    }
}

Sequence ReadCorpus(const std::vector<CorpusFile>& files) {
    Sequence sequence;
    Hash(sequence.fingerprint, kLayout);
    for (const CorpusFile& file : files) {
        const std::string bytes = ReadWhole(file.path);
        Hash(sequence.fingerprint, file.name + '\0' + std::to_string(bytes.size()) + '\0');
        Hash(sequence.fingerprint, bytes);
        if (file.isMailbox) {
            AddMailbox(sequence, bytes);
        } else {
            sequence.Add(AsMboxEntry(bytes));
        }
    }
    return sequence;
}

// What the mailbox was made from and holds, kept beside it.
struct Record {
    std::uint64_t fingerprint = 0;
    RealMailbox mailbox;
};

fs::path RecordFile(const fs::path& file) {
    return file.string() + ".about";
}

void SaveRecord(const Record& record) {
    std::ofstream out(RecordFile(record.mailbox.file), std::ios::trunc);
    out << "fingerprint " << record.fingerprint << "\nbytes " << record.mailbox.bytes
        << "\nmessages " << record.mailbox.messages << "\ncorpus-files "
        << record.mailbox.corpusFiles << "\ncorpus-messages " << record.mailbox.corpusMessages
        << "\n";
}

// The record of a mailbox still as it was made from a corpus with this fingerprint.
std::optional<Record> ReusableRecord(const fs::path& file, std::uint64_t fingerprint) {
    std::ifstream in(RecordFile(file));
    Record record;
    record.mailbox.file = file;
    std::string key;
    in >> key >> record.fingerprint >> key >> record.mailbox.bytes >> key >>
        record.mailbox.messages >> key >> record.mailbox.corpusFiles >> key >>
        record.mailbox.corpusMessages;
    std::error_code ignored;
    if (!in || record.fingerprint != fingerprint ||
        fs::file_size(file, ignored) != record.mailbox.bytes || ignored) {
        return std::nullopt;
    }
    return record;
}

// Writes whole messages of the sequence, round and round, until `targetBytes` are written;
// into a temporary name first, so that a stopped run leaves nothing that looks complete.
Record WriteMailbox(const fs::path& file, const Sequence& sequence, std::uint64_t targetBytes) {
    const fs::path partial = file.string() + ".partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    Record record;
    record.fingerprint = sequence.fingerprint;
    record.mailbox.file = file;
    while (record.mailbox.bytes < targetBytes) {
        std::size_t begin = 0;
        for (const std::size_t end : sequence.messageEnds) {
            out.write(sequence.bytes.data() + begin, static_cast<std::streamsize>(end - begin));
            record.mailbox.bytes += end - begin;
            ++record.mailbox.messages;
            begin = end;
            if (record.mailbox.bytes >= targetBytes) {
                break;
            }
        }
    }
    out.close();
    if (!out) {
        std::cerr << "cannot write " << partial << "\n";
        std::exit(1);
    }
    fs::rename(partial, file);
    return record;
}

}  // namespace

fs::path CorpusFolder() {
    if (const char* corpus = std::getenv("TARNWICK_CORPUS"); corpus != nullptr && *corpus) {
        return corpus;
    }
    return fs::path(TARNWICK_SOURCE_DIR).parent_path() / "shared" / "corpus";
}

std::optional<RealMailbox> RealMailMbox(std::uint64_t targetBytes) {
    const fs::path corpus = CorpusFolder();
    const std::vector<CorpusFile> files = CorpusFiles(corpus);
    const Sequence sequence = ReadCorpus(files);
    if (sequence.messageEnds.empty()) {
        std::printf("real mail: no corpus at %s (set TARNWICK_CORPUS); real-mail figures skipped\n",
                    corpus.string().c_str());
        std::fflush(stdout);
        return std::nullopt;
    }
    const fs::path file =
        BenchDataFolder() / ("real-mail-" + std::to_string(targetBytes) + ".mbox");
    std::optional<Record> record = ReusableRecord(file, sequence.fingerprint);
    if (!record) {
        fs::create_directories(file.parent_path());
        std::cerr << "building " << file << " from " << corpus << " ...\n";
        record = WriteMailbox(file, sequence, targetBytes);
        record->mailbox.corpusFiles = files.size();
        record->mailbox.corpusMessages = sequence.messageEnds.size();
        SaveRecord(*record);
    }
    return record->mailbox;
}

void PrintRealMailbox(const RealMailbox& mailbox) {
    std::printf("real mail: %s, %llu MiB, %llu messages (%llu a pass over %llu corpus files)\n",
                mailbox.file.string().c_str(), static_cast<unsigned long long>(mailbox.bytes >> 20),
                static_cast<unsigned long long>(mailbox.messages),
                static_cast<unsigned long long>(mailbox.corpusMessages),
                static_cast<unsigned long long>(mailbox.corpusFiles));
    std::fflush(stdout);
}

int MeasureOnRealMail(const std::function<int(const std::filesystem::path&)>& measure,
                      std::uint64_t targetBytes) {
    const auto mailbox = RealMailMbox(targetBytes);
    if (!mailbox) {
        return 0;
    }
    PrintRealMailbox(*mailbox);
    return measure(mailbox->file);
}

bool ScanCountMatches(const RealMailbox& mailbox) {
    const std::string command =
        std::string(TARNWICK_CLI_PATH) + " scan '" + mailbox.file.string() + "' 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r"); pipe != nullptr) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, got);
        }
        ::pclose(pipe);
    }
    // "<count>\t<path>"
    const std::string counted = output.substr(0, output.find('\t'));
    const bool same = counted == std::to_string(mailbox.messages);
    std::printf("real mail: %llu messages written, `tarnwick scan` counts %s: %s\n",
                static_cast<unsigned long long>(mailbox.messages),
                counted.empty() ? "nothing" : counted.c_str(), same ? "same" : "DIFFERENT");
    std::fflush(stdout);
    return same;
}

}  // namespace tarnwick::bench
