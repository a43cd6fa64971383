/*
 * Copies a header value in one pass, leaving out each line break that a space or tab follows;
 * other breaks stay.
 */
#include "cli/HeaderText.h"

namespace tarnwick::cli {

std::string UnfoldHeaderValue(std::string_view value) {
    std::string unfolded;
    unfolded.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::size_t breakLength = value.substr(i, 2) == "\r\n" ? 2 : value[i] == '\n' ? 1 : 0;
        const std::size_t after = i + breakLength;
        if (breakLength > 0 && after < value.size() &&
            (value[after] == ' ' || value[after] == '\t')) {
            // The loop's ++i then lands on the white space, so "a\r\n b" gives "a b".
            i = after - 1;  // the line break goes, the white space after it stays
            continue;
        }
        unfolded += value[i];
    }
    return unfolded;
}

}  // namespace tarnwick::cli
