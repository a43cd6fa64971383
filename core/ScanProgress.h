#pragma once
// Progress of a byte scan in permille. The scan reports at every position that is a multiple of
// 100; this counter says where the reported value next changes, so the scan sends each distinct
// value once, in order, instead of one message per hundred bytes.

#include <cstdint>
#include <limits>

namespace tarnwick {

class ScanProgress {
  public:
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    explicit ScanProgress(std::uint64_t size) : size_(size) { nextChange_ = ChangePointAfter(0); }

    // The next position at which the value differs from the last one reported.
    std::uint64_t NextChange() const { return nextChange_; }

    // The value at NextChange(); moves on to the change after it.
    std::uint32_t Advance() {
        const auto value = static_cast<std::uint32_t>(ValueAt(nextChange_));
        nextChange_ = ChangePointAfter(value);
        return value;
    }

    // The permille the scan reports at position i: i * 1000 / size.
    std::uint64_t ValueAt(std::uint64_t i) const {
        return static_cast<std::uint64_t>(static_cast<Wide>(i) * 1000 / size_);
    }

  private:
    __extension__ typedef unsigned __int128 Wide;

    // The first multiple of 100 whose value exceeds `value`, or kNever when it lies at or past
    // the end.
    std::uint64_t ChangePointAfter(std::uint64_t value) const {
        if (size_ == 0 || value >= 1000) {
            return kNever;
        }
        // Smallest i with i * 1000 >= (value + 1) * size, rounded up to a multiple of 100.
        const Wide needed = (static_cast<Wide>(value + 1) * size_ + 999) / 1000;
        const Wide point = (needed + 99) / 100 * 100;
        return point >= size_ ? kNever : static_cast<std::uint64_t>(point);
    }

    std::uint64_t size_;
    std::uint64_t nextChange_ = kNever;
};

}  // namespace tarnwick
