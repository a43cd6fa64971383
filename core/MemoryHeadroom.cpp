/*
 * Works out how much memory the process can still take and words a refusal when a job needs more.
 * MemoryLeft asks the system, the process limits and the control group in turn, and each figure
 * passes through Consider, which keeps the smallest with its description. A source that cannot be
 * read, or that sets no limit, offers nothing. Nothing is cached, so each call reads the current
 * state.
 */
#include "core/MemoryHeadroom.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace tarnwick {
namespace {

void Consider(std::optional<MemoryHeadroom>& least, std::uint64_t bytes, const char* boundBy) {
    // On a tie the bound considered first keeps its name.
    if (!least || bytes < least->bytes) {
        least = MemoryHeadroom{bytes, boundBy};
    }
}

// MemAvailable of /proc/meminfo, in bytes.
std::optional<std::uint64_t> SystemAvailable() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    // Each round takes a name, a number and a unit. Some later lines of /proc/meminfo have no unit
    // and would end the loop, but MemAvailable stands before them.
    while (in >> key >> kib >> unit) {
        if (key == "MemAvailable:") {
            return kib * 1024;
        }
    }
    return std::nullopt;
}

// The process's address space and data segment now, in bytes (/proc/self/statm counts pages:
// size, resident, shared, text, library, data and stack).
struct ProcessSize {
    std::uint64_t total = 0;
    std::uint64_t data = 0;
};

std::optional<ProcessSize> OwnSize() {
    std::ifstream in("/proc/self/statm");
    std::uint64_t size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
    // The data figure is the sixth field, so the ones before it must be read to reach it.
    if (!(in >> size >> resident >> shared >> text >> library >> data)) {
        return std::nullopt;
    }
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return ProcessSize{size * page, data * page};
}

void ConsiderLimit(std::optional<MemoryHeadroom>& least, int resource, std::uint64_t used,
                   const char* boundBy) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const auto bound = static_cast<std::uint64_t>(limit.rlim_cur);
        // Usage can already exceed a limit that was lowered later; the unsigned difference would
        // then wrap to a huge headroom, so 0 is offered.
        Consider(least, bound > used ? bound - used : 0, boundBy);
    }
}

std::optional<std::uint64_t> ReadNumber(const std::string& path) {
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (in >> value) {
        return value;
    }
    return std::nullopt;  // absent, or "max"
}

// memory.max less memory.current of the control group (version 2) the process is in.
void ConsiderControlGroup(std::optional<MemoryHeadroom>& least) {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        // The version 2 entry has the form "0::/path"; dropping three characters leaves the path
        // with its leading slash, ready to append to the mount folder.
        if (!line.starts_with("0::")) {
            continue;
        }
        const std::string folder = "/sys/fs/cgroup" + line.substr(3);
        const auto max = ReadNumber(folder + "/memory.max");
        const auto current = ReadNumber(folder + "/memory.current");
        if (max && current) {
            Consider(least, *max > *current ? *max - *current : 0,
                     "the memory limit of its control group");
        }
    }
}

// The need is rounded up and the rest down, so the text cannot show two equal figures: 310,000,001
// bytes needed reads 311 MB, and 310,000,000 left reads 310 MB.
std::string Megabytes(std::uint64_t bytes, bool roundUp) {
    return std::to_string((bytes + (roundUp ? 999'999 : 0)) / 1'000'000) + " MB";
}

}  // namespace

std::optional<MemoryHeadroom> MemoryLeft() {
    std::optional<MemoryHeadroom> least;
    if (const auto available = SystemAvailable()) {
        Consider(least, *available, "the memory the system has available");
    }
    if (const auto size = OwnSize()) {
        ConsiderLimit(least, RLIMIT_AS, size->total, "the process's address space limit");
        ConsiderLimit(least, RLIMIT_DATA, size->data, "the process's data size limit");
    }
    ConsiderControlGroup(least);
    return least;
}

std::optional<std::string> MemoryShortfall(std::uint64_t needed) {
    const std::optional<MemoryHeadroom> left = MemoryLeft();
    // With no known bound the work is allowed, and a need that equals what is left still fits.
    if (!left || needed <= left->bytes) {
        return std::nullopt;
    }
    return "it needs about " + Megabytes(needed, true) + " of memory but " +
           Megabytes(left->bytes, false) + " are left under " + left->boundBy;
}

}  // namespace tarnwick
