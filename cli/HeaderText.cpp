#include "cli/HeaderText.h"

namespace tarnwick::cli {

std::string UnfoldHeaderValue(std::string_view value) {
    std::string unfolded;
    unfolded.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        std::size_t next = i;
        if (value[next] == '\r') {
            ++next;
        }
        if (next < value.size() && value[next] == '\n') {
            ++next;
            if (next < value.size() && (value[next] == ' ' || value[next] == '\t')) {
                while (next < value.size() && (value[next] == ' ' || value[next] == '\t')) {
                    ++next;
                }
                // Spaces already before the break stay one space.
                while (!unfolded.empty() && (unfolded.back() == ' ' || unfolded.back() == '\t')) {
                    unfolded.pop_back();
                }
                unfolded += ' ';
                i = next;
                continue;
            }
        }
        unfolded += value[i];
        ++i;
    }
    return unfolded;
}

}  // namespace tarnwick::cli
