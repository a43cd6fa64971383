#pragma once
// One self-contained HTML document of a message, to be opened later in a browser: a header
// block (From, Sent, To, Cc, Subject, attachment names) above the body.
//
// Mail is hostile, so the body goes through a filter: script, style sheets from elsewhere,
// frames, objects, forms and base/meta/link elements are dropped; event handler attributes
// and javascript:/vbscript: URLs are removed; nothing loads by itself from the network (src,
// background, srcset and the like keep only cid:, data: and relative references; CSS url()
// and @import are disabled). Links the reader clicks (a href) stay. A Content-Security-Policy
// that forbids scripts and remote loads backs the filter up. cid: references become relative
// links to the attachment files saved beside the document.

#include <string>
#include <vector>

#include "store/mapi/Message.h"

namespace tarnwick::store::html {

// `savedPaths[i]` is where attachment i was saved, relative to the document's folder, with
// '/' between folders (empty when it was not saved); it is percent-encoded here.
std::string RenderHtml(const mapi::Message& message, const std::vector<std::string>& savedPaths);

// The body filter alone: `html` filtered as above, cid: references resolved by `cidTarget`
// (content id without angle brackets, lower case → relative path, or empty to drop).
std::string FilterBody(const std::string& html,
                       const std::vector<std::pair<std::string, std::string>>& cidTargets);

// A relative path percent-encoded for an href or src (RFC 3986 path characters kept).
std::string EncodePath(std::string_view path);

}  // namespace tarnwick::store::html
