// tarnwick convert --to pst|single-pst|eml|msg|rtf|html --dest DIR [--hierarchy]
//                  [--mail-folder-tree] [--attach-profile] [--verify] [--after DATE]
//                  [--before DATE] [--skip-duplicates] [--split-size SIZE] [--labels-as-folders]
//                  FILE... | --snapshot SNAP
// Scans the files (or loads the snapshot) and saves every mailbox exactly as the Save command
// would: the same folders, names and activity log lines. Ctrl-C or SIGTERM works as Stop: the
// message being written is finished, the rest is left out (a PST being filled is still
// completed), and the summary still follows. --verify checks every PST written and logs what
// the check found. --after and --before keep only the messages dated in that range, and
// --skip-duplicates saves each message once; the log and the summary say how many were left
// out. --labels-as-folders sorts the messages of a Google Takeout mailbox into folders named
// after their labels, below the mailbox's own folder. --mail-folder-tree saves the mailboxes of
// a Thunderbird folder tree into the folders of that tree (output/MailFolderTree.h).
//
// Exit status: 0 when every message was saved; 1 when a mailbox could not be read, a message
// could not be read or written, an output folder or PST could not be made or written, a PST
// failed the check or the run was stopped; 2 for a usage error, which includes a destination
// that is missing, not a folder or not writable.

#include <algorithm>
#include <iostream>
#include <map>

#include "cli/CommandLine.h"
#include "cli/MailboxListing.h"
#include "cli/OutputGuard.h"
#include "cli/PathArguments.h"
#include "cli/StopSignals.h"
#include "output/PstParts.h"
#include "output/SaveDialogModel.h"
#include "output/SaveJob.h"
#include "output/StoreSaveSummary.h"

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
    bool mailFolderTree = false;
    bool attachProfile = false;
    bool verify = false;
    MessageSelection selection;
    std::uint64_t splitBytes = 0;
    bool labelsAsFolders = false;
    MailboxSource source;
};

std::optional<std::time_t> TakeMoment(Arguments& arguments, const std::string& name) {
    const std::optional<std::string> text = arguments.TakeValue(name);
    if (!text) {
        return std::nullopt;
    }
    const std::optional<std::time_t> when = ParseIsoMoment(*text);
    if (!when) {
        throw UsageError(name + " '" + *text +
                         "' is not a date: give YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM]");
    }
    return when;
}

MessageSelection TakeSelection(Arguments& arguments) {
    MessageSelection selection;
    selection.after = TakeMoment(arguments, "--after");
    selection.before = TakeMoment(arguments, "--before");
    if (selection.after && selection.before && *selection.after >= *selection.before) {
        throw UsageError("--after must come before --before: no message could be saved");
    }
    selection.skipDuplicates = arguments.TakeFlag("--skip-duplicates");
    return selection;
}

