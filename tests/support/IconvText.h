#pragma once
// Text conversions done by the C library's iconv, not by our own converters, so that tests can
// state the bytes a file format expects without trusting the code they test.

#include <string>
#include <string_view>

namespace tarnwick::testing {

// `utf8` as UTF-16LE bytes (no byte order mark). Throws std::runtime_error when iconv refuses.
std::string Utf16LeByIconv(std::string_view utf8);

}  // namespace tarnwick::testing
