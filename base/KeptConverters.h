#pragma once
// iconv converters to UTF-8 kept open on each thread, one per charset name.
//
// Opening a converter loads the charset's module into the process, and closing the last one
// unloads it again; a load is a dlopen under the C library's one global lock, and an unload
// unmaps memory, which interrupts every core the process runs on. Mail switches charset from
// message to message, so a converter opened and closed per text loaded thousands of modules
// in a conversion and made the import threads queue for that lock. A converter kept here also
// keeps its module loaded for GMime's own converters on any thread.

#include <iconv.h>

#include <string_view>

namespace tarnwick {

// A converter from `charset` to UTF-8 in its initial shift state, owned by the calling
// thread's cache (the caller must not close it), or (iconv_t)-1 when iconv does not know the
// charset; that answer is kept as well.
iconv_t KeptConverterToUtf8(std::string_view charset);

// Keeps a converter for the charset of every encoded word ("=?charset?...") in `headers`, so
// that GMime, which opens a converter of its own for each word it decodes, finds the module
// loaded.
void KeepEncodedWordCharsets(std::string_view headers);

}  // namespace tarnwick
