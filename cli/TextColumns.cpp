/*
 * Lays rows of text out in columns. ColumnWidths measures the cells and shares out the line's
 * width, then LayOutRow pads or cuts each cell to its column. Widths count UTF-8 characters, not
 * bytes.
 */
#include "cli/TextColumns.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace tarnwick::cli {
namespace {

constexpr std::size_t kGap = 2;

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t CharacterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The first `characters` characters of `text`.
std::string Prefix(const std::string& text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The count rises only at the first byte of a character, so the cut never splits a
        // sequence.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == characters) {
            return text.substr(0, i);
        }
    }
    return text;
}

// The mark takes one place of the width: "abcdefg" in 5 becomes "abcd~", while "abc" gets two
// spaces.
std::string Fit(const std::string& text, std::size_t width) {
    const std::size_t length = CharacterCount(text);
    if (length <= width) {
        return text + std::string(width - length, ' ');
    }
    return width == 0 ? std::string() : Prefix(text, width - 1) + "~";
}

}  // namespace

std::size_t TerminalWidth() {
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    if (const char* columns = std::getenv("COLUMNS")) {
        const long value = std::strtol(columns, nullptr, 10);
        if (value > 0) {
            return static_cast<std::size_t>(value);
        }
    }
    return 100;
}

std::vector<std::size_t> ColumnWidths(const std::vector<std::vector<std::string>>& rows,
                                      std::size_t width) {
    if (rows.empty()) {
        return {};
    }
    const std::size_t columns = rows.front().size();
    std::vector<std::size_t> natural(columns, 0);
    for (const auto& row : rows) {
        // The first row sets the number of columns; extra cells in longer rows are ignored.
        for (std::size_t c = 0; c < columns && c < row.size(); ++c) {
            natural[c] = std::max(natural[c], CharacterCount(row[c]));
        }
    }
    // Share the width: the narrowest columns first take what they need, the rest split evenly.
    std::vector<std::size_t> order(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        order[c] = c;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return natural[a] < natural[b]; });
    // The gaps come off first. If they alone fill the line, each column still gets up to one
    // character.
    std::size_t left = width > kGap * (columns - 1) ? width - kGap * (columns - 1) : columns;
    std::vector<std::size_t> given(columns, 0);
    for (std::size_t k = 0; k < columns; ++k) {
        // Going from narrow to wide passes unused space on. With needs of 4, 30 and 50 in width
        // 64, 60 is left after the gaps: the first takes 4 of its share of 20, then 56 / 2 gives
        // 28 to each of the others.
        const std::size_t share = std::max<std::size_t>(1, left / (columns - k));
        given[order[k]] = std::min(natural[order[k]], share);
        left -= std::min(left, given[order[k]]);
    }
    return given;
}

std::string LayOutRow(const std::vector<std::string>& row, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        line += Fit(c < row.size() ? row[c] : std::string(), widths[c]);
        if (c + 1 < widths.size()) {
            line += std::string(kGap, ' ');
        }
    }
    // Padding after the last text is dropped, so lines carry no trailing spaces.
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line + "\n";
}

std::string LayOutColumns(const std::vector<std::vector<std::string>>& rows, std::size_t width) {
    const std::vector<std::size_t> widths = ColumnWidths(rows, width);
    std::string out;
    for (const auto& row : rows) {
        out += LayOutRow(row, widths);
    }
    return out;
}

}  // namespace tarnwick::cli
