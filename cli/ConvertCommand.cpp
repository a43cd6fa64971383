// tarnwick convert --to pst|single-pst|eml|msg|rtf|html --dest DIR [--hierarchy]
//                  [--attach-profile] FILE... | --snapshot SNAP
// Scans the files (or loads the snapshot) and saves every mailbox exactly as the Save command
// would: the same folders, names and activity log lines. Ctrl-C or SIGTERM works as Stop: the
// message being written is finished, the rest is left out, and the summary still follows.
//
// Exit status: 0 when every message was saved; 1 when a mailbox could not be read, a message
// could not be read or written, an output folder could not be made or the run was stopped;
// 2 for a usage error, which includes a destination that is missing, not a folder or not
// writable, and the store kinds (pst, single-pst, msg, rtf, html), which this build cannot
// write yet.

#include <algorithm>
#include <iostream>
#include <map>

#include "cli/CommandLine.h"
#include "cli/MailboxListing.h"
#include "cli/OutputGuard.h"
#include "cli/PathArguments.h"
#include "cli/StopSignals.h"
#include "output/SaveDialogModel.h"
#include "output/SaveJob.h"

namespace tarnwick::cli {
namespace {

// The radio buttons a user would click in the save dialog for each kind.
const std::map<std::string, std::vector<int>>& KindClicks() {
    static const std::map<std::string, std::vector<int>> clicks = {
        {"eml", {kSaveAsEmlRadio}},
        {"msg", {kSaveAsMsgRadio}},
        {"rtf", {kSaveAsRtfRadio}},
        {"html", {kSaveAsHtmlRadio}},
        {"pst", {kSaveAsPstRadio, kSeparatePstRadio}},
        {"single-pst", {kSaveAsPstRadio, kSinglePstRadio}},
    };
    return clicks;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct ConvertRequest {
    std::string kind;
    std::string dest;
    bool hierarchy = false;
    bool attachProfile = false;
    MailboxSource source;
};

ConvertRequest TakeRequest(Arguments& arguments) {
    ConvertRequest request;
    const std::optional<std::string> to = arguments.TakeValue("--to");
    const std::optional<std::string> dest = arguments.TakeValue("--dest");
    request.hierarchy = arguments.TakeFlag("--hierarchy");
    request.attachProfile = arguments.TakeFlag("--attach-profile");
    if (auto snapshot = arguments.TakeValue("--snapshot")) {
        request.source.snapshot = *snapshot;
    }
    const std::vector<std::string> files = arguments.Positionals();
    if (!to) {
        throw UsageError("--to is needed (pst, single-pst, eml, msg, rtf or html)");
    }
    request.kind = Lower(*to);
    if (KindClicks().count(request.kind) == 0) {
        throw UsageError("unknown output kind '" + *to +
                         "' (pst, single-pst, eml, msg, rtf or html)");
    }
    if (request.attachProfile && request.kind != "pst" && request.kind != "single-pst") {
        throw UsageError("--attach-profile goes with --to pst or --to single-pst only");
    }
    if (request.kind != "eml") {
        throw UsageError("--to " + request.kind +
                         " is not available in this build: PST, MSG, RTF and HTML output come "
                         "with the store engine; --to eml works now");
    }
    if (!dest) {
        throw UsageError("--dest is needed (the folder the output goes into)");
    }
    request.dest = *dest;
    if (files.empty() && !request.source.snapshot) {
        throw UsageError("no mailbox file given");
    }
    if (!files.empty() && request.source.snapshot) {
        throw UsageError("give mailbox files or --snapshot SNAP, not both");
    }
    request.source.files = AbsolutePaths(files);
    return request;
}

SaveOptions FillSaveDialog(const ConvertRequest& request) {
    SaveDialogModel dialog;
    for (const int control : KindClicks().at(request.kind)) {
        dialog.Click(control);
    }
    if (request.hierarchy)
        dialog.Click(kKeepHierarchyCheck);
    if (request.attachProfile)
        dialog.Click(kAttachToOutlookCheck);
    dialog.SetDestinationText(request.dest);
    SaveOptions options;
    if (const auto refusal = dialog.PressOk(options, PathExists)) {
        throw UsageError(*refusal + " (" + request.dest + ")");
    }
    return options;
}

// Where the messages went: the one folder, or how many below the destination.
std::string WhereSaved(const ConsoleHost& host, const std::string& dest) {
    const std::vector<std::string>& folders = host.SavedFolders();
    if (folders.size() == 1) {
        return "in " + folders.front();
    }
    return "in " + std::to_string(folders.size()) + " folders below " + dest;
}

void Summarize(ConsoleHost& host, const EmlSaveSummary& summary, const std::string& dest) {
    std::string text = "Saved " + std::to_string(summary.messagesSaved) +
                       " message(s) as .eml files " + WhereSaved(host, dest);
    if (summary.messagesNotSaved > 0 || summary.mailboxesNotSaved > 0) {
        text += "; " + std::to_string(summary.messagesNotSaved) + " message(s) and " +
                std::to_string(summary.mailboxesNotSaved) +
                " mailbox(es) could not be saved (the lines above say why)";
    }
    if (summary.stopped) {
        text += "; stopped before the end, the rest was not saved";
    }
    host.Summary(text + ".");
}

int RunConvert(Session& session, Arguments& arguments) {
    const ConvertRequest request = TakeRequest(arguments);
    if (auto refusal = RefuseDestinationFolder(request.dest)) {
        throw UsageError("--dest: " + *refusal);
    }
    const SaveOptions options = FillSaveDialog(request);

    StopOnSignals stop(session.State());
    const std::optional<int> loaded = LoadMailboxes(session, request.source);
    if (!loaded) {
        return kExitIncomplete;
    }
    ConverterState& state = session.State();
    SaveOptions chosen = options;
    const SaveStart start =
        SaveCommand(state, session.Host(), chosen, [](SaveOptions&) { return true; });
    if (start != SaveStart::EmlWorker) {
        return kExitIncomplete;
    }
    // Without --log-file this run keeps no activity log file; the report says so instead of
    // naming an empty path.
    const std::filesystem::path logFile = session.Host().LogFilePath().empty()
                                              ? "(none: --log-file PATH keeps one)"
                                              : session.Host().LogFilePath();
    EmlSaveSummary summary;
    if (!StopRequested()) {
        summary = EmlWorker(state, session.Host(), chosen, logFile);
    }
    summary.stopped = summary.stopped || StopRequested();
    Summarize(session.Host(), summary, request.dest);
    return summary.Complete() ? *loaded : kExitIncomplete;
}

const CommandRegistrar registrar(
    {"convert",
     "convert --to pst|single-pst|eml|msg|rtf|html --dest DIR [--hierarchy] [--attach-profile] "
     "FILE... | --snapshot SNAP",
     "save the messages of mailboxes as EML (or PST, MSG, RTF, HTML) files",
     "  --to KIND        eml (one .eml file per message: 1.eml, 2.eml, ...), pst, single-pst,\n"
     "                   msg, rtf or html; any case\n"
     "  --dest DIR       the existing folder the output goes into\n"
     "  --hierarchy      rebuild each mailbox's absolute folder path below DIR\n"
     "                   (DIR/home/me/Mail/Inbox.mbox/1.eml instead of DIR/Inbox.mbox/1.eml)\n"
     "  --attach-profile (pst, single-pst) attach the PST to the mail profile\n"
     "  --snapshot SNAP  take the mailboxes from a saved snapshot instead of scanning them\n",
     RunConvert});

}  // namespace
}  // namespace tarnwick::cli
