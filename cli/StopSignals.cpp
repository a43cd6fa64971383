/*
 * Turns SIGINT and SIGTERM into a stop request held in two atomics: the signal received and a
 * pointer to the running job's flag. The signal stays recorded after the guard ends, so
 * StopRequested remains true.
 */
#include "cli/StopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace tarnwick::cli {
namespace {

std::atomic<int> stopSignal{0};
std::atomic<std::atomic<int>*> runningFlag{nullptr};

extern "C" void OnStopSignal(int signal) {
    if (stopSignal.exchange(signal) != 0) {
        ::_exit(128 + signal);  // the second signal: no more waiting
    }
    if (std::atomic<int>* flag = runningFlag.load()) {
        flag->store(0);
    }
}

void Install(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::atomic<int>*>::is_always_lock_free);

StopOnSignals::StopOnSignals(ConverterState& state) {
    runningFlag.store(&state.JobRunning);
    Install(OnStopSignal);
}

StopOnSignals::~StopOnSignals() {
    // The handlers go before the pointer is cleared, the reverse of the constructor's order.
    Install(SIG_DFL);
    runningFlag.store(nullptr);
}

bool StopRequested() {
    return stopSignal.load() != 0;
}

void PollStop(ConverterState& state) {
    if (!StopRequested()) {
        return;
    }
    state.JobRunning.store(0);
    if (state.CurrentMailbox != nullptr) {
        state.CurrentMailbox->ContinueFlag.store(0);
    }
}

}  // namespace tarnwick::cli
