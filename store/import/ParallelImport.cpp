#include "store/import/ParallelImport.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "store/import/EmlImport.h"

namespace tarnwick::store {
namespace {

// Source bytes in flight at most (one message is always let through, however big).
constexpr std::size_t kBytesInFlight = 32U << 20;

struct Slot {
    enum class State { Empty, Ready, Skipped, Failed };
    State state = State::Empty;
    mapi::Message message;
    std::exception_ptr error;
    std::size_t bytes = 0;
};

}  // namespace

unsigned DefaultImportThreads() {
    return std::thread::hardware_concurrency() >= 3 ? 2 : 1;
}

void ImportInOrder(std::size_t count,
                   const std::function<std::optional<std::string>(std::size_t)>& bytesOf,
                   const std::function<void(std::size_t, mapi::Message&&)>& consume,
                   unsigned threads) {
    if (count == 0)
        return;
    if (threads == 0)
        threads = DefaultImportThreads();
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    const std::size_t window = 16 * static_cast<std::size_t>(threads);

    std::vector<Slot> ring(window);
    std::mutex mutex;  // guards everything below and the ring
    std::condition_variable ready;
    std::condition_variable space;
    std::size_t nextClaim = 0;
    std::size_t nextConsume = 0;
    std::size_t bytesInFlight = 0;
    bool abort = false;
    // Who sleeps: the consumer waiting for its next message, workers waiting for room. A
    // wake-up goes out only to a sleeper, one at a time.
    bool consumerWaiting = false;
    unsigned workersWaiting = 0;
    std::mutex sourceMutex;  // bytesOf is called one at a time

    auto worker = [&] {
        while (true) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex);
                ++workersWaiting;
                space.wait(lock, [&] {
                    return abort || nextClaim >= count ||
                           (nextClaim < nextConsume + window &&
                            (bytesInFlight < kBytesInFlight || nextClaim == nextConsume));
                });
                --workersWaiting;
                if (abort || nextClaim >= count)
                    return;
                i = nextClaim++;
                if (workersWaiting > 0 && nextClaim < nextConsume + window)
                    space.notify_one();  // room for more than this one
            }
            Slot result;
            try {
                std::optional<std::string> bytes;
                {
                    std::lock_guard source(sourceMutex);
                    bytes = bytesOf(i);
                }
                if (!bytes) {
                    result.state = Slot::State::Skipped;
                } else {
                    result.bytes = bytes->size();
                    {
                        std::lock_guard lock(mutex);
                        bytesInFlight += result.bytes;
                    }
                    result.message = ImportMessage(*bytes);
                    result.state = Slot::State::Ready;
                }
            } catch (...) {
                result.error = std::current_exception();
                result.state = Slot::State::Failed;
            }
            bool wake = false;
            {
                std::lock_guard lock(mutex);
                ring[i % window] = std::move(result);
                wake = consumerWaiting && i == nextConsume;
            }
            if (wake)
                ready.notify_one();
        }
    };

    std::vector<std::thread> workers;
    auto stopWorkers = [&] {
        {
            std::lock_guard lock(mutex);
            abort = true;
        }
        space.notify_all();
        for (std::thread& thread : workers)
            thread.join();
        workers.clear();
    };
    try {
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back(worker);
        for (std::size_t i = 0; i < count; ++i) {
            Slot slot;
            bool wake = false;
            {
                std::unique_lock lock(mutex);
                Slot& next = ring[i % window];
                while (next.state == Slot::State::Empty) {
                    if (workersWaiting > 0)
                        space.notify_all();  // nothing to hand over: every worker to work
                    consumerWaiting = true;
                    ready.wait(lock);
                    consumerWaiting = false;
                }
                slot = std::move(next);
                next = Slot{};
                nextConsume = i + 1;
                bytesInFlight -= slot.bytes;
                // Sleeping workers are woken once half the window is free, not for every
                // message: a wake-up costs the writer's thread more than a small message does.
                wake = workersWaiting > 0 && nextConsume + window - nextClaim >= window / 2;
            }
            if (wake)
                space.notify_all();
            if (slot.state == Slot::State::Failed)
                std::rethrow_exception(slot.error);
            if (slot.state == Slot::State::Ready)
                consume(i, std::move(slot.message));
        }
    } catch (...) {
        stopWorkers();
        throw;
    }
    stopWorkers();
}

}  // namespace tarnwick::store
