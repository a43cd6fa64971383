#pragma once
// A click on a row of the message list previews that message: the main window's handler of
// message 1175 and the preview worker it starts. Every preview file lives in the working
// folder, and each preview removes what the folder held before.

#include <filesystem>

#include "core/ConverterState.h"
#include "core/HostPort.h"

namespace tarnwick {

// A new ".html" file in the working folder holding the empty page (UTF-16LE with its byte
// order mark, 110 bytes). Returns its path, or empty when the folder cannot be used; when
// the file cannot be created the path is still returned.
std::filesystem::path MakeBlankPreviewPage(const ConverterState& state);

// The 1175 handler: refuses (busy message, false) while a job runs; otherwise takes the job,
// remembers the row, clears the header viewer and returns true: the caller then runs
// PreviewJob on a worker thread.
bool MessageChosen(ConverterState& state, HostPort& host, std::uint64_t row);

// The preview worker for row ChosenMessageIndex of the current mailbox: blank page first,
// then the message's page (an MHTML archive, see PreviewDocument.h) in the working folder,
// its From, To, Subject and Date in the header viewer and one attachment item per
// attachment. Always ends with JobRunning = 0.
void PreviewJob(ConverterState& state, HostPort& host);

}  // namespace tarnwick
