#pragma once
// Texts of the converter that several jobs share.

namespace tarnwick {

inline constexpr const char* kApplicationTitle = "VeltraneTools Tarnwick-x64 v7.0";
inline constexpr const char* kBusyMessage =
    "Please stop the running process to continue the process.";
inline constexpr const char* kStopQuestion = "Are you sure to stop the running process?";

}  // namespace tarnwick
