#pragma once
// Which messages of the checked mailboxes a save writes. By default every one; a date range
// and leaving out repeated messages narrow that down. Off (the default) the save writes
// exactly what it writes without them.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

struct MessageSelection {
    // A message is kept when its date (the Date field, else its newest Received time) is at or
    // after `after` and before `before`; a message with neither is left out while either
    // bound is set. Seconds since the epoch.
    std::optional<std::time_t> after;
    std::optional<std::time_t> before;
    // A message the save has already met (DuplicateKey: the same Message-ID and body, or the
    // same bytes) is left out; the first copy in the order of the save is written.
    bool skipDuplicates = false;

    bool HasDateRange() const { return after.has_value() || before.has_value(); }
    bool Active() const { return HasDateRange() || skipDuplicates; }
};

// An ISO 8601 date or date and time: "2020-01-31" (the start of that day, UTC),
// "2020-01-31T08:30", "2020-01-31T08:30:15", each optionally followed by "Z" or an offset
// "+02:00" / "-0500" (a time without one is UTC). None when the text is not one of these or
// names no real day or time.
std::optional<std::time_t> ParseIsoMoment(std::string_view text);

// "2020-01-31 08:30:15 UTC".
std::string IsoMomentText(std::time_t when);

}  // namespace tarnwick
