/*
 * Converts ISO 8601 text to seconds since the epoch and such seconds back to UTC text, independent
 * of the machine's time zone. ParseIsoMoment reads from left to right with one position, `at`,
 * which Digits, Take and ZoneOffset move past what they accept. A part that is malformed or out of
 * range ends the parse with no value.
 */
#include "output/MessageSelection.h"

#include <cstdint>
#include <cstdio>

namespace tarnwick {
namespace {

bool IsLeapYear(std::int64_t year) {
    // 2020 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table, so it must be 1 to 12; ParseIsoMoment checks that before it
    // asks.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar: whole 400-year
// eras of 146097 days, then the days of the years, months and days before it within its era,
// counted from March so that the leap day falls at the end of a year.
std::int64_t DaysFromEpoch(std::int64_t year, int month, int day) {
    // January and February belong to the year before. For 2020-01-31 the year becomes 2019: era 5,
    // year of era 19, day of year 336, day of era 7275, and 730485 + 7275 - 719468 gives day
    // 18292.
    year -= month <= 2 ? 1 : 0;
    // Integer division rounds towards zero, so negative years are shifted first to round down.
    // January of year 0 becomes year -1, which must land in era -1 as year 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const int monthFromMarch = month > 2 ? month - 3 : month + 9;
    // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
    // for May.
    const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The constant is the day number this count gives 1970-01-01, so that day becomes 0.
    return era * 146097 + dayOfEra - 719468;
}

// Reads exactly `digits` decimal digits at `text[at]`, moving `at` past them.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t digits) {
    // On failure `at` stays where it was. Callers ask for 2 or 4 digits, which cannot overflow the
    // int.
    if (at + digits > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t k = 0; k < digits; ++k) {
        const char c = text[at + k];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    at += digits;
    return value;
}

bool Take(std::string_view text, std::size_t& at, char wanted) {
    if (at < text.size() && text[at] == wanted) {
        ++at;
        return true;
    }
    return false;
}

// The zone after a time: "Z", "+HH:MM", "+HHMM" or nothing (UTC), as seconds east of UTC.
std::optional<int> ZoneOffset(std::string_view text, std::size_t& at) {
    // The end of the text is tested first, so that text[at] below is within range.
    if (at == text.size() || Take(text, at, 'Z')) {
        return 0;
    }
    const char sign = text[at];
    if (sign != '+' && sign != '-') {
        return std::nullopt;
    }
    ++at;
    const std::optional<int> hours = Digits(text, at, 2);
    // The colon is optional, so the result is not looked at. Digits that failed to read are caught
    // by the check below.
    Take(text, at, ':');
    const std::optional<int> minutes = Digits(text, at, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59) {
        return std::nullopt;
    }
    const int seconds = *hours * 3600 + *minutes * 60;
    return sign == '+' ? seconds : -seconds;
}

}  // namespace

std::optional<std::time_t> ParseIsoMoment(std::string_view text) {
    std::size_t at = 0;
    const std::optional<int> year = Digits(text, at, 4);
    if (!year || !Take(text, at, '-')) {
        return std::nullopt;
    }
    const std::optional<int> month = Digits(text, at, 2);
    if (!month || *month < 1 || *month > 12 || !Take(text, at, '-')) {
        return std::nullopt;
    }
    const std::optional<int> day = Digits(text, at, 2);
    // The month has been checked by now, as DaysInMonth needs; 2019-02-29 is refused here.
    if (!day || *day < 1 || *day > DaysInMonth(*year, *month)) {
        return std::nullopt;
    }
    std::int64_t seconds = DaysFromEpoch(*year, *month, *day) * 86400;
    // A date alone means midnight UTC: 2020-01-31 is 18292 * 86400 = 1580428800.
    if (at == text.size()) {
        return static_cast<std::time_t>(seconds);
    }
    if (!Take(text, at, 'T') && !Take(text, at, ' ')) {
        return std::nullopt;
    }
    const std::optional<int> hour = Digits(text, at, 2);
    if (!hour || *hour > 23 || !Take(text, at, ':')) {
        return std::nullopt;
    }
    const std::optional<int> minute = Digits(text, at, 2);
    if (!minute || *minute > 59) {
        return std::nullopt;
    }
    int second = 0;
    if (Take(text, at, ':')) {
        const std::optional<int> read = Digits(text, at, 2);
        // A leap second written as 60 is refused.
        if (!read || *read > 59) {
            return std::nullopt;
        }
        second = *read;
    }
    const std::optional<int> zone = ZoneOffset(text, at);
    // Text left over after the zone makes the whole moment invalid.
    if (!zone || at != text.size()) {
        return std::nullopt;
    }
    // The offset is subtracted because it counts east of UTC: 08:30+02:00 is 30600 - 7200 = 23400
    // seconds, 06:30 UTC.
    seconds += *hour * 3600 + *minute * 60 + second - *zone;
    return static_cast<std::time_t>(seconds);
}

std::string IsoMomentText(std::time_t when) {
    std::tm parts{};
    // gmtime_r fails when the year does not fit its field; the bare number of seconds is shown
    // then.
    if (gmtime_r(&when, &parts) == nullptr) {
        return std::to_string(static_cast<long long>(when)) + " s after 1970-01-01 UTC";
    }
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

}  // namespace tarnwick
