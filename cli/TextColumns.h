#pragma once
// Rows of text cells laid out in aligned columns for a terminal of a given width: each cell is
// cut (with "~" marking the cut) or padded to its column's width, counted in characters.

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick::cli {

// The terminal width of stdout; $COLUMNS or 100 when stdout is no terminal.
std::size_t TerminalWidth();

// The widths of the columns of `rows` (the first one being the header) in lines of at most
// `width` characters. Columns that fit whole keep their width; the space left is shared among
// the others.
std::vector<std::size_t> ColumnWidths(const std::vector<std::vector<std::string>>& rows,
                                      std::size_t width);

// One row as a line in columns of those widths, ending in a line break.
std::string LayOutRow(const std::vector<std::string>& row, const std::vector<std::size_t>& widths);

// `rows` as lines in the columns ColumnWidths gives them.
std::string LayOutColumns(const std::vector<std::vector<std::string>>& rows, std::size_t width);

}  // namespace tarnwick::cli
