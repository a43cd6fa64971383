#pragma once
// The Save command and the EML worker: the checks before the save dialog, the dialog, the
// hand-over to the worker that runs the writer, and the report at the end.

#include <filesystem>
#include <functional>

#include "core/ConverterState.h"
#include "core/HostPort.h"
#include "output/EmlWriter.h"
#include "output/SaveOptions.h"

namespace tarnwick {

inline constexpr const char* kNothingLoadedMessage = "Please select Mbox file to save data.";
inline constexpr const char* kNothingCheckedMessage = "Please select folder(s) to save.";

// What the caller starts after the Save command.
enum class SaveStart {
    Nothing,      // refused or cancelled; the user has been told why when it was refused
    EmlWorker,    // SaveKind::Eml: start EmlWorker
    StoreWorker,  // the store kinds: the store engine prepares its session and runs its worker
};

// The Save command (UI thread). `showDialog` shows the save dialog modally and, on OK, has
// written `options`; it returns whether OK was pressed.
SaveStart SaveCommand(ConverterState& state, HostPort& host, SaveOptions& options,
                      const std::function<bool(SaveOptions&)>& showDialog);

// The EML worker (a worker thread): runs Save as EML into the destination, then reports.
// `logFilePath` is the activity log file this run writes.
EmlSaveSummary EmlWorker(ConverterState& state, HostPort& host, const SaveOptions& options,
                         const std::filesystem::path& logFilePath);

// The report that ends every save: where the output went, where the log file is, and a box
// with the log file's path.
void ReportSaveEnd(ConverterState& state, HostPort& host, const std::filesystem::path& destination,
                   const std::filesystem::path& logFilePath);

}  // namespace tarnwick
