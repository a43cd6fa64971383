#pragma once
// Ctrl-C and SIGTERM as the Stop command. The first signal asks the running job to stop: the
// job finishes or removes the file it writes, the command prints its summary and exits 1. A
// second signal means the user will not wait: the process ends at once with 128 + signal.

#include "core/ConverterState.h"

namespace tarnwick::cli {

// Installs the handlers for the life of the object; the signal clears `state.JobRunning` at
// once, and PollStop does the rest of the Stop command outside the handler.
class StopOnSignals {
  public:
    explicit StopOnSignals(ConverterState& state);
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
};

// True once a stop signal arrived during this run.
bool StopRequested();

// Called by the console host between steps (each log line, progress step and caption): after
// a signal, clears JobRunning and the current reader's ContinueFlag, as Stop does. A signal
// handler may only touch lock-free atomics, so the reader is reached from here.
void PollStop(ConverterState& state);

}  // namespace tarnwick::cli
