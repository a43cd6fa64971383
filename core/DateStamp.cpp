#include "core/DateStamp.h"

#include <array>
#include <cstdio>

namespace tarnwick {

std::string LogDateStamp(std::time_t when) {
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) {
        return {};
    }
    // Built by hand rather than with strftime so that the month and AM/PM stay English
    // whatever the user's locale.
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%s-%02d-%04d(%02d-%02d-%02d-%s)",
                  kMonths[static_cast<std::size_t>(local.tm_mon % 12)], local.tm_mday,
                  local.tm_year + 1900, hour12, local.tm_min, local.tm_sec,
                  local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::string LogDateStampNow() {
    return LogDateStamp(std::time(nullptr));
}

}  // namespace tarnwick
