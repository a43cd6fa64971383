/*
 * Reports each mailbox record of the session in record order: text goes out line by line, while
 * JSON is gathered into one array and written after the loop, so no records give "[]" in JSON and
 * no output in text.
 */
#include "cli/MailboxReport.h"

#include <nlohmann/json.hpp>

namespace tarnwick::cli {

int PrintMailboxes(Session& session, bool json, std::ostream& out) {
    const int status = session.ScanStatus();
    nlohmann::json array = nlohmann::json::array();
    for (const MailboxRecord& record : session.State().MailboxRecords) {
        const bool readable = record.mailbox && record.mailbox->IsOpen();
        const std::string path = record.path.string();
        if (json) {
            // The count starts as null and is replaced only for an open mailbox, so the key is
            // present in each entry.
            nlohmann::json entry = {
                {"path", JsonPathText(path)}, {"imm", record.isImm}, {"messages", nullptr}};
            if (readable) {
                entry["messages"] = record.mailbox->MessageCount();
            }
            array.push_back(entry);
        } else if (readable) {
            out << record.mailbox->MessageCount() << "\t" << EscapeCell(path) << "\n";
        } else {
            out << "-\t" << EscapeCell(path) << "\n";
        }
    }
    if (json) {
        out << array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
    return status;
}

}  // namespace tarnwick::cli
