#pragma once
// The numbered messages a job sends to the main window. The numbers are part of the
// worker-to-window protocol and must not change.

#include <cstdint>

namespace tarnwick {

enum class WindowMessage : std::uint32_t {
    UM_TREE_ITEM_CHOSEN = 1174,  // wParam: hit-test flags (4 = on the label), lParam: the item
    UM_MESSAGE_CHOSEN = 1175,    // wParam: the list row
    UM_PROGRESS_RANGE = 1179,    // wParam: low end, lParam: high end (each taken as 16 bits)
    UM_PROGRESS_POS = 1180,     // wParam: position, ignored unless above 0 as a signed 32-bit value
    UM_SHOW_OUTPUT_TAB = 1203,  // wParam: 0 "Log Viewer", 1 "File Viewer"
    UM_CAPTION_CHANGED = 1205,  // the caption bar shows ConverterState::CaptionText
    UM_PREVIEW_PAGE = 1206,     // the header viewer shows ConverterState::PreviewPagePath
    UM_LOG_LINE = 1207,         // LogLine(ConverterState::PendingLogLine)
};

inline constexpr std::uint64_t kHitOnItemLabel = 4;

}  // namespace tarnwick
