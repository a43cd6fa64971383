// tarnwick report [--json] FILE... | --snapshot SNAP
// What each mailbox holds before it is converted: message count, date range, total size,
// attachments, the largest message, messages without Date and about how large its PST comes
// out. Exit status 0 when every mailbox was read whole, 1 when one was not.

#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/MailboxListing.h"
#include "cli/PathArguments.h"
#include "cli/StopSignals.h"
#include "output/MailboxSurvey.h"
#include "output/MailboxSurveyText.h"

namespace tarnwick::cli {
namespace {

void PrintSurvey(const std::string& path, const MailboxSurvey& survey, std::ostream& out) {
    out << path << "\n";
    for (const std::string& line : MailboxSurveyLines(survey)) {
        out << line << "\n";
    }
}

nlohmann::json SurveyJson(const std::string& path, const MailboxSurvey& survey) {
    // A missing date becomes JSON null, because a default-built json value is null. A present one
    // becomes a plain integer.
    const auto moment = [](const std::optional<std::time_t>& when) {
        return when ? nlohmann::json(static_cast<std::int64_t>(*when)) : nlohmann::json();
    };
    // Each inner pair starts with a string, so nlohmann builds an object from the list, not an
    // array of arrays.
    return {{"path", path},
            {"messages", survey.messages},
            {"unreadable", survey.unreadable},
            {"earliest", moment(survey.earliest)},
            {"latest", moment(survey.latest)},
            {"withoutDate", survey.withoutDate},
            {"totalBytes", survey.totalBytes},
            {"attachments", survey.attachments},
            {"attachmentBytes", survey.attachmentBytes},
            {"largestMessage", survey.largestMessage},
            {"largestBytes", survey.largestBytes},
            {"estimatedPstBytes", survey.estimatedPstBytes}};
}

// Takes the flag and the option out first, so that Positionals is left with the file names. Files
// and a snapshot exclude each other, and one of them must be given.
int RunReport(Session& session, Arguments& arguments) {
    const bool json = arguments.TakeFlag("--json");
    MailboxSource source;
    if (auto snapshot = arguments.TakeValue("--snapshot")) {
        source.snapshot = *snapshot;
    }
    const std::vector<std::string> files = arguments.Positionals();
    if (files.empty() && !source.snapshot) {
        throw UsageError("no mailbox file given");
    }
    if (!files.empty() && source.snapshot) {
        throw UsageError("give mailbox files or --snapshot SNAP, not both");
    }
    source.files = AbsolutePaths(files);
    // Installed before loading, so a signal during the load is recorded too. It stays in force
    // until the function returns.
    StopOnSignals stop(session.State());
    const std::optional<int> loaded = LoadMailboxes(session, source);
    if (!loaded) {
        return kExitIncomplete;
    }
    ConverterState& state = session.State();
    // The loop below and SurveyMailbox both watch this flag, and the signal handler clears it. It
    // must be 1 here or the loop would end before its first mailbox.
    state.JobRunning.store(1);
    // Starts from the result of loading and is only ever changed to kExitIncomplete, so a later
    // good mailbox cannot hide an earlier failure.
    int status = *loaded;
    nlohmann::json all = nlohmann::json::array();
    for (const MailboxRecord& record : state.MailboxRecords) {
        if (state.JobRunning.load() == 0) {
            break;
        }
        // A mailbox that is not open gets no text block and no JSON entry. Only the exit status
        // tells of it here.
        if (!record.mailbox || !record.mailbox->IsOpen()) {
            status = kExitIncomplete;
            continue;
        }
        const MailboxSurvey survey = SurveyMailbox(*record.mailbox, record.isImm, state.JobRunning);
        if (survey.unreadable > 0) {
            status = kExitIncomplete;
        }
        // Text goes out as each survey ends. JSON is collected and printed once after the loop, so
        // the output is one array even after an early stop, and [] when nothing was surveyed.
        if (json) {
            all.push_back(SurveyJson(record.path.string(), survey));
        } else {
            PrintSurvey(record.path.string(), survey, std::cout);
        }
    }
    state.JobRunning.store(0);
    if (json) {
        std::cout << all.dump(2) << "\n";
    }
    // A stop overrides the status, since the mailboxes surveyed before it may all have been read
    // without trouble.
    return StopRequested() ? kExitIncomplete : status;
}

const CommandRegistrar registrar(
    {"report", "report [--json] FILE... | --snapshot SNAP",
     "what each mailbox holds, before converting it, and about how large its PST comes out",
     "  --json           an array of {path, messages, unreadable, earliest, latest (seconds\n"
     "                   since 1970, UTC), withoutDate, totalBytes, attachments,\n"
     "                   attachmentBytes, largestMessage, largestBytes, estimatedPstBytes}\n"
     "  --snapshot SNAP  take the mailboxes from a saved snapshot instead of scanning them\n",
     RunReport});

}  // namespace
}  // namespace tarnwick::cli
