#include "store/import/ParallelImport.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "base/OrderedWork.h"
#include "store/StoreError.h"
#include "store/import/EmlImport.h"

namespace tarnwick::store {
namespace {

// Source bytes in flight at most (one message is always let through, however big). This, not
// the count of the window, bounds the memory of a run: a parsed message takes a few times its
// size. With 32 MiB the peak of a conversion grew with the mailbox (19 MiB for a quarter of the
// generated one, 27 MiB for all of it), as more big messages came to be in flight at once.
constexpr std::size_t kBytesInFlight = 8U << 20;
// Source bytes of consumed messages waiting for a worker to free them, at most; past it the
// calling thread frees a message itself.
constexpr std::size_t kBytesRetired = 8U << 20;

struct Slot {
    enum class State { Empty, Ready, Skipped, Failed };
    State state = State::Empty;
    mapi::Message message;
    std::string skipped;  // why there is no message, when it is to be reported
    std::exception_ptr error;
    std::size_t bytes = 0;
};

// Where the messages come from: `Load(i)` says how many bytes message i takes (nullopt: skip
// it without a word) and `Import(i)` then fills the slot. Both run on the workers, several at
// a time; a source serialises what needs it.
class ImportSource {
  public:
    virtual ~ImportSource() = default;
    virtual std::optional<std::size_t> Load(std::size_t i) = 0;
    virtual void Import(std::size_t i, Slot& slot) = 0;
};

// Messages as bytes from a callback, parsed with ImportMessage.
class BytesSource : public ImportSource {
  public:
    explicit BytesSource(const std::function<std::optional<std::string>(std::size_t)>& bytesOf,
                         std::size_t window)
        : bytesOf_(bytesOf), held_(window) {}

    std::optional<std::size_t> Load(std::size_t i) override {
        std::optional<std::string> bytes = bytesOf_(i);
        if (!bytes)
            return std::nullopt;
        const std::size_t size = bytes->size();
        held_[i % held_.size()] = std::move(*bytes);
        return size;
    }

    void Import(std::size_t i, Slot& slot) override {
        const std::string bytes = std::move(held_[i % held_.size()]);
        slot.message = ImportMessage(bytes);
    }

  private:
    const std::function<std::optional<std::string>(std::size_t)>& bytesOf_;
    std::vector<std::string> held_;  // loaded, not yet imported; a message claimed is in the
                                     // window, so its place is its own until it is imported
};

// .eml files read and parsed with ImportFile; one that cannot be read is skipped with the
// reason (a header block that never ends included).
class FileSource : public ImportSource {
  public:
    FileSource(const std::function<std::filesystem::path(std::size_t)>& pathOf, std::size_t window)
        : pathOf_(pathOf), paths_(window) {}

    std::optional<std::size_t> Load(std::size_t i) override {
        std::filesystem::path& path = paths_[i % paths_.size()];
        {
            std::lock_guard lock(pathMutex_);  // the paths come from one walk
            path = pathOf_(i);
        }
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        return error ? 0 : static_cast<std::size_t>(size);
    }

    void Import(std::size_t i, Slot& slot) override {
        const std::filesystem::path path = std::move(paths_[i % paths_.size()]);
        try {
            slot.message = ImportFile(path);
        } catch (const StoreError& error) {
            slot.skipped = error.what();
        }
    }

  private:
    const std::function<std::filesystem::path(std::size_t)>& pathOf_;
    std::mutex pathMutex_;
    std::vector<std::filesystem::path> paths_;
};

// One run of ImportInOrder: workers claim message numbers in rising order, import them and
// leave each in its slot of a ring; the calling thread takes the slots in order. What a
// consumer leaves in a slot (a message it only read, or handed back) is freed on a worker:
// a parsed message is thousands of small allocations made on the workers, and freeing them
// on the calling thread took a quarter of its time, contending for the workers' heaps.
class OrderedImport {
  public:
    using Consume = std::function<void(std::size_t, Slot&)>;

    OrderedImport(std::size_t count, ImportSource& source, unsigned threads)
        : count_(count),
          source_(source),
          threads_(threads),
          window_(WindowFor(threads)),
          ring_(window_) {}

    // Messages claimed and not yet consumed, at most. The oldest message holds the window:
    // while one worker decodes a big attachment the others go on with the small messages
    // after it, and with 16 a worker the window filled and they waited (on real mail a
    // third of their time). 96 a worker is 4 % faster there than 48; 128 was no faster, and
    // its many small messages parsed and waiting made the peak memory of a conversion grow
    // with the mailbox when the writer was slowed (by other writes to the disk, say).
    static std::size_t WindowFor(unsigned threads) {
        return 96 * static_cast<std::size_t>(threads);
    }

