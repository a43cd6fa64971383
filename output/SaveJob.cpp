#include "output/SaveJob.h"

#include "core/WorkFolder.h"

namespace tarnwick {

SaveStart SaveCommand(ConverterState& state, HostPort& host, SaveOptions& options,
                      const std::function<bool(SaveOptions&)>& showDialog) {
    if (RefuseWhileRunning(state, host)) {
        return SaveStart::Nothing;
    }
    TreePort& tree = host.Tree();
    if (tree.GetCount() == 0) {
        host.ShowMessageBox(kNothingLoadedMessage);
        return SaveStart::Nothing;
    }
    if (tree.GetCheckedCount() == 0) {
        host.ShowMessageBox(kNothingCheckedMessage);
        return SaveStart::Nothing;
    }
    if (!showDialog(options)) {
        return SaveStart::Nothing;
    }
    // The EML writer needs no temporary files, so a working folder that cannot be used only
    // matters to the store kinds, which check it themselves.
    if (Result<std::filesystem::path> work = TempWorkFolder(state.ChosenTempPath)) {
        ClearFolder(*work);
    }
    host.Send(WindowMessage::UM_SHOW_OUTPUT_TAB, 0);
    return NeedsStore(options.kind) ? SaveStart::StoreWorker : SaveStart::EmlWorker;
}

EmlSaveSummary EmlWorker(ConverterState& state, HostPort& host, const SaveOptions& options,
                         const std::filesystem::path& logFilePath) {
    const std::filesystem::path destination = options.destinationFolder;
    state.JobRunning.store(1);
    host.ShowProgressBar(true);
    host.SetProgressPosition(0);
    EmlSaveSummary summary = SaveAsEml(state, host, options);
    host.ShowProgressBar(false);
    state.JobRunning.store(0);
    const std::uint64_t notSaved = summary.messagesNotSaved;
    if (notSaved > 0 || summary.mailboxesNotSaved > 0) {
        // The report's first line says "Completed" whatever happened; this line comes first so
        // that nobody takes a partial save for a whole one.
        SendLogLine(state, host,
                    "Not everything was saved: " + std::to_string(notSaved) + " message(s) and " +
                        std::to_string(summary.mailboxesNotSaved) +
                        " mailbox(es) could not be saved; the lines above say why.");
    }
    ReportSaveEnd(state, host, destination, logFilePath);
    return summary;
}

void ReportSaveEnd(ConverterState& state, HostPort& host, const std::filesystem::path& destination,
                   const std::filesystem::path& logFilePath) {
    SendLogLine(state, host,
                "Saving Process Completed. destination folder path is: " + destination.string());
    const std::string logLine = "Log file path is : " + logFilePath.string();
    SendLogLine(state, host, logLine);
    host.ShowMessageBox(logLine);
}

}  // namespace tarnwick
