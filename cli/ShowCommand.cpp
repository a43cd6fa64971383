// tarnwick show [--json] [--headers-only] [--mht OUT] FILE NUMBER
// tarnwick show ... --snapshot SNAP [FILE] NUMBER
// Message NUMBER (counted from 1, as `list` prints it and `convert --to eml` names its files)
// as the preview shows it: its From, To, Subject and Date, its attachment names, then its
// text (the plain text part, else the HTML part without its tags); --headers-only leaves the
// text out. --mht also writes the preview page to OUT.

#include <charconv>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/AtomicFile.h"
#include "cli/CommandLine.h"
#include "cli/HeaderText.h"
#include "cli/HtmlText.h"
#include "cli/MailboxListing.h"
#include "cli/OutputGuard.h"
#include "cli/PathArguments.h"
#include "content/MessageDecoding.h"
#include "content/PreviewJob.h"

namespace tarnwick::cli {
namespace {

// The bytes of the message, its decoded text and that text with LF line ends.
constexpr unsigned kBodyTextCopies = 3;

// Accepts only a whole decimal number of 1 or more. "12x" fails because parsing ends before the x,
// "+5" because from_chars takes no plus sign, "0" and "-3" because they are below 1, and a number
// too large for 64 bits through the error code.
std::int64_t ParseNumber(const std::string& text) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 1) {
        throw UsageError(
            "NUMBER must be a message number (1, 2, 3, ... as list prints them), "
            "not \"" +
            text + "\"");
    }
    return number;
}

// The message's text for a terminal: LF line ends, one line end at the close.
std::string BodyText(const MailboxFile& mailbox, std::uint64_t index) {
    auto read = mailbox.ReadMessageBytes(index, kBodyTextCopies);
    // A message that cannot be read gives an empty text, so the caller can still print the header
    // lines.
    if (!read) {
        return {};
    }
    std::string bytes = std::move(read.value());
    // The line break in front of an mbox "From " line belongs to the previous message.
    const std::size_t lead = bytes.find_first_not_of("\r\n");
    // Removes at most two leading line-end characters, enough for one CRLF. For "\r\nFrom " lead
    // is 2 and both go; for "\nFrom " only one goes. When the bytes hold nothing but line ends,
    // find_first_not_of gives npos and the size stands in for it.
    bytes.erase(0, std::min<std::size_t>(lead == std::string::npos ? bytes.size() : lead, 2));
    const DecodedMessage decoded = DecodeMessageBytes(std::move(bytes));
    // The HTML part is used only when the plain text is empty.
    std::string text = decoded.plainText.empty() ? TextOfHtml(decoded.htmlText) : decoded.plainText;
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only in front of an LF, so "a\r\nb" becomes "a\nb" while a lone CR inside the
        // text stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        lines += text[i];
    }
    // Strips all line ends at the close so that exactly one can be put back: "Hi\n\n\n" becomes
    // "Hi\n". A text of line ends alone becomes empty and gets none.
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r')) {
        lines.pop_back();
    }
    return lines.empty() ? lines : lines + "\n";
}

// Copies the preview page to `target`, which the checks have allowed.
bool WritePreviewCopy(ConsoleHost& host, const std::filesystem::path& page,
                      const std::filesystem::path& target) {
    // Binary mode keeps the page's bytes as they are. A page that cannot be opened leaves the
    // stream failed without end of file, which the test below reports.
    std::ifstream in(page, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        host.Problem("cannot read the preview page " + page.string());
        return false;
    }
    if (const auto failure = WriteFileAtomically(target, bytes)) {
        host.Problem("cannot write " + target.string() + ": " + *failure);
        return false;
    }
    return true;
}

// What the command line asked for, filled and checked by TakeRequest before anything is loaded.
struct ShowRequest {
    bool json = false;
    bool headersOnly = false;
    std::optional<std::filesystem::path> mhtOut;
    MailboxSource source;
    std::string file;  // the mailbox to show from; with a snapshot it may be empty
    std::int64_t number = 0;
};

// Options are taken out first, so the words left over are only the mailbox file and the number.
// Throws UsageError when their count or the number does not fit.
ShowRequest TakeRequest(Arguments& arguments) {
    ShowRequest request;
    request.json = arguments.TakeFlag("--json");
    request.headersOnly = arguments.TakeFlag("--headers-only");
    if (auto out = arguments.TakeValue("--mht")) {
        request.mhtOut = *out;
    }
    if (auto snapshot = arguments.TakeValue("--snapshot")) {
        request.source.snapshot = *snapshot;
    }
    std::vector<std::string> words = arguments.Positionals();
    // Two words mean that the first is a mailbox file, with or without a snapshot. A single word
    // can only be the number.
    if (words.size() == 2) {
        words.front() = AbsolutePaths({words.front()}).front();
    }
    // Without a snapshot exactly two words are needed; with one, the file may be left out, so one
    // or two will do. Past this check words is never empty, which words.back() relies on.
    const std::size_t wanted = request.source.snapshot ? 1 : 2;
    if (words.size() != wanted && !(request.source.snapshot && words.size() == 2)) {
        throw UsageError(request.source.snapshot
                             ? "show --snapshot SNAP takes a message number (and the mailbox "
                               "file when the snapshot holds several)"
                             : "show takes a mailbox file and a message number");
    }
    request.number = ParseNumber(words.back());
    if (words.size() == 2) {
        request.file = words.front();
    }
    // With a snapshot the file list stays empty: the file then only picks one of the snapshot's
    // mailboxes and is not a source to scan.
    if (!request.source.snapshot) {
        request.source.files = {request.file};
    }
    return request;
}

