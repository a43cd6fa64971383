// tarnwick list [--json] [--columns] FILE | list [--json] [--columns] --snapshot SNAP [FILE]
// A header line "index\tto\tfrom\tsubject\tdate\tattachments", then one row per message as the
// message list shows it; index is the message's number in the mailbox counted from 1, the
// number `show` takes and `convert --to eml` gives its file (1.eml, 2.eml, ...). Folded header
// values are shown unfolded. With --columns, or when stdout is a terminal, the rows are laid
// out in aligned columns as wide as the terminal. Rows are printed as they are made.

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

std::vector<std::string> HeaderCells() {
    return {"index", "to", "from", "subject", "date", "attachments"};
}

std::vector<std::string> Cells(const MessageListRow& row) {
    return {std::to_string(row.itemData + 1),        EscapeCell(UnfoldHeaderValue(row.to)),
            EscapeCell(UnfoldHeaderValue(row.from)), EscapeCell(UnfoldHeaderValue(row.subject)),
            EscapeCell(UnfoldHeaderValue(row.date)), row.hasAttachments ? "1" : "0"};
}

// Prints the rows of a listing as the list fill makes them, so that memory does not grow with
// the number of messages. JSON is written element by element as one indented array; aligned
// columns take their widths from the first kMeasuredRows rows (the header included) and keep
// them for the rest, so that every line lines up: a later cell wider than its column is cut
// like any other.
class RowPrinter {
  public:
    enum class Form { Tabs, Json, Columns };
    static constexpr std::size_t kMeasuredRows = 1000;

    explicit RowPrinter(Form form) : form_(form) {
        if (form_ == Form::Tabs) {
            PrintTabs(HeaderCells());
        } else if (form_ == Form::Columns) {
            measured_.push_back(HeaderCells());
        }
    }

    void Add(const MessageListRow& row) {
        if (form_ == Form::Json) {
            PrintJson(row);
        } else if (form_ == Form::Tabs) {
            PrintTabs(Cells(row));
        } else if (widths_.empty()) {
            measured_.push_back(Cells(row));
            if (measured_.size() == kMeasuredRows) {
                PrintMeasured();
            }
        } else {
            std::cout << LayOutRow(Cells(row), widths_);
        }
    }

    // Ends the array, or prints the columns when fewer rows came than are measured.
    void Finish() {
        if (form_ == Form::Json) {
            std::cout << (elements_ == 0 ? "[]\n" : "\n]\n");
        } else if (form_ == Form::Columns && widths_.empty()) {
            PrintMeasured();
        }
    }

  private:
    static void PrintTabs(const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            line += cells[c];
            line += c + 1 < cells.size() ? '\t' : '\n';
        }
        std::cout << line;
    }

    // One element as it stands inside an array printed with an indent of two.
    void PrintJson(const MessageListRow& row) {
        const nlohmann::json element = {
            {"index", row.itemData + 1},           {"to", UnfoldHeaderValue(row.to)},
            {"from", UnfoldHeaderValue(row.from)}, {"subject", UnfoldHeaderValue(row.subject)},
            {"date", UnfoldHeaderValue(row.date)}, {"attachments", row.hasAttachments ? 1 : 0}};
        const std::string text =
            element.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        // Strings are printed escaped, so every line break of `text` is one of the layout's.
        std::string indented = elements_++ == 0 ? "[\n  " : ",\n  ";
        for (const char c : text) {
            indented += c;
            if (c == '\n') {
                indented += "  ";
            }
        }
        std::cout << indented;
    }

    void PrintMeasured() {
        widths_ = ColumnWidths(measured_, TerminalWidth());
        for (const std::vector<std::string>& cells : measured_) {
            std::cout << LayOutRow(cells, widths_);
        }
        measured_.clear();
        measured_.shrink_to_fit();
    }

    Form form_;
    std::size_t elements_ = 0;
    std::vector<std::vector<std::string>> measured_;
    std::vector<std::size_t> widths_;
};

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
    RowPrinter printer(json                                      ? RowPrinter::Form::Json
                       : columns || ::isatty(STDOUT_FILENO) == 1 ? RowPrinter::Form::Columns
                                                                 : RowPrinter::Form::Tabs);
    session.Host().StreamRows([&printer](const MessageListRow& row) { printer.Add(row); });
    const int listed = ListMailbox(session, record);
    session.Host().StreamRows(nullptr);
    printer.Finish();
    return listed != kExitDone ? listed : *loaded;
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
