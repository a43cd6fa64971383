/*
 * Builds a text key for spotting repeated messages, from the Message-ID and a body hash or from a
 * hash of the whole message. Text is brought to one line-end form before hashing, so CR LF and LF
 * copies agree.
 */
#include "content/MessageIdentity.h"

#include <glib.h>

#include "base/Trimmed.h"
#include "content/MessageDate.h"

namespace tarnwick {
namespace {

// `text` with CR LF as LF and without the line breaks at its end.
std::string Canonical(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        // Only a CR directly before an LF is dropped; a lone CR inside the text stays and counts
        // in the hash.
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
            continue;
        }
        out += text[k];
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

std::string Sha256(std::string_view text) {
    const std::string canonical = Canonical(text);
    gchar* digest = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(canonical.data()), canonical.size());
    std::string out = digest;
    // GLib allocated the hex digest, so it is copied first and then freed with g_free.
    g_free(digest);
    return out;
}

// Where the body starts: after the first empty line, or the end when there is none.
std::size_t BodyStart(std::string_view message) {
    std::size_t position = 0;
    while (position < message.size()) {
        const std::size_t end = message.find('\n', position);
        if (end == std::string_view::npos) {
            return message.size();
        }
        const std::size_t length = end - position;
        // Accepts an empty line in either form: for "A: b\r\n\r\nHi" the result is 8, the index of
        // "H".
        if (length == 0 || (length == 1 && message[position] == '\r')) {
            return end + 1;
        }
        position = end + 1;
    }
    return message.size();
}

}  // namespace

std::string DuplicateKey(std::string_view message) {
    const std::optional<std::string> field = HeaderFieldValue(message, "Message-ID");
    const std::string id = field ? Trimmed(*field) : std::string();
    // A Message-ID field that is blank counts as absent; otherwise unrelated messages with an
    // empty id would be keyed by body alone.
    if (id.empty()) {
        return "message " + Sha256(message);
    }
    // The body hash keeps apart different messages that reuse one id, and the leading word keeps
    // the two kinds of key from colliding.
    return "id " + id + " body " + Sha256(message.substr(BodyStart(message)));
}

}  // namespace tarnwick
