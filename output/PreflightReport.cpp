/*
 * Surveys the loaded mailboxes again and hands the findings, line by line, to a callback.
 * PreflightMailboxesOf first copies what is needed out of the converter state; RunPreflightReport
 * then works from that copy alone, with a new reader for each file. WithoutPadding adapts the
 * survey's lines for the log.
 */
#include "output/PreflightReport.h"

#include "output/MailboxSurvey.h"
#include "output/MailboxSurveyText.h"

namespace tarnwick {
namespace {

// "  messages:           3" as "  messages: 3": the padding lines the values up in a terminal,
// but the log pane shows a proportional font, where it only leaves ragged gaps.
std::string WithoutPadding(std::string text) {
    // Only the gap after the first colon shrinks, so later colons within a value are untouched. In
    // the example the colon is at 10 and the value at 22, so the 10 characters from 12 on go and
    // one space stays. A line with no colon, or nothing after it, is returned unchanged.
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        const std::size_t value = text.find_first_not_of(' ', colon + 1);
        if (value != std::string::npos && value > colon + 2) {
            text.erase(colon + 2, value - colon - 2);
        }
    }
    return text;
}

}  // namespace

std::vector<PreflightMailbox> PreflightMailboxesOf(const ConverterState& state) {
    std::vector<PreflightMailbox> mailboxes;
    for (const MailboxRecord& record : state.MailboxRecords) {
        // Records without a mailbox, or whose mailbox is not open, are passed over.
        if (record.mailbox && record.mailbox->IsOpen()) {
            mailboxes.push_back({record.path, record.isImm, record.mailbox->offsets});
        }
    }
    return mailboxes;
}

void RunPreflightReport(const std::vector<PreflightMailbox>& mailboxes,
                        const std::atomic<int>& running,
                        const std::function<void(std::string)>& line) {
    if (mailboxes.empty()) {
        return;
    }
    line("Pre-flight report of " + std::to_string(mailboxes.size()) +
         (mailboxes.size() == 1 ? " mailbox" : " mailboxes") +
         " (read in the background; you can go on working):");
    for (std::size_t k = 0; k < mailboxes.size(); ++k) {
        const PreflightMailbox& source = mailboxes[k];
        MailboxFile reader;
        // One unreadable file costs only its own entry; the report goes on with the next mailbox.
        if (!reader.Open(source.path)) {
            line(source.path.string() + ": cannot be read again (" + reader.OpenError() + ")");
            continue;
        }
        // The copied table spares a second scan for the message positions.
        reader.offsets = source.offsets;
        const MailboxSurvey survey = SurveyMailbox(reader, source.isImm, running);
        // Checked before any line of this mailbox is logged, so its entry appears whole or not at
        // all.
        if (running.load() == 0) {
            return;  // a part-read survey would say less than the mailbox holds
        }
        line(source.path.string());
        for (std::string& text : MailboxSurveyLines(survey)) {
            line(WithoutPadding(std::move(text)));
        }
    }
    line("Pre-flight report completed.");
}

}  // namespace tarnwick
