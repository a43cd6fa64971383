/*
 * Reads dates and other fields straight from the raw header bytes, without building a MIME tree.
 * One line walker feeds both field lookups through a callback that says whether to go on, so the
 * single-value lookup stops at its first match while the list lookup runs to the end of the header
 * block. Date text goes to GMime. A missing or unparsable date comes back as an empty optional,
 * which keeps it apart from the valid time 0.
 */
#include "content/MessageDate.h"

#include <gmime/gmime.h>

#include <functional>

#include "content/MimeMessage.h"

namespace tarnwick {
namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        // Folds ASCII letters only, so the result does not depend on the process locale.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[k]) != lower(b[k])) {
            return false;
        }
    }
    return true;
}

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

namespace {

// Calls `take` with the unfolded value of each field called `name` in the header block at the
// start of `message`, until `take` returns false.
void VisitHeaderFields(std::string_view message, std::string_view name,
                       const std::function<bool(std::string&&)>& take) {
    // Holds the matching field while its folded lines may still follow; it is handed on only once
    // the next field, or the end of the block, shows it is complete.
    std::optional<std::string> value;
    std::size_t position = 0;
    while (position < message.size()) {
        const std::size_t end = message.find('\n', position);
        const std::size_t next = end == std::string_view::npos ? message.size() : end + 1;
        const std::string_view line = WithoutLineEnd(message.substr(position, next - position));
        position = next;
        if (line.empty()) {
            break;  // the end of the header block
        }
        // The line break is dropped but the leading blank stays, so "Date: a" folded before " b"
        // gives " a b". Continuations of fields with another name are skipped, as no value is open
        // then.
        if (line.front() == ' ' || line.front() == '\t') {
            if (value) {
                *value += line;  // a folded continuation of the field being read
            }
            continue;
        }
        if (value && !take(std::move(*value))) {
            return;
        }
        // Moving from the optional leaves it engaged, so without the reset the next line would
        // deliver the emptied string again.
        value.reset();
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && SameNameIgnoringCase(line.substr(0, colon), name)) {
            value = std::string(line.substr(colon + 1));
        }
    }
    // The last field of the block has no later field line to hand it on.
    if (value) {
        take(std::move(*value));
    }
}

std::optional<std::time_t> ParsedDate(const std::string& text) {
    EnsureMimeLibrary();
    GDateTime* date = g_mime_utils_header_decode_date(text.c_str());
    if (date == nullptr) {
        return std::nullopt;
    }
    const gint64 seconds = g_date_time_to_unix(date);
    // The decoded date is a reference this function owns, so it is released once the seconds are
    // read.
    g_date_time_unref(date);
    return static_cast<std::time_t>(seconds);
}

}  // namespace

std::optional<std::string> HeaderFieldValue(std::string_view message, std::string_view name) {
    std::optional<std::string> first;
    VisitHeaderFields(message, name, [&](std::string&& value) {
        first = std::move(value);
        return false;
    });
    return first;
}

std::vector<std::string> HeaderFieldValues(std::string_view message, std::string_view name) {
    std::vector<std::string> values;
    VisitHeaderFields(message, name, [&](std::string&& value) {
        values.push_back(std::move(value));
        return true;
    });
    return values;
}

std::optional<std::time_t> MessageDate(std::string_view message) {
    const std::optional<std::string> field = HeaderFieldValue(message, "Date");
    if (!field) {
        return std::nullopt;
    }
    return ParsedDate(*field);
}

std::optional<std::time_t> SentOrReceivedDate(std::string_view message) {
    // A Date field that is present but does not parse also falls through to the Received fields.
    if (const std::optional<std::time_t> sent = MessageDate(message)) {
        return sent;
    }
    std::optional<std::time_t> newest;
    for (const std::string& received : HeaderFieldValues(message, "Received")) {
        // The last semicolon counts because a comment earlier in the field may hold one too, as in
        // "from a (x; y) by b; <date>".
        const std::size_t semicolon = received.rfind(';');
        if (semicolon == std::string::npos) {
            continue;
        }
        const std::optional<std::time_t> when = ParsedDate(received.substr(semicolon + 1));
        if (when && (!newest || *when > *newest)) {
            newest = when;
        }
    }
    return newest;
}

}  // namespace tarnwick
