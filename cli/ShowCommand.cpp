// tarnwick show [--json] [--mht OUT] FILE INDEX
// The header texts and attachment names of message INDEX (0-based, as `list` prints it), as
// the preview shows them; --mht also writes the preview page to OUT.

#include <charconv>
#include <iostream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "cli/CommandLine.h"
#include "cli/MailboxListing.h"
#include "content/PreviewJob.h"
#include "core/AtomicFile.h"
#include "core/ReadOnlyFile.h"

namespace tarnwick::cli {
namespace {

std::int64_t ParseIndex(const std::string& text) {
    std::int64_t index = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (error != std::errc() || end != text.data() + text.size() || index < 0) {
        throw UsageError("INDEX must be a message index (0, 1, 2, ...), not \"" + text + "\"");
    }
    return index;
}

int RunShow(Session& session, Arguments& arguments) {
    const bool json = arguments.TakeFlag("--json");
    const std::optional<std::string> mhtOut = arguments.TakeValue("--mht");
    const std::vector<std::string> words = arguments.Positionals();
    if (words.size() != 2) {
        throw UsageError("show takes a mailbox file and a message index");
    }
    const std::int64_t index = ParseIndex(words[1]);
    int status = ScanAndList(session, words[0]);

    const std::vector<MessageListRow>& rows = session.Host().Rows();
    std::size_t row = 0;
    while (row < rows.size() && rows[row].itemData != index) {
        ++row;
    }
    if (row == rows.size()) {
        std::cerr << "tarnwick: " << words[0] << " has no message " << index << " (it holds "
                  << rows.size() << " listed messages)\n";
        return kExitIncomplete;
    }
    ConverterState& state = session.State();
    if (!MessageChosen(state, session.Host(), row)) {
        return kExitIncomplete;
    }
    PreviewJob(state, session.Host());
    const HeaderTexts& header = session.Host().Header();
    const std::filesystem::path& page = session.Host().PreviewPage();
    if (page.extension() != ".mht") {
        std::cerr << "tarnwick: the preview of message " << index << " could not be written\n";
        status = kExitIncomplete;
    }

    if (json) {
        nlohmann::json out = {{"index", index},      {"from", header.from},
                              {"to", header.to},     {"subject", header.subject},
                              {"date", header.date}, {"attachments", header.attachments}};
        std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        std::cout << "From:\t" << EscapeCell(header.from) << "\n"
                  << "To:\t" << EscapeCell(header.to) << "\n"
                  << "Subject:\t" << EscapeCell(header.subject) << "\n"
                  << "Date:\t" << EscapeCell(header.date) << "\n";
        for (const std::string& name : header.attachments) {
            std::cout << "Attachment:\t" << EscapeCell(name) << "\n";
        }
    }

    if (mhtOut && page.extension() == ".mht") {
        // Written beside OUT and renamed over it: a link at OUT is replaced, never followed.
        std::string bytes;
        ReadOnlyFile preview;
        bool read = preview.Open(page) && preview.IsRegularFile();
        if (read) {
            bytes.resize(static_cast<std::size_t>(preview.Size()));
            read = preview.ReadAt(0, bytes) == bytes.size();
        }
        const std::optional<std::string> failure =
            read ? WriteFileAtomically(*mhtOut, bytes)
                 : std::optional<std::string>("cannot read the preview page " + page.string());
        if (failure) {
            std::cerr << "tarnwick: cannot write " << *mhtOut << ": " << *failure << "\n";
            status = kExitIncomplete;
        }
    }
    return status;
}

const CommandRegistrar registrar({"show", "show [--json] [--mht OUT] FILE INDEX", RunShow});

}  // namespace
}  // namespace tarnwick::cli
