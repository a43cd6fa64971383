/*
 * Runs a save in two steps: SaveCommand makes the checks and shows the dialog, then returns which
 * worker to start, and that worker writes, logs what failed and ends in ReportSaveEnd. The store
 * kinds open a session twice through OpenStoreSession: once in SaveCommand as a trial dropped on
 * return, and again in the shorter StoreWorker, which owns it while the longer one runs. The
 * workers set the shared JobRunning flag to 1 before writing and back to 0 after it. A worker
 * reads SaveOptions only, so the dialog must have filled them first.
 */
#include "output/SaveJob.h"

#include "output/MessageFileWriter.h"

#include "core/WorkFolder.h"
#include "output/PstOutput.h"
#include "output/VerifyOutput.h"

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
        // Reached only after OK, so a cancelled dialog leaves earlier temporary files alone. It
        // has to come before a session is opened over the same folder, or it could delete files
        // that session had put there.
        ClearFolder(*work);
    }
    host.Send(WindowMessage::UM_SHOW_OUTPUT_TAB, 0);
    if (!NeedsStore(options.kind)) {
        return SaveStart::EmlWorker;
    }
    const std::unique_ptr<store::service::StoreSession> session = OpenStoreSession(state, host);
    if (!session) {
        // OpenStoreSession has already logged the reason, so only the box is shown here; the
        // not-ready case below does both itself.
        host.ShowMessageBox(kStoreUnavailableMessage);
        return SaveStart::Nothing;
    }
    // Empty text is the sign for not ready. Any other text lets the save go on, and what it says
    // is not looked at.
    if (session->ReadinessText().empty()) {
        SendLogLine(state, host, kStoreNotReadyMessage);
        host.ShowMessageBox(kStoreNotReadyMessage);
        return SaveStart::Nothing;
    }
    return SaveStart::StoreWorker;
}

// Turns both ways of failing, an error from TempWorkFolder and a thrown StoreError, into a log
// line and a null pointer, so a caller has one thing to test. Other exception types pass through
// to the caller.
std::unique_ptr<store::service::StoreSession> OpenStoreSession(ConverterState& state,
                                                               HostPort& host) {
    Result<std::filesystem::path> work = TempWorkFolder(state.ChosenTempPath);
    if (!work) {
        SendLogLine(state, host, "The store engine cannot start: " + work.error());
        return nullptr;
    }
    try {
        return store::service::CreateStoreSession(*work);
    } catch (const store::StoreError& error) {
        SendLogLine(state, host, std::string("The store engine cannot start: ") + error.what());
        return nullptr;
    }
}

StoreSaveSummary StoreWorker(ConverterState& state, HostPort& host, const SaveOptions& options,
                             const std::filesystem::path& logFilePath) {
    const std::unique_ptr<store::service::StoreSession> session = OpenStoreSession(state, host);
    const std::unique_ptr<store::service::ProfileStore> profiles =
        store::service::SystemProfileStore();
    if (!session) {
        // The working folder went away after the Save command checked it.
        SendLogLine(state, host, "Nothing was saved.");
        ReportSaveEnd(state, host, options.destinationFolder, logFilePath);
        StoreSaveSummary summary;
        // The 1 stands for the save as a whole, not for a counted mailbox: a default summary would
        // make Complete() return true.
        summary.mailboxesNotSaved = 1;
        return summary;
    }
    // Session and profile store are passed by reference and stay owned here, so they live until
    // the report has been made.
    return StoreWorker(state, host, options, logFilePath, *session, *profiles);
}

