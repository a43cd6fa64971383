// The text the command line makes of message contents for a terminal: HTML bodies read as text,
// folded header values unfolded, cells laid out in columns. All of it comes from mail.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/HeaderText.h"
#include "cli/HtmlText.h"
#include "cli/TextColumns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string text = tarnwick::cli::TextOfHtml(input);
    const std::string unfolded = tarnwick::cli::UnfoldHeaderValue(input);
    if (unfolded.size() > input.size()) {
        __builtin_trap();  // unfolding only ever removes bytes
    }
    const std::size_t width = size == 0 ? 0 : data[0];
    tarnwick::cli::LayOutColumns({{"index", "subject"}, {text, unfolded}}, width);
    return 0;
}
