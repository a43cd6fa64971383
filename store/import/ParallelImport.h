#pragma once
// Importing a run of messages on worker threads while the caller writes them, in order.
//
// Parsing MIME is most of the cost of a conversion and every message parses on its own, so
// the messages are imported on worker threads while the calling thread adds them to the
// store. They reach the caller in index order, so the store is the same as when each message
// is imported in turn. A bounded window of messages is in flight (by count and by bytes), so
// memory does not grow with the number of messages.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "store/mapi/Message.h"

namespace tarnwick::store {

// Calls `bytesOf(i)` for i = 0 .. count-1 on the worker threads, several at a time, so it
// must be thread-safe (a caller serialises its own reads) and must not touch what `consume`
// touches; std::nullopt skips message i. The bytes are imported with ImportMessage on worker
// threads and `consume(i, message)` is called on the calling thread in rising i. An exception from
// `bytesOf`, the import or `consume` ends the run once the messages before it were consumed, and is
// rethrown here. Whatever `consume` leaves in the message is freed later on a worker thread, so a
// consumer that only reads it (or moves it back when done) spares the calling thread that work.
// `threads` 0 picks DefaultImportThreads().
void ImportInOrder(std::size_t count,
                   const std::function<std::optional<std::string>(std::size_t)>& bytesOf,
                   const std::function<void(std::size_t, mapi::Message&&)>& consume,
                   unsigned threads = 0);

// What became of one .eml file: its message, or why it could not be read (the text of the
// StoreError of ImportFile, a header block that never ends included).
struct ImportedFile {
    std::optional<mapi::Message> message;
    std::string skipped;
};

// The same for .eml files: `pathOf(i)` is called one at a time (from worker threads), the file
// is read and parsed with ImportFile on worker threads, and `consume(i, file)` is called on the
// calling thread in rising i, also for a file that could not be read, so its line goes out in
// its place; the message left in `file` is freed on a worker as above. An exception from
// `pathOf` or `consume` ends the run as above.
void ImportFilesInOrder(std::size_t count,
                        const std::function<std::filesystem::path(std::size_t)>& pathOf,
                        const std::function<void(std::size_t, ImportedFile&&)>& consume,
                        unsigned threads = 0);

// How many threads import messages while the store is written: one fewer than the cores this
// process may use (UsableCores: a container or taskset may allow fewer than the machine has),
// at least one and at most kMaxImportWorkers. Past three the workers mostly wait on each other
// inside GLib (types, signals, the slice allocator) and on the one writing thread: converting
// the generated 1 GB mailbox on 15 cores took 33.4 s with 1 worker, 31.8 s with 2, 29.1 s with
// 3, 30.5 s with 4, 35.1 s with 6 and 35.7 s with 8 (on four cores three workers took half
// the time of two).
inline constexpr unsigned kMaxImportWorkers = 3;
unsigned DefaultImportThreads();

}  // namespace tarnwick::store
