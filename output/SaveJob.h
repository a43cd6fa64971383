#pragma once
// The Save command and the EML worker: the checks before the save dialog, the dialog, the
// hand-over to the worker that runs the writer, and the report at the end.

#include <filesystem>
#include <functional>

#include "core/ConverterState.h"
#include "core/HostPort.h"
#include "output/EmlWriter.h"
#include "output/SaveOptions.h"
#include "output/StoreSaveSummary.h"
#include "store/service/ProfileStore.h"
#include "store/service/StoreSession.h"

namespace tarnwick {

inline constexpr const char* kNothingLoadedMessage = "Please select Mbox file to save data.";
inline constexpr const char* kNothingCheckedMessage = "Please select folder(s) to save.";
inline constexpr const char* kStoreUnavailableMessage =
    "Saving process stopped,Please register \"Redemption64.dll\" to process the saving process.";
inline constexpr const char* kStoreNotReadyMessage =
    "Please install MS Outlook(2000,2003,2007 or higher version) and configured it properly on "
    "your system to run application.";

// What the caller starts after the Save command.
enum class SaveStart {
    Nothing,      // refused or cancelled; the user has been told why when it was refused
    EmlWorker,    // SaveKind::Eml: start EmlWorker
    StoreWorker,  // the store kinds: the store engine prepares its session and runs its worker
};

// The Save command (UI thread). `showDialog` shows the save dialog modally and, on OK, has
// written `options`; it returns whether OK was pressed. For the store kinds it also makes
// sure the store engine can start (it needs the working folder); when it cannot, the reason
// is logged, the user is told and nothing starts.
SaveStart SaveCommand(ConverterState& state, HostPort& host, SaveOptions& options,
                      const std::function<bool(SaveOptions&)>& showDialog);

// The EML worker (a worker thread): runs Save as EML into the destination, then reports.
// `logFilePath` is the activity log file this run writes.
EmlSaveSummary EmlWorker(ConverterState& state, HostPort& host, const SaveOptions& options,
                         const std::filesystem::path& logFilePath);

// The store worker (a worker thread) for the kinds that go through the store engine: runs the
// writer of the chosen kind into the destination, checks what it wrote when
// options.verifyAfterWrite is set, then reports. Makes its own store session over the native
// engine.
StoreSaveSummary StoreWorker(ConverterState& state, HostPort& host, const SaveOptions& options,
                             const std::filesystem::path& logFilePath);
// The same over a given session and profile store (tests give fakes).
StoreSaveSummary StoreWorker(ConverterState& state, HostPort& host, const SaveOptions& options,
                             const std::filesystem::path& logFilePath,
                             store::service::StoreSession& session,
                             store::service::ProfileStore& profiles);

// The store session a save works through, made over the working folder. Null when the engine
// cannot start; the reason is then logged.
std::unique_ptr<store::service::StoreSession> OpenStoreSession(ConverterState& state,
                                                               HostPort& host);

// The report that ends every save: where the output went, where the log file is, and a box
// with the log file's path.
void ReportSaveEnd(ConverterState& state, HostPort& host, const std::filesystem::path& destination,
                   const std::filesystem::path& logFilePath);

}  // namespace tarnwick
