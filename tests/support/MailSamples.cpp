/*
 * Gathers mail samples and damages them at random, so that a check can be run over many near-valid
 * messages. Samples come either from a corpus on disk or from a built-in generator, and both yield
 * plain byte strings. The editing half draws tempting lines from a seed's own boundaries, applies
 * line-level edits stacked on one another, and hands each result to the caller's check. Nothing is
 * kept between calls: the caller's generator carries the only state, so the same generator state
 * and seeds give the same edits.
 */
#include "tests/support/MailSamples.h"

#include <stdexcept>

#include "core/MailboxFile.h"
#include "tests/support/TempDir.h"

namespace tarnwick::testing {
namespace {

bool IsMboxFile(const std::filesystem::path& file) {
    // The comparison is case-sensitive: a file ending in ".MBOX" would count as a single message.
    const std::string extension = file.extension().string();
    return extension == ".mbox" || extension == ".mboxrd";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> CorpusMessages(
    const std::filesystem::path& corpus) {
    std::vector<std::pair<std::string, std::string>> messages;
    for (const char* folder : {"mbox", "eml", "malformed"}) {
        // A corpus without one of the folders gives fewer messages, not an error.
        if (!std::filesystem::is_directory(corpus / folder)) {
            continue;
        }
        // Directory iteration has no specified order, so messages should be told apart by label,
        // not by position.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() == ".gz") {
                continue;
            }
            const std::string label = entry.path().lexically_relative(corpus).string();
            if (!IsMboxFile(entry.path())) {
                messages.emplace_back(label, ReadFileBytes(entry.path()));
                continue;
            }
            MailboxFile mailbox;
            // A mailbox that cannot be opened ends the whole collection, while a message that
            // cannot be read further down is only left out.
            if (!mailbox.Open(entry.path())) {
                throw std::runtime_error("cannot open the corpus mailbox " + label);
            }
            mailbox.ScanMbox();
            for (std::uint64_t k = 0; k < mailbox.MessageCount(); ++k) {
                if (Result<std::string> bytes = mailbox.ReadMessageBytes(k)) {
                    // Labels count from 1 and follow the mailbox's own index, so a message left
                    // out leaves a gap in the numbers.
                    messages.emplace_back(label + " message " + std::to_string(k + 1),
                                          std::move(*bytes));
                }
            }
        }
    }
    return messages;
}

std::string GeneratedShape(int shape, bool encodedSubject) {
    std::string m = "From sender@example.org Mon Mar  4 09:12:00 2024\n";
    // The hex escape ends at the "l" because that is not a hex digit; a letter from a to f there
    // would be taken into it.
    m += "From: \"Carol M\xC3\xBCller\" <sender1@example.org>\n";
    m += "To: team@example.org, \"Dana O'Neil\" <rcpt@example.com>\n";
    m += encodedSubject ? "Subject: =?UTF-8?B?YnVkZ2V0IHJldmlldyAjMw==?=\n"
                        : "Subject: budget review #3\n";
    m += "Date: Mon, 4 Mar 2024 09:13:00 +0100\nMessage-ID: <3@bench.example.org>\n";
    m += "MIME-Version: 1.0\n";
    const std::string text = "budget meeting report\ninvoice holiday project\n";
    if (shape == 0) {
        m += "Content-Type: text/plain; charset=UTF-8\n\n" + text;
    } else if (shape == 1) {
        m += "Content-Type: multipart/alternative; boundary=\"alt1\"\n\n--alt1\n"
             "Content-Type: text/plain; charset=UTF-8\n\n" +
             text + "--alt1\nContent-Type: text/html; charset=UTF-8\n\n<html><body><p>" + text +
             "</p></body></html>\n--alt1--\n";
    } else {
        m += "Content-Type: multipart/mixed; boundary=\"mix2\"\n\n--mix2\n"
             "Content-Type: text/plain; charset=UTF-8\n\n" +
             text +
             "--mix2\nContent-Type: application/octet-stream; name=\"file2.bin\"\n"
             "Content-Disposition: attachment; filename=\"file2.bin\"\n"
             "Content-Transfer-Encoding: base64\n\nAAECAwQF/w==\n--mix2--\n";
    }
    // The extra line feed leaves an empty line after the message, as an mbox has before its next
    // separator.
    return m + "\n";
}

std::vector<std::string> TemptingLines(const std::string& message) {
    std::vector<std::string> lines = {
        "",
        " continued",
        "\tcontinued",
        "Content-Type: text/plain; name=planted.txt",
        "Content-Type: multipart/mixed; boundary=planted",
        "Content-Type: message/rfc822",
        "Content-Disposition: attachment; filename=planted.bin",
        "Content-Disposition: inline",
        "--planted",
        "--planted--",
        "From someone Mon Jan  1 00:00:00 2024",
        "Subject: planted",
        "not a field",
        "X-Name: name=",
    };
    // Finds the text anywhere, bodies included, and only in lower case. A generated shape 1 has
    // one boundary, "alt1", so it yields the 14 fixed lines and 7 more, from "--alt1" to
    // "--alt1-".
    for (std::size_t at = message.find("boundary="); at != std::string::npos;
         at = message.find("boundary=", at + 1)) {
        std::size_t begin = at + 9;
        if (begin < message.size() && message[begin] == '"') {
            ++begin;
        }
        // When nothing ends the value, end is npos and substr stops at the end of the message.
        const std::size_t end = message.find_first_of("\";\r\n", begin);
        const std::string boundary = message.substr(begin, end - begin);
        for (const char* after : {"", "--", "  ", "\t", "x", "--  ", "-"}) {
            lines.push_back("--" + boundary + after);
        }
    }
    return lines;
}

// The message is cut into lines that keep their ends, one line is picked, and the pieces are
// joined again. The tempting list must not be empty, since its size is a divisor.
std::string Mutated(const std::string& message, const std::vector<std::string>& tempting,
                    std::mt19937& random) {
    std::vector<std::string> lines;
    for (std::size_t begin = 0; begin < message.size();) {
        const std::size_t lf = message.find('\n', begin);
        const std::size_t end = lf == std::string::npos ? message.size() : lf + 1;
        lines.push_back(message.substr(begin, end - begin));
        begin = end;
    }
    // An empty message, which dropping the only line can produce, still needs one line, or the
    // modulo below would divide by zero.
    if (lines.empty()) {
        lines.push_back("");
    }
    // One CR LF anywhere makes an inserted line end that way, so it blends in with such a message.
    const bool crLf = message.find("\r\n") != std::string::npos;
    const std::size_t at = random() % lines.size();
    // Two of the six values insert a tempting line, making that edit twice as likely as each other
    // one.
    switch (random() % 6) {
        case 0:
        case 1:
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                         tempting[random() % tempting.size()] + (crLf ? "\r\n" : "\n"));
            break;
        case 2:
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 3:
            // Passing an element of the vector itself is allowed: insert has to work even when it
            // reallocates.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);
            break;
        case 4: {
            std::string& line = lines[at];
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
                line.pop_back();
            }
            // The empty end joins this line to the next. The end drawn may equal the old one, so
            // an edit can leave the message as it was.
            static const char* const kEnds[] = {"\n", "\r\n", "\r", ""};
            line += kEnds[random() % 4];
            break;
        }
        default:
            // The added 1 allows a place after the last character, so the zero byte can land
            // behind the line feed, at the start of the next line.
            lines[at].insert(random() % (lines[at].size() + 1), 1, '\0');
    }
    std::string out;
    for (const std::string& line : lines) {
        out += line;
    }
    return out;
}

void ForEachEditedSeed(
    const std::vector<std::string>& seeds, int rounds, std::mt19937& random,
    const std::function<void(const std::string& message, const std::string& label)>& check) {
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t s = 0; s < seeds.size(); ++s) {
            std::string message = seeds[s];
            // Taken from the untouched seed, so its boundaries stay on offer even after an edit
            // has removed the field that names them.
            const std::vector<std::string> tempting = TemptingLines(message);
            for (unsigned edits = 1 + random() % 3; edits > 0; --edits) {
                message = Mutated(message, tempting, random);
            }
            // The label holds the whole edited text, so a failure can be replayed without
            // repeating the random draws before it.
            check(message, "seed " + std::to_string(s) + " round " + std::to_string(round) + ":\n" +
                               message);
        }
    }
}

}  // namespace tarnwick::testing
