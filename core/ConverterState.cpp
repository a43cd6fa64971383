/*
 * Keeps one window's jobs and mailboxes in step: starting commands test JobRunning, Stop clears
 * it, and CurrentMailbox borrows a reader that MailboxRecords owns.
 */
#include "core/ConverterState.h"

#include "core/AppText.h"
#include "core/HostPort.h"

namespace tarnwick {

void ConverterState::MakeCurrent(std::size_t index) {
    // A bad index throws here, before a field has changed.
    MailboxRecord& record = MailboxRecords.at(index);
    CurrentMailbox = record.mailbox.get();
    CurrentMailboxPath = record.path;
    CurrentIsImm = record.isImm;
    CurrentHasAttachmentsFolder = record.hasAttachmentsFolder;
}

bool RefuseWhileRunning(ConverterState& state, HostPort& host) {
    // This merely tests the guard; the caller still has to set JobRunning.
    if (state.JobRunning.load() == 0) {
        return false;
    }
    host.ShowMessageBox(kBusyMessage);
    return true;
}

void ResetMailboxes(ConverterState& state) {
    for (MailboxRecord& record : state.MailboxRecords) {
        state.CurrentMailbox = record.mailbox.get();
        record.mailbox.reset();
        // Leaves no pointer to the reader just destroyed.
        state.CurrentMailbox = nullptr;
    }
    state.MailboxRecords.clear();
}

void StopCommand(ConverterState& state, HostPort& host) {
    if (state.JobRunning.load() == 0) {
        return;
    }
    if (host.ShowMessageBox(kStopQuestion, MessageBoxButtons::YesNo) != MessageBoxAnswer::Yes) {
        return;
    }
    // Stopping is a request: the flags are cleared and the worker is not waited for.
    state.JobRunning.store(0);
    if (state.CurrentMailbox != nullptr) {
        state.CurrentMailbox->ContinueFlag.store(0);
    }
}

void SendLogLine(ConverterState& state, HostPort& host, std::string line) {
    // Send returns after the handler has run, so the next line may then overwrite this one.
    state.PendingLogLine = std::move(line);
    host.Send(WindowMessage::UM_LOG_LINE);
}

void SendCaption(ConverterState& state, HostPort& host, std::string caption) {
    state.CaptionText = std::move(caption);
    host.Send(WindowMessage::UM_CAPTION_CHANGED);
}

}  // namespace tarnwick
