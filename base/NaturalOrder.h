#pragma once
// File names in the order a person numbers them: runs of digits compare by their value, so
// "2.eml" comes before "10.eml" and "a9" before "a10"; the rest compares byte by byte.

#include <string_view>

namespace tarnwick {

namespace natural_order_detail {

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Compares the digit runs at the front of `a` and `b` by value; advances both past them. A
// tie in value is broken later by the zero padding (see NaturalLess).
inline int CompareNumbers(std::string_view& a, std::string_view& b) {
    auto take = [](std::string_view& text) {
        std::size_t end = 0;
        while (end < text.size() && IsDigit(text[end])) {
            ++end;
        }
        std::string_view run = text.substr(0, end);
        text.remove_prefix(end);
        while (run.size() > 1 && run.front() == '0') {
            run.remove_prefix(1);
        }
        return run;
    };
    const std::string_view x = take(a);
    const std::string_view y = take(b);
    if (x.size() != y.size()) {
        return x.size() < y.size() ? -1 : 1;
    }
    const int order = x.compare(y);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace natural_order_detail

// A strict weak order (a total one: names equal in value but not in bytes, such as "07" and
// "7", fall back to byte order).
inline bool NaturalLess(std::string_view a, std::string_view b) {
    using natural_order_detail::IsDigit;
    const std::string_view wholeA = a;
    const std::string_view wholeB = b;
    while (!a.empty() && !b.empty()) {
        if (IsDigit(a.front()) && IsDigit(b.front())) {
            const int order = natural_order_detail::CompareNumbers(a, b);
            if (order != 0) {
                return order < 0;
            }
            continue;
        }
        if (a.front() != b.front()) {
            return static_cast<unsigned char>(a.front()) < static_cast<unsigned char>(b.front());
        }
        a.remove_prefix(1);
        b.remove_prefix(1);
    }
    if (a.empty() != b.empty()) {
        return a.empty();
    }
    return wholeA < wholeB;
}

}  // namespace tarnwick
