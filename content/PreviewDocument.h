#pragma once
// The page the preview's browser shows for a message.
//
// The browser renders multipart MHT archives but shows nothing for a single-part message, so
// the preview never hands it the raw message. It gets an MHTML archive (RFC 2557) of one
// shape for every message:
//
//   multipart/related; type="text/html"
//     1. text/html; charset="utf-8", base64  the message's HTML text, else its plain text
//                                            escaped in a <pre> block, else an empty page
//     2. one part per inline resource        every non-text leaf with a Content-ID or a
//                                            Content-Location, base64, located as "cid:<id>"
//                                            (or its own location) so cid: links resolve

#include <string>
#include <string_view>

namespace tarnwick {

// `messageBytes`: the message with CR LF line ends.
std::string BuildPreviewDocument(std::string_view messageBytes);

// Standard base64 (RFC 4648) in lines of `lineLength` characters ending in CR LF; 0 for one
// unbroken line.
std::string EncodeBase64(std::string_view bytes, std::size_t lineLength);

}  // namespace tarnwick
