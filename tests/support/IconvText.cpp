/*
 * Converts the whole text with one iconv call; a converter that cannot be opened and text that
 * iconv rejects both end in std::runtime_error.
 */
#include "tests/support/IconvText.h"

#include <iconv.h>

#include <stdexcept>

namespace tarnwick::testing {

std::string Utf16LeByIconv(std::string_view utf8) {
    const iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert UTF-8 to UTF-16LE here");
    std::string input(utf8);
    // UTF-16LE takes at most two bytes for each UTF-8 byte, so this cannot fill up: "abc" gets 16
    // bytes and uses 6, and the resize drops the other 10.
    std::string output(4 * input.size() + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    // Closed before the result is checked, so the throw leaks no converter.
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1))
        throw std::runtime_error("iconv refused the text");
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace tarnwick::testing