void PrintHeader(const ShowRequest& request, const HeaderTexts& header, const std::string& body) {
    if (request.json) {
        nlohmann::json out = {{"index", request.number},
                              {"from", UnfoldHeaderValue(header.from)},
                              {"to", UnfoldHeaderValue(header.to)},
                              {"subject", UnfoldHeaderValue(header.subject)},
                              {"date", UnfoldHeaderValue(header.date)},
                              {"attachments", header.attachments}};
        // With --headers-only the key is missing, not an empty string, so a reader can tell a body
        // left out from an empty one.
        if (!request.headersOnly) {
            out["body"] = body;
        }
        std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return;
    }
    std::cout << "From:\t" << EscapeCell(UnfoldHeaderValue(header.from)) << "\n"
              << "To:\t" << EscapeCell(UnfoldHeaderValue(header.to)) << "\n"
              << "Subject:\t" << EscapeCell(UnfoldHeaderValue(header.subject)) << "\n"
              << "Date:\t" << EscapeCell(UnfoldHeaderValue(header.date)) << "\n";
    for (const std::string& name : header.attachments) {
        std::cout << "Attachment:\t" << EscapeCell(name) << "\n";
    }
    // The empty line parts the header lines from the text, as in a mail message.
    if (!request.headersOnly) {
        std::cout << "\n" << body;
    }
}

// Checks the request and the output path, loads and lists the mailbox, finds the message's row,
// has the preview made, then prints. Failures up to choosing the message end the run; later ones
// only change the status, so the user still gets the texts.
int RunShow(Session& session, Arguments& arguments) {
    const ShowRequest request = TakeRequest(arguments);
    ConsoleHost& host = session.Host();
    // Checked before loading, so a refused output path costs no scan. The files and the snapshot
    // being read go along as inputs for RefuseOutput to weigh the target against.
    if (request.mhtOut) {
        std::vector<std::filesystem::path> inputs(request.source.files.begin(),
                                                  request.source.files.end());
        if (request.source.snapshot) {
            inputs.push_back(*request.source.snapshot);
        }
        if (auto refusal =
                RefuseOutput(*request.mhtOut, OutputKind::Mht, inputs, session.Options().force)) {
            throw UsageError("--mht: " + refusal->reason);
        }
    }
    const std::optional<int> loaded = LoadMailboxes(session, request.source);
    if (!loaded) {
        return kExitIncomplete;
    }
    // Without a snapshot there is just one file, so no name is needed to choose it.
    const std::size_t record = ChooseMailbox(session, request.source.snapshot ? request.file : "");
    const int listed = ListMailbox(session, record);
    // A listing failure takes precedence over the load's status, which counts only when the
    // listing went well.
    int status = listed != kExitDone ? listed : *loaded;
    const MailboxFile* mailbox = session.State().MailboxRecords[record].mailbox.get();
    if (mailbox == nullptr || !mailbox->IsOpen()) {
        return kExitIncomplete;  // ListMailbox said why
    }

    const std::vector<MessageListRow>& rows = host.Rows();
    // Users count from 1, itemData from 0: NUMBER 5 looks for itemData 4. The rows are searched
    // because a row's position need not equal its message index, and MessageChosen takes the
    // position.
    const std::int64_t index = request.number - 1;
    std::size_t row = 0;
    while (row < rows.size() && rows[row].itemData != index) {
        ++row;
    }
    if (row == rows.size()) {
        host.Problem(session.State().MailboxRecords[record].path.string() + " has no message " +
                     std::to_string(request.number) + " (it holds " +
                     std::to_string(mailbox->MessageCount()) + " messages, numbered from 1)");
        return kExitIncomplete;
    }
    ConverterState& state = session.State();
    // The message must be chosen before PreviewJob runs, since the job is given only the state and
    // the host, not the row.
    if (!MessageChosen(state, host, row)) {
        return kExitIncomplete;
    }
    PreviewJob(state, host);
    const std::filesystem::path& page = host.PreviewPage();
    // The .mht extension is the sign that the page was made. Without it the header and text are
    // still printed, but the exit status is 1.
    if (page.extension() != ".mht") {
        host.Problem("the preview of message " + std::to_string(request.number) +
                     " could not be written");
        status = kExitIncomplete;
    }
    // The text is read from the mailbox, not from the preview page, so a failed page does not cost
    // it. --headers-only skips this second read.
    const std::string body =
        request.headersOnly ? std::string() : BodyText(*mailbox, static_cast<std::uint64_t>(index));
    PrintHeader(request, host.Header(), body);
    // The copy is tried only when there is a page, so a failed preview is not reported a second
    // time as a failed copy.
    if (request.mhtOut && page.extension() == ".mht" &&
        !WritePreviewCopy(host, page, *request.mhtOut)) {
        status = kExitIncomplete;
    }
    return status;
}

const CommandRegistrar registrar(
    {"show",
     "show [--json] [--headers-only] [--mht OUT] FILE NUMBER | show ... --snapshot SNAP [FILE] "
     "NUMBER",
     "print one message: its header texts, attachment names and text (NUMBER as list prints it)",
     "  --json           one object: index, from, to, subject, date, attachments, body\n"
     "  --headers-only   leave the message text out\n"
     "  --mht OUT        also write the preview page (an MHT archive) to OUT; an existing\n"
     "                   MHT file is replaced only with --force\n"
     "  --snapshot SNAP  take the mailbox from a saved snapshot instead of scanning it\n",
     RunShow});

}  // namespace
}  // namespace tarnwick::cli