namespace {

// The job body of the chosen kind.
StoreSaveSummary RunStoreWriter(PstSaveContext& context) {
    StoreSaveSummary summary;
    switch (context.options.kind) {
        case SaveKind::SinglePst:
            summary = SaveAsSinglePst(context);
            break;
        case SaveKind::SeparatePst:
            summary = SaveAsSeparatePsts(context);
            break;
        case SaveKind::Msg:
        case SaveKind::Rtf:
        case SaveKind::Html: {
            // One file per message: each message lives in memory only, no store file is made.
            const MessageFileSaveSummary files =
                SaveAsMessageFiles(context.state, context.host, context.options, context.filter);
            // The counts are copied one by one because the two summaries are different types.
            // filesWritten stays empty for these kinds, so a check after writing has no file to
            // look at and filesWithProblems stays 0.
            summary.messagesSaved = files.messagesSaved;
            summary.messagesNotSaved = files.messagesNotSaved;
            summary.attachmentsNotSaved = files.attachmentsNotSaved;
            summary.mailboxesNotSaved = files.mailboxesNotSaved;
            summary.messagesLeftOut = files.messagesLeftOut;
            summary.stopped = files.stopped;
            break;
        }
        case SaveKind::Eml:
            // EML never comes here: EmlWorker writes it.
            summary.mailboxesNotSaved = 1;
            break;
    }
    return summary;
}

}  // namespace

StoreSaveSummary StoreWorker(ConverterState& state, HostPort& host, const SaveOptions& options,
                             const std::filesystem::path& logFilePath,
                             store::service::StoreSession& session,
                             store::service::ProfileStore& profiles) {
    const std::filesystem::path destination = options.destinationFolder;
    state.JobRunning.store(1);
    host.ShowProgressBar(true);
    host.SetProgressPosition(0);
    MessageFilter filter(options.selection);
    // The context keeps a pointer to `filter`, so the filter is declared first and outlives it.
    // LogLeftOutMessages reads the same filter once the writer is done.
    PstSaveContext context{state, host, session, profiles, options, {}, &filter};
    if (options.attachToProfile) {
        context.profileName = session.ReadProfileName();
    }
    StoreSaveSummary summary;
    try {
        summary = RunStoreWriter(context);
    } catch (const std::exception& error) {
        // Nothing the writers expect gets here (a store error is handled where it happens);
        // whatever does ends the save with a line instead of ending the program.
        SendLogLine(state, host, std::string("The save ended early: ") + error.what());
        // When the writer throws, the assignment above never happens and `summary` still holds its
        // zeros, without the counts of what was already done. The 1 keeps Complete() false.
        summary.mailboxesNotSaved += 1;
    }
    state.JobRunning.store(0);
    LogLeftOutMessages(state, host, filter);
    // A store left open (by a writer that gave up) is not kept half-written.
    session.AbandonStore();
    host.ShowProgressBar(false);
    // Must run before Complete() is asked, since one file with problems is enough to make the save
    // incomplete.
    if (options.verifyAfterWrite) {
        summary.filesWithProblems = VerifyWrittenFiles(state, host, summary.filesWritten);
    }
    if (!summary.Complete()) {
        // With 3 messages, no attachments, 1 mailbox and 2 bad files this reads "Not everything
        // was saved: 3 message(s) and 1 mailbox(es) could not be saved, and 2 file(s) failed the
        // check; the lines above say why." Zero attachments or bad files drop their part; messages
        // and mailboxes are named even at 0.
        SendLogLine(state, host,
                    "Not everything was saved: " + std::to_string(summary.messagesNotSaved) +
                        " message(s)" +
                        (summary.attachmentsNotSaved > 0
                             ? ", " + std::to_string(summary.attachmentsNotSaved) + " attachment(s)"
                             : std::string()) +
                        " and " + std::to_string(summary.mailboxesNotSaved) +
                        " mailbox(es) could not be saved" +
                        (summary.filesWithProblems > 0
                             ? ", and " + std::to_string(summary.filesWithProblems) +
                                   " file(s) failed the check"
                             : std::string()) +
                        "; the lines above say why.");
    }
    ReportSaveEnd(state, host, destination, logFilePath);
    return summary;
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

// Gets no summary, so its wording is the same for full, partial and failed saves; callers log any
// shortfall before calling it.
void ReportSaveEnd(ConverterState& state, HostPort& host, const std::filesystem::path& destination,
                   const std::filesystem::path& logFilePath) {
    SendLogLine(state, host,
                "Saving Process Completed. destination folder path is: " + destination.string());
    const std::string logLine = "Log file path is : " + logFilePath.string();
    SendLogLine(state, host, logLine);
    host.ShowMessageBox(logLine);
}

}  // namespace tarnwick
