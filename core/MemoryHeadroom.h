#pragma once
// How much more memory this process may take before the system refuses it or ends the
// process: the least of the memory the system has available, what is left under the process's
// address-space and data limits, and what is left under the memory limit of its control group.
// A job that would need more for one message skips that message with a reason instead.

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

struct MemoryHeadroom {
    std::uint64_t bytes = 0;
    std::string boundBy;  // which bound is the least, in words ("the address space limit")
};

// None when no bound can be read at all.
std::optional<MemoryHeadroom> MemoryLeft();

// Empty when `needed` bytes fit in what is left; else why the work does not fit, naming the
// figures and the bound ("it needs about 310 MB but 120 MB are left under the process's
// address space limit").
std::optional<std::string> MemoryShortfall(std::uint64_t needed);

}  // namespace tarnwick
