#pragma once
// Local-time stamps that log lines and file names carry in their own text.

#include <ctime>
#include <string>

namespace tarnwick {

// "Dec-18-2026(02-14-44-AM)": English month, two-digit day, 12-hour clock. Empty when the
// time cannot be broken down.
std::string LogDateStamp(std::time_t when);
std::string LogDateStampNow();

}  // namespace tarnwick