ConvertRequest TakeRequest(Arguments& arguments) {
    ConvertRequest request;
    const std::optional<std::string> to = arguments.TakeValue("--to");
    const std::optional<std::string> dest = arguments.TakeValue("--dest");
    request.hierarchy = arguments.TakeFlag("--hierarchy");
    request.mailFolderTree = arguments.TakeFlag("--mail-folder-tree");
    request.attachProfile = arguments.TakeFlag("--attach-profile");
    request.verify = arguments.TakeFlag("--verify");
    request.selection = TakeSelection(arguments);
    request.labelsAsFolders = arguments.TakeFlag("--labels-as-folders");
    if (auto split = arguments.TakeValue("--split-size")) {
        const std::optional<std::uint64_t> bytes = ParseByteSize(*split);
        if (!bytes || *bytes < kSmallestPstSplitBytes) {
            throw UsageError("--split-size '" + *split +
                             "' is not a size of 1M or more (such as 700M, 4G or 10G)");
        }
        request.splitBytes = *bytes;
    }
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
    if (request.splitBytes != 0 && request.kind != "pst" && request.kind != "single-pst") {
        throw UsageError("--split-size goes with --to pst or --to single-pst only");
    }
    if (request.verify && request.kind != "pst" && request.kind != "single-pst") {
        throw UsageError("--verify goes with --to pst or --to single-pst only");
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
    options.verifyAfterWrite = request.verify;
    options.selection = request.selection;
    options.pstSplitBytes = request.splitBytes;
    options.labelsAsFolders = request.labelsAsFolders;
    options.mailFolderTree = request.mailFolderTree;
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

// The end of the summary line, the same for every kind.
std::string Shortfall(std::uint64_t messagesNotSaved, std::uint64_t mailboxesNotSaved, bool stopped,
                      std::uint64_t messagesLeftOut) {
    std::string text;
    if (messagesLeftOut > 0) {
        text += "; " + std::to_string(messagesLeftOut) +
                " message(s) left out as asked (the log says why)";
    }
    if (messagesNotSaved > 0 || mailboxesNotSaved > 0) {
        text += "; " + std::to_string(messagesNotSaved) + " message(s) and " +
                std::to_string(mailboxesNotSaved) +
                " mailbox(es) could not be saved (the lines above say why)";
    }
    if (stopped) {
        text += "; stopped before the end, the rest was not saved";
    }
    return text + ".";
}

void Summarize(ConsoleHost& host, const EmlSaveSummary& summary, const std::string& dest) {
    host.Summary("Saved " + std::to_string(summary.messagesSaved) + " message(s) as .eml files " +
                 WhereSaved(host, dest) +
                 Shortfall(summary.messagesNotSaved, summary.mailboxesNotSaved, summary.stopped,
                           summary.messagesLeftOut));
}

void Summarize(ConsoleHost& host, const StoreSaveSummary& summary, const std::string& kind,
               const std::string& dest) {
    if (kind != "pst" && kind != "single-pst") {
        std::string text = "Saved " + std::to_string(summary.messagesSaved) + " message(s) as ." +
                           kind + " files " + WhereSaved(host, dest);
        if (summary.attachmentsNotSaved > 0) {
            text += "; " + std::to_string(summary.attachmentsNotSaved) +
                    " attachment(s) could not be saved";
        }
        host.Summary(text + Shortfall(summary.messagesNotSaved, summary.mailboxesNotSaved,
                                      summary.stopped, summary.messagesLeftOut));
        return;
    }
    std::string files;
    for (const std::filesystem::path& file : summary.filesWritten) {
        files += (files.empty() ? "" : ", ") + file.string();
    }
    std::string text = "Saved " + std::to_string(summary.messagesSaved) + " message(s) into " +
                       std::to_string(summary.filesWritten.size()) + " PST file(s)" +
                       (files.empty() ? std::string() : ": " + files);
    if (summary.filesWithProblems > 0) {
        text += "; the check found problems in " + std::to_string(summary.filesWithProblems) +
                " of them";
    }
    host.Summary(text + Shortfall(summary.messagesNotSaved, summary.mailboxesNotSaved,
                                  summary.stopped, summary.messagesLeftOut));
}

// Runs the worker the Save command chose and prints the summary; true when all was saved.
bool RunWorker(ConsoleHost& host, ConverterState& state, SaveStart start,
               const SaveOptions& options, const ConvertRequest& request) {
    const std::string& dest = request.dest;
    // Without --log-file this run keeps no activity log file; the report says so instead of
    // naming an empty path.
    const std::filesystem::path logFile =
        host.LogFilePath().empty() ? "(none: --log-file PATH keeps one)" : host.LogFilePath();
    if (start == SaveStart::StoreWorker) {
        StoreSaveSummary summary;
        if (!StopRequested()) {
            summary = StoreWorker(state, host, options, logFile);
        }
        summary.stopped = summary.stopped || StopRequested();
        Summarize(host, summary, request.kind, dest);
        return summary.Complete();
    }
    EmlSaveSummary summary;
    if (!StopRequested()) {
        summary = EmlWorker(state, host, options, logFile);
    }
    summary.stopped = summary.stopped || StopRequested();
    Summarize(host, summary, dest);
    return summary.Complete();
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
    if (start == SaveStart::Nothing) {
        return kExitIncomplete;
    }
    return RunWorker(session.Host(), state, start, chosen, request) ? *loaded : kExitIncomplete;
}

const CommandRegistrar registrar(
    {"convert",
     "convert --to pst|single-pst|eml|msg|rtf|html --dest DIR [--hierarchy] [--mail-folder-tree] "
     "[--attach-profile] [--verify] [--after DATE] [--before DATE] [--skip-duplicates] "
     "[--split-size SIZE] [--labels-as-folders] FILE... | --snapshot SNAP",
     "save the messages of mailboxes as PST files, or as one EML, MSG, RTF or HTML file each",
     "  --to KIND        eml (one .eml file per message: 1.eml, 2.eml, ...), pst, single-pst,\n"
     "                   msg, rtf or html; any case\n"
     "  --dest DIR       the existing folder the output goes into\n"
     "  --hierarchy      rebuild each mailbox's absolute folder path below DIR\n"
     "                   (DIR/home/me/Mail/Inbox.mbox/1.eml instead of DIR/Inbox.mbox/1.eml)\n"
     "  --mail-folder-tree  save the mailboxes of a Thunderbird folder tree (Inbox,\n"
     "                   Inbox.sbd/Work, Inbox.sbd/Work.sbd/2019) into the folders of that\n"
     "                   tree (Inbox, Inbox/Work, Inbox/Work/2019; in a PST Inbox > Work >\n"
     "                   2019) instead of their paths; the tree starts at the deepest folder\n"
     "                   holding every account folder given (Local Folders for one account);\n"
     "                   .msf index files and empty mailboxes are passed over\n"
     "  --to msg|rtf|html one file per message (1.msg, ...); RTF and HTML put the attachments\n"
     "                   in <mailbox>_Attachment/ beside them\n"
     "  --to pst         one PST file per mailbox (INBOX.MBOX.PST); single-pst: one for all\n"
     "                   (Resultant.pst); a name already taken gets a number in front\n"
     "  --attach-profile (pst, single-pst) add the PST to the mail profile; this system has\n"
     "                   none, so the log says where the file is instead\n"
     "  --verify         (pst, single-pst) check every PST written and log what was found\n"
     "  --after DATE     save only messages dated from DATE on (YYYY-MM-DD is the start of\n"
     "                   that day, UTC; YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM] a moment); the date\n"
     "                   is the Date field, else the newest Received time; messages with\n"
     "                   neither are left out\n"
     "  --before DATE    save only messages dated before DATE\n"
     "  --skip-duplicates  save a message met before in this run only once: the same\n"
     "                   Message-ID and body, or without Message-ID the same bytes\n"
     "  --split-size SIZE  (pst, single-pst) start a new part before a PST passes SIZE\n"
     "                   (700M, 4G, 10G; at least 1M): Resultant.pst, Resultant (2).pst,\n"
     "                   ...; each part is a complete PST, a message is never split\n"
     "  --labels-as-folders  Google Takeout mailboxes: put each message into the folder of\n"
     "                   its first label (Work/Projects: Projects inside Work), below the\n"
     "                   mailbox's folder; one without a folder label stays in that folder;\n"
     "                   the labels Unread and Starred make it unread and flagged (pst, msg)\n"
     "  --snapshot SNAP  take the mailboxes from a saved snapshot instead of scanning them\n",
     RunConvert});

}  // namespace
}  // namespace tarnwick::cli
