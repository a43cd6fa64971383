#pragma once
// The anchor of the list benchmarks: GMime alone parsing every message of a mailbox on one
// thread, one parser per message, the bytes read as the list fill reads them. Header-only, so
// that only the benchmarks that link GMime pull it in.

#include <gmime/gmime.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/MailboxFile.h"

namespace tarnwick::bench {

// How many messages GMime made a message of.
inline std::size_t BareParse(const MailboxFile& mailbox) {
    std::size_t parsed = 0;
    for (std::uint64_t k = 0; k < mailbox.MessageCount(); ++k) {
        auto bytes = mailbox.ReadMessageBytes(k);
        if (!bytes) {
            continue;
        }
        // The message from its "From " line on, as the list fill hands it to the parser.
        std::string_view text(*bytes);
        text.remove_prefix(text.starts_with("\r\n") ? 2 : text.starts_with('\n') ? 1 : 0);
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        parsed += message != nullptr ? 1 : 0;
        if (message != nullptr) {
            g_object_unref(message);
        }
        g_object_unref(parser);
        g_object_unref(stream);
    }
    return parsed;
}

}  // namespace tarnwick::bench
