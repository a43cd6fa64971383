#pragma once
// The names of one folder's entries, kept to be taken in natural order: all of them in one
// buffer, one after another, and a 4-byte start per name. A folder of a hundred thousand
// messages takes about 15 bytes a name this way, where a vector of strings takes 32 and more.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/NaturalOrder.h"

namespace tarnwick {

class PackedNames {
  public:
    // `name` must not hold a NUL (no file name does): it ends each name in the buffer.
    void Add(std::string_view name) {
        if (chars_.size() > UINT32_MAX - name.size() - 1)
            throw std::length_error("too many names in one folder");
        starts_.push_back(static_cast<std::uint32_t>(chars_.size()));
        chars_.append(name);
        chars_.push_back('\0');
    }

    void SortNaturally() {
        std::sort(starts_.begin(), starts_.end(), [this](std::uint32_t a, std::uint32_t b) {
            return NaturalLess(NameAt(a), NameAt(b));
        });
    }

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    std::string_view operator[](std::size_t i) const { return NameAt(starts_[i]); }

    // Gives the memory back, not only the names.
    void Clear() {
        chars_ = std::string();
        starts_ = std::vector<std::uint32_t>();
    }

  private:
    std::string_view NameAt(std::uint32_t start) const { return chars_.data() + start; }

    std::string chars_;
    std::vector<std::uint32_t> starts_;
};

}  // namespace tarnwick
