#pragma once
// Work on numbered items done on worker threads and taken by the calling thread in item order.
//
// `work(i)` runs on the workers, several at once, so it must be safe to call concurrently;
// `take(i, result)` runs on the calling thread for i = 0, 1, 2, ... and returns false to stop
// (nothing after i is taken then, and the workers finish only what they already started). A
// window of at most 8 results per worker is held, so memory does not grow with the count. An
// exception from `work(i)` is rethrown from this call when item i's turn comes; one from
// `take` ends the run and is rethrown. With one thread or less the items are worked and taken
// in turn on the calling thread, with no thread started.

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarnwick {

template <typename Result>
class OrderedWork {
  public:
    using Work = std::function<Result(std::size_t)>;
    using Take = std::function<bool(std::size_t, Result&&)>;

    static void Run(std::size_t count, unsigned threads, const Work& work, const Take& take) {
        if (threads <= 1 || count <= 1) {
            for (std::size_t i = 0; i < count; ++i) {
                if (!take(i, work(i)))
                    return;
            }
            return;
        }
        OrderedWork run(count, static_cast<unsigned>(std::min<std::size_t>(threads, count)), work);
        run.Drive(take);
    }

  private:
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
        bool done = false;
    };

    OrderedWork(std::size_t count, unsigned threads, const Work& work)
        : count_(count),
          work_(work),
          window_(8 * static_cast<std::size_t>(threads)),
          ring_(window_),
          threads_(threads) {}

    void Drive(const Take& take) {
        try {
            for (unsigned t = 0; t < threads_; ++t)
                workers_.emplace_back([this] { WorkerLoop(); });
            for (std::size_t i = 0; i < count_; ++i) {
                Slot slot = TakeSlot(i);
                if (slot.error)
                    std::rethrow_exception(slot.error);
                if (!take(i, std::move(*slot.result)))
                    break;
            }
        } catch (...) {
            Stop();
            throw;
        }
        Stop();
    }

    void WorkerLoop() {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex_);
                ++workersWaiting_;
                space_.wait(lock,
                            [&] { return stop_ || next_ >= count_ || next_ < taken_ + window_; });
                --workersWaiting_;
                if (stop_ || next_ >= count_)
                    return;
                i = next_++;
            }
            Slot slot;
            try {
                slot.result.emplace(work_(i));
            } catch (...) {
                slot.error = std::current_exception();
            }
            slot.done = true;
            bool wake = false;
            {
                std::lock_guard lock(mutex_);
                ring_[i % window_] = std::move(slot);
                wake = callerWaiting_ && CallerMayGo();
            }
            if (wake)
                ready_.notify_one();
        }
    }

    // Whether the waiting caller has a batch to take: item `taken_` and the last of the batch
    // it waits for are done (the ones between are almost always done by then too).
    bool CallerMayGo() const {
        return ring_[taken_ % window_].done && ring_[batchEnd_ % window_].done;
    }

    // Waits for item i. Sleeping workers are woken when half the window is free, or when the
    // caller has to wait itself, not for every item: a wake-up costs a system call on each side.
    // For the same reason a caller that has to wait sleeps until a batch of half the window is
    // done, not just item i: woken for every item, it took a core from the workers as often.
    Slot TakeSlot(std::size_t i) {
        Slot slot;
        bool wake = false;
        {
            std::unique_lock lock(mutex_);
            if (!ring_[i % window_].done) {
                if (workersWaiting_ > 0)
                    space_.notify_all();
                batchEnd_ = std::min(i + window_ / 2, count_) - 1;
                callerWaiting_ = true;
                ready_.wait(lock, [&] { return CallerMayGo(); });
                callerWaiting_ = false;
            }
            slot = std::move(ring_[i % window_]);
            ring_[i % window_] = Slot{};
            taken_ = i + 1;
            const std::size_t inFlight = std::min(next_, count_) - taken_;
            wake = workersWaiting_ > 0 && window_ - inFlight >= window_ / 2;
        }
        if (wake)
            space_.notify_all();
        return slot;
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        space_.notify_all();
        for (std::thread& thread : workers_)
            thread.join();
    }

    const std::size_t count_;
    const Work& work_;
    const std::size_t window_;
    std::mutex mutex_;  // guards the ring and the counters
    std::vector<Slot> ring_;
    std::condition_variable ready_;  // a slot was filled
    std::condition_variable space_;  // a slot was taken, or the run stops
    std::size_t next_ = 0;           // the next item a worker claims
    std::size_t taken_ = 0;          // items the caller has taken
    std::size_t batchEnd_ = 0;       // the last item of the batch the waiting caller waits for
    bool stop_ = false;
    bool callerWaiting_ = false;   // the caller sleeps on `ready_`
    unsigned workersWaiting_ = 0;  // workers sleeping (or about to) on `space_`
    const unsigned threads_;
    std::vector<std::thread> workers_;
};

// The cores this process may run on: its CPU affinity (what taskset or a container grants),
// else the machine's count.
inline unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(std::thread::hardware_concurrency(), 1U);
}

// The worker count for work that parses mail: the usable cores, capped where more stopped
// helping in the benchmarks (GLib serialises parts of building GMime objects).
inline unsigned MachineWorkerCount(unsigned cap = 8) {
    return std::clamp(UsableCores(), 1U, cap);
}

}  // namespace tarnwick
