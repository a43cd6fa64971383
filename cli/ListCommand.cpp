// tarnwick list [--json] [--columns] FILE | list [--json] [--columns] --snapshot SNAP [FILE]
// A header line "index\tto\tfrom\tsubject\tdate\tattachments", then one row per message as the
// message list shows it; index is the message's number in the mailbox counted from 1, the
// number `show` takes and `convert --to eml` gives its file (1.eml, 2.eml, ...). Folded header
// values are shown unfolded. With --columns, or when stdout is a terminal, the rows are laid
// out in aligned columns as wide as the terminal.

#include <unistd.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/HeaderText.h"
#include "cli/MailboxListing.h"
#include "cli/PathArguments.h"
#include "cli/StopSignals.h"
#include "cli/TextColumns.h"

namespace tarnwick::cli {
namespace {

void PrintJson(const std::vector<MessageListRow>& rows) {
    nlohmann::json array = nlohmann::json::array();
    for (const MessageListRow& row : rows) {
        array.push_back({{"index", row.itemData + 1},
                         {"to", UnfoldHeaderValue(row.to)},
                         {"from", UnfoldHeaderValue(row.from)},
                         {"subject", UnfoldHeaderValue(row.subject)},
                         {"date", UnfoldHeaderValue(row.date)},
                         {"attachments", row.hasAttachments ? 1 : 0}});
    }
    std::cout << array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

std::vector<std::vector<std::string>> Cells(const std::vector<MessageListRow>& rows) {
    std::vector<std::vector<std::string>> cells = {
        {"index", "to", "from", "subject", "date", "attachments"}};
    for (const MessageListRow& row : rows) {
        cells.push_back({std::to_string(row.itemData + 1), EscapeCell(UnfoldHeaderValue(row.to)),
                         EscapeCell(UnfoldHeaderValue(row.from)),
                         EscapeCell(UnfoldHeaderValue(row.subject)),
                         EscapeCell(UnfoldHeaderValue(row.date)), row.hasAttachments ? "1" : "0"});
    }
    return cells;
}

int RunList(Session& session, Arguments& arguments) {
    const bool json = arguments.TakeFlag("--json");
    const bool columns = arguments.TakeFlag("--columns");
    MailboxSource source;
    if (auto snapshot = arguments.TakeValue("--snapshot")) {
        source.snapshot = *snapshot;
    }
    const std::vector<std::string> files = AbsolutePaths(arguments.Positionals());
    if (files.size() > 1 || (files.empty() && !source.snapshot)) {
        throw UsageError(files.empty() ? "no mailbox file given" : "list takes one mailbox file");
    }
    if (json && columns) {
        throw UsageError("--json and --columns do not go together");
    }
    StopOnSignals stop(session.State());
    if (!source.snapshot) {
        source.files = files;
    }
    const std::optional<int> loaded = LoadMailboxes(session, source);
    if (!loaded) {
        return kExitIncomplete;
    }
    const std::size_t record =
        ChooseMailbox(session, source.snapshot && !files.empty() ? files.front() : "");
    const int listed = ListMailbox(session, record);
    const int status = listed != kExitDone ? listed : *loaded;
    const std::vector<MessageListRow>& rows = session.Host().Rows();
    if (json) {
        PrintJson(rows);
    } else if (columns || ::isatty(STDOUT_FILENO) == 1) {
        std::cout << LayOutColumns(Cells(rows), TerminalWidth());
    } else {
        for (const std::vector<std::string>& cells : Cells(rows)) {
            for (std::size_t c = 0; c < cells.size(); ++c) {
                std::cout << cells[c] << (c + 1 < cells.size() ? "\t" : "\n");
            }
        }
    }
    return status;
}

const CommandRegistrar registrar(
    {"list", "list [--json | --columns] FILE | list [--json | --columns] --snapshot SNAP [FILE]",
     "print one line per message of a mailbox: number, to, from, subject, date, attachments",
     "  --json           an array of objects with those keys\n"
     "  --columns        aligned columns as wide as the terminal (the default on a terminal)\n"
     "  --snapshot SNAP  take the mailbox from a saved snapshot instead of scanning it\n"
     "                   (FILE names the mailbox when the snapshot holds several)\n",
     RunList});

}  // namespace
}  // namespace tarnwick::cli
