#pragma once
// The row ids of a table in the order its rows came, kept as runs of ids a fixed step apart.
// The messages of a folder get ids 32 apart (one node index each), so the contents table of a
// folder of any size keeps a few runs instead of four bytes a row.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick::store::pst {

class RowIdRuns {
    struct Run {
        std::uint32_t first;
        std::uint32_t step;
        std::uint32_t count;
        std::uint32_t Last() const { return first + step * (count - 1); }
    };

  public:
    void Add(std::uint32_t id) {
        ++size_;
        if (!runs_.empty()) {
            Run& last = runs_.back();
            if (last.count == 1 && id > last.first) {
                last.step = id - last.first;
                ++last.count;
                return;
            }
            if (last.count > 1 && id > last.Last() && id - last.Last() == last.step) {
                ++last.count;
                return;
            }
        }
        runs_.push_back({id, 0, 1});
    }

    std::size_t size() const { return size_; }

    // Whether every id is above the one before it.
    bool Rising() const {
        for (std::size_t k = 1; k < runs_.size(); ++k) {
            if (runs_[k].first <= runs_[k - 1].Last())
                return false;
        }
        return true;
    }

    // Hands out the ids one at a time, in the order they were added.
    class Reader {
      public:
        explicit Reader(const RowIdRuns& ids) : runs_(ids.runs_) {}
        std::uint32_t Next() {
            const Run& run = runs_[run_];
            const std::uint32_t id = run.first + run.step * taken_;
            if (++taken_ == run.count) {
                ++run_;
                taken_ = 0;
            }
            return id;
        }

      private:
        const std::vector<Run>& runs_;
        std::size_t run_ = 0;
        std::uint32_t taken_ = 0;
    };

    void Clear() {
        runs_ = {};
        size_ = 0;
    }

  private:
    std::vector<Run> runs_;
    std::size_t size_ = 0;
};

}  // namespace tarnwick::store::pst
