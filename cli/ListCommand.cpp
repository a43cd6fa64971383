// tarnwick list [--json] FILE
// A header line "index\tto\tfrom\tsubject\tdate\tattachments", then one row per message as the
// message list shows it; index is the message's 0-based index in the mailbox.

#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/MailboxListing.h"

namespace tarnwick::cli {
namespace {

int RunList(Session& session, Arguments& arguments) {
    const bool json = arguments.TakeFlag("--json");
    const std::vector<std::string> files = arguments.Positionals();
    if (files.size() != 1) {
        throw UsageError(files.empty() ? "no mailbox file given" : "list takes one mailbox file");
    }
    const int status = ScanAndList(session, files.front());
    const std::vector<MessageListRow>& rows = session.Host().Rows();
    if (json) {
        nlohmann::json array = nlohmann::json::array();
        for (const MessageListRow& row : rows) {
            array.push_back({{"index", row.itemData},
                             {"to", row.to},
                             {"from", row.from},
                             {"subject", row.subject},
                             {"date", row.date},
                             {"attachments", row.hasAttachments ? 1 : 0}});
        }
        std::cout << array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return status;
    }
    std::cout << "index\tto\tfrom\tsubject\tdate\tattachments\n";
    for (const MessageListRow& row : rows) {
        std::cout << row.itemData << "\t" << EscapeCell(row.to) << "\t" << EscapeCell(row.from)
                  << "\t" << EscapeCell(row.subject) << "\t" << EscapeCell(row.date) << "\t"
                  << (row.hasAttachments ? 1 : 0) << "\n";
    }
    return status;
}

const CommandRegistrar registrar({"list", "list [--json] FILE", RunList});

}  // namespace
}  // namespace tarnwick::cli
