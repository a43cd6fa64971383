// tarnwick convert --to pst|single-pst|eml|msg|rtf|html --dest DIR [--hierarchy]
//                  [--attach-profile] FILE...
// Scans the files and saves every mailbox exactly as the Save command would: the same folders,
// names and log lines (on stderr). Ctrl-C works as Stop: the message being written is finished,
// the rest is left out, and the report still follows.
//
// Exit status: 0 when every message was saved; 1 when a mailbox could not be read, a message
// could not be read or written, an output folder could not be made or the run was stopped;
// 2 for a usage error, which includes a destination that does not exist and the PST kinds
// (pst, single-pst), which this build cannot write yet.

#include <csignal>
#include <iostream>
#include <map>

#include "cli/CommandLine.h"
#include "cli/PathArguments.h"
#include "output/MessageFileWriter.h"
#include "output/SaveDialogModel.h"
#include "output/SaveJob.h"

namespace tarnwick::cli {
namespace {

std::atomic<int>* runningJob = nullptr;

extern "C" void StopOnInterrupt(int) {
    if (runningJob != nullptr) {
        runningJob->store(0);  // lock-free, so safe in a signal handler
    }
}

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

int RunConvert(Session& session, Arguments& arguments) {
    const std::optional<std::string> to = arguments.TakeValue("--to");
    const std::optional<std::string> dest = arguments.TakeValue("--dest");
    const bool hierarchy = arguments.TakeFlag("--hierarchy");
    const bool attachProfile = arguments.TakeFlag("--attach-profile");
    const std::vector<std::string> files = arguments.Positionals();
    if (!to) {
        throw UsageError("--to is needed (pst, single-pst, eml, msg, rtf or html)");
    }
    const auto clicks = KindClicks().find(*to);
    if (clicks == KindClicks().end()) {
        throw UsageError("unknown output kind '" + *to +
                         "' (pst, single-pst, eml, msg, rtf or html)");
    }
    if (*to == "pst" || *to == "single-pst") {
        throw UsageError("--to " + *to +
                         " is not available in this build: PST output comes with the store "
                         "engine's session; --to eml, msg, rtf and html work now");
    }
    if (!dest) {
        throw UsageError("--dest is needed");
    }
    if (files.empty()) {
        throw UsageError("no mailbox file given");
    }

    // The save dialog, filled in as the options say.
    SaveDialogModel dialog;
    for (const int control : clicks->second) {
        dialog.Click(control);
    }
    if (hierarchy)
        dialog.Click(kKeepHierarchyCheck);
    if (attachProfile)
        dialog.Click(kAttachToOutlookCheck);
    dialog.SetDestinationText(*dest);
    SaveOptions options;
    if (const auto refusal = dialog.PressOk(options, PathExists)) {
        throw UsageError(*refusal + " (" + *dest + ")");
    }

    if (!session.Scan(AbsolutePaths(files))) {
        return kExitIncomplete;
    }
    int status = session.ScanStatus();
    ConverterState& state = session.State();
    const SaveStart start =
        SaveCommand(state, session.Host(), options, [](SaveOptions&) { return true; });
    if (start == SaveStart::Nothing) {
        return kExitIncomplete;
    }
    runningJob = &state.JobRunning;
    std::signal(SIGINT, StopOnInterrupt);
    // Without --log-file this run keeps no activity log file; the report says so instead of
    // naming an empty path.
    const std::filesystem::path logFile = session.Host().LogFilePath().empty()
                                              ? "(none: --log-file PATH keeps one)"
                                              : session.Host().LogFilePath();
    bool complete = false;
    if (start == SaveStart::EmlWorker) {
        complete = EmlWorker(state, session.Host(), options, logFile).Complete();
    } else {
        complete = MessageFileWorker(state, session.Host(), options, logFile).Complete();
    }
    std::signal(SIGINT, SIG_DFL);
    runningJob = nullptr;
    return complete ? status : kExitIncomplete;
}

const CommandRegistrar registrar(
    {"convert",
     "convert --to pst|single-pst|eml|msg|rtf|html --dest DIR [--hierarchy] [--attach-profile] "
     "FILE...",
     RunConvert});

}  // namespace
}  // namespace tarnwick::cli
