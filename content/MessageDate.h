#pragma once
// The moment a message was sent, from its Date header field (RFC 5322 section 3.6.1), for the
// modification time of the file it is saved as, and for choosing messages by date.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The unfolded value of the first header field called `name` (case-insensitive) in the
// header block at the start of `message` (up to the first empty line); none when absent.
std::optional<std::string> HeaderFieldValue(std::string_view message, std::string_view name);

// The unfolded values of every header field called `name`, in the order they stand.
std::vector<std::string> HeaderFieldValues(std::string_view message, std::string_view name);

// The Date field as seconds since the epoch; none when it is missing or does not parse.
std::optional<std::time_t> MessageDate(std::string_view message);

// The Date field, else the newest time stamp of the Received fields (the date after the last
// ';' of each, RFC 5322 section 3.6.7); none when neither gives a time.
std::optional<std::time_t> SentOrReceivedDate(std::string_view message);

}  // namespace tarnwick