    void Run(const Consume& consume) {
        try {
            for (unsigned t = 0; t < threads_; ++t)
                workers_.emplace_back([this] { WorkerLoop(); });
            Slot slot;
            for (std::size_t i = 0; i < count_; ++i) {
                slot = TakeInOrder(i, std::move(slot));
                if (slot.state == Slot::State::Failed)
                    std::rethrow_exception(slot.error);
                consume(i, slot);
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
        std::vector<Slot> retired;
        while (ClaimNext(i, retired)) {
            retired.clear();  // freed here, outside the lock
            Deliver(i, ImportOne(i));
        }
    }

    // Waits for room in the ring and the byte budget; false when the run is over. Takes the
    // consumed slots waiting to be freed into `retired`.
    bool ClaimNext(std::size_t& i, std::vector<Slot>& retired) {
        std::unique_lock lock(mutex_);
        ++workersWaiting_;
        space_.wait(lock, [&] {
            return abort_ || nextClaim_ >= count_ ||
                   (nextClaim_ < nextConsume_ + window_ &&
                    (bytesInFlight_ < kBytesInFlight || nextClaim_ == nextConsume_));
        });
        --workersWaiting_;
        retired.swap(retired_);
        bytesRetired_ = 0;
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
            const std::optional<std::size_t> bytes = source_.Load(i);
            if (!bytes) {
                result.state = Slot::State::Skipped;
            } else {
                result.bytes = *bytes;
                {
                    std::lock_guard lock(mutex_);
                    bytesInFlight_ += result.bytes;
                }
                source_.Import(i, result);
                result.state = result.skipped.empty() ? Slot::State::Ready : Slot::State::Skipped;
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

    // The slot of message i, once it is ready; `consumed` (the slot before it) is left for a
    // worker to free.
    Slot TakeInOrder(std::size_t i, Slot consumed) {
        Slot slot;
        bool wake = false;
        {
            std::unique_lock lock(mutex_);
            if (consumed.state != Slot::State::Empty) {
                if (bytesRetired_ + consumed.bytes <= kBytesRetired) {
                    bytesRetired_ += consumed.bytes;
                    retired_.push_back(std::move(consumed));
                } else {
                    lock.unlock();
                    consumed = Slot{};
                    lock.lock();
                }
            }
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
    ImportSource& source_;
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
    std::vector<Slot> retired_;  // consumed, to be freed by the next worker that claims
    std::size_t bytesRetired_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace

unsigned DefaultImportThreads() {
    const unsigned cores = UsableCores();
    // The writing thread needs a core of its own.
    return std::clamp(cores > 1 ? cores - 1 : 1U, 1U, kMaxImportWorkers);
}

namespace {

unsigned ThreadsFor(std::size_t count, unsigned threads) {
    if (threads == 0)
        threads = DefaultImportThreads();
    return static_cast<unsigned>(std::min<std::size_t>(threads, count));
}

}  // namespace

void ImportInOrder(std::size_t count,
                   const std::function<std::optional<std::string>(std::size_t)>& bytesOf,
                   const std::function<void(std::size_t, mapi::Message&&)>& consume,
                   unsigned threads) {
    if (count == 0)
        return;
    threads = ThreadsFor(count, threads);
    BytesSource source(bytesOf, OrderedImport::WindowFor(threads));
    OrderedImport(count, source, threads).Run([&](std::size_t i, Slot& slot) {
        if (slot.state == Slot::State::Ready)
            consume(i, std::move(slot.message));
    });
}

void ImportFilesInOrder(std::size_t count,
                        const std::function<std::filesystem::path(std::size_t)>& pathOf,
                        const std::function<void(std::size_t, ImportedFile&&)>& consume,
                        unsigned threads) {
    if (count == 0)
        return;
    threads = ThreadsFor(count, threads);
    FileSource source(pathOf, OrderedImport::WindowFor(threads));
    OrderedImport(count, source, threads).Run([&](std::size_t i, Slot& slot) {
        ImportedFile file;
        if (slot.state == Slot::State::Ready)
            file.message = std::move(slot.message);
        file.skipped = std::move(slot.skipped);
        consume(i, std::move(file));
        if (file.message)
            slot.message = std::move(*file.message);  // freed on a worker
    });
}

}  // namespace tarnwick::store
