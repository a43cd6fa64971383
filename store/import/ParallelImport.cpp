#include "store/import/ParallelImport.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/OrderedWork.h"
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

// One run of ImportInOrder: workers claim message numbers in rising order, import them and
// leave each in its slot of a ring; the calling thread takes the slots in order.
class OrderedImport {
  public:
    using BytesOf = std::function<std::optional<std::string>(std::size_t)>;
    using Consume = std::function<void(std::size_t, mapi::Message&&)>;

    OrderedImport(std::size_t count, const BytesOf& bytesOf, unsigned threads)
        : count_(count),
          bytesOf_(bytesOf),
          threads_(threads),
          window_(16 * static_cast<std::size_t>(threads)),
          ring_(window_) {}

    void Run(const Consume& consume) {
        try {
            for (unsigned t = 0; t < threads_; ++t)
                workers_.emplace_back([this] { WorkerLoop(); });
            for (std::size_t i = 0; i < count_; ++i) {
                Slot slot = TakeInOrder(i);
                if (slot.state == Slot::State::Failed)
                    std::rethrow_exception(slot.error);
                if (slot.state == Slot::State::Ready)
                    consume(i, std::move(slot.message));
            }
        } catch (...) {
            StopWorkers();
            throw;
        }
        StopWorkers();
    }

  private:
    void WorkerLoop() {
        std::size_t i = 0;
        while (ClaimNext(i)) {
            Deliver(i, ImportOne(i));
        }
    }

    // Waits for room in the ring and the byte budget; false when the run is over.
    bool ClaimNext(std::size_t& i) {
        std::unique_lock lock(mutex_);
        ++workersWaiting_;
        space_.wait(lock, [&] {
            return abort_ || nextClaim_ >= count_ ||
                   (nextClaim_ < nextConsume_ + window_ &&
                    (bytesInFlight_ < kBytesInFlight || nextClaim_ == nextConsume_));
        });
        --workersWaiting_;
        if (abort_ || nextClaim_ >= count_)
            return false;
        i = nextClaim_++;
        if (workersWaiting_ > 0 && nextClaim_ < nextConsume_ + window_)
            space_.notify_one();  // room for more than this one
        return true;
    }

    Slot ImportOne(std::size_t i) {
        Slot result;
        try {
            std::optional<std::string> bytes;
            {
                std::lock_guard source(sourceMutex_);
                bytes = bytesOf_(i);
            }
            if (!bytes) {
                result.state = Slot::State::Skipped;
            } else {
                result.bytes = bytes->size();
                {
                    std::lock_guard lock(mutex_);
                    bytesInFlight_ += result.bytes;
                }
                result.message = ImportMessage(*bytes);
                result.state = Slot::State::Ready;
            }
        } catch (...) {
            result.error = std::current_exception();
            result.state = Slot::State::Failed;
        }
        return result;
    }

    void Deliver(std::size_t i, Slot result) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            ring_[i % window_] = std::move(result);
            wake = consumerWaiting_ && i == nextConsume_;
        }
        if (wake)
            ready_.notify_one();
    }

    Slot TakeInOrder(std::size_t i) {
        Slot slot;
        bool wake = false;
        {
            std::unique_lock lock(mutex_);
            Slot& next = ring_[i % window_];
            while (next.state == Slot::State::Empty) {
                if (workersWaiting_ > 0)
                    space_.notify_all();  // nothing to hand over: every worker to work
                consumerWaiting_ = true;
                ready_.wait(lock);
                consumerWaiting_ = false;
            }
            slot = std::move(next);
            next = Slot{};
            nextConsume_ = i + 1;
            bytesInFlight_ -= slot.bytes;
            // Sleeping workers are woken once half the window is free, not for every
            // message: a wake-up costs the writer's thread more than a small message does.
            wake = workersWaiting_ > 0 && nextConsume_ + window_ - nextClaim_ >= window_ / 2;
        }
        if (wake)
            space_.notify_all();
        return slot;
    }

    void StopWorkers() {
        {
            std::lock_guard lock(mutex_);
            abort_ = true;
        }
        space_.notify_all();
        for (std::thread& thread : workers_)
            thread.join();
        workers_.clear();
    }

    const std::size_t count_;
    const BytesOf& bytesOf_;
    const unsigned threads_;
    const std::size_t window_;

    std::mutex mutex_;  // guards everything below and the ring
    std::vector<Slot> ring_;
    std::condition_variable ready_;
    std::condition_variable space_;
    std::size_t nextClaim_ = 0;
    std::size_t nextConsume_ = 0;
    std::size_t bytesInFlight_ = 0;
    bool abort_ = false;
    // Who sleeps: the consumer waiting for its next message, workers waiting for room. A
    // wake-up goes out only to a sleeper, one at a time.
    bool consumerWaiting_ = false;
    unsigned workersWaiting_ = 0;
    std::mutex sourceMutex_;  // bytesOf is called one at a time
    std::vector<std::thread> workers_;
};

}  // namespace

unsigned DefaultImportThreads() {
    const unsigned cores = UsableCores();
    // The writing thread needs a core of its own.
    return std::clamp(cores > 1 ? cores - 1 : 1U, 1U, kMaxImportWorkers);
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
    OrderedImport(count, bytesOf, threads).Run(consume);
}

}  // namespace tarnwick::store
