/*
 * Turns each numbered message into a call of the matching On... hook, narrowing the parameters on
 * the way. Captions, preview paths and log lines do not travel in the message: the sender has to
 * store them in the shared ConverterState before it calls Send.
 */
#include "core/WindowHost.h"

#include <cstdint>

namespace tarnwick {

std::int64_t WindowHost::Send(WindowMessage message, std::uint64_t wParam, std::int64_t lParam) {
    switch (message) {
        case WindowMessage::UM_TREE_ITEM_CHOSEN:
            return OnTreeItemChosen(wParam, static_cast<TreeItem>(lParam));
        case WindowMessage::UM_MESSAGE_CHOSEN:
            return OnMessageChosen(wParam);
        // A high end of 70000 therefore reaches the hook as 4464.
        case WindowMessage::UM_PROGRESS_RANGE:
            // The progress bar takes 16-bit ends: a larger range wraps to its low 16 bits.
            OnProgressRange(static_cast<std::uint16_t>(wParam), static_cast<std::uint16_t>(lParam));
            return 1;
        case WindowMessage::UM_PROGRESS_POS: {
            // Only the low 32 bits count, read as signed: 0xFFFFFFFF becomes -1 and is dropped,
            // yet the answer is still 1.
            const auto position = static_cast<std::int32_t>(static_cast<std::uint32_t>(wParam));
            if (position > 0) {
                OnProgressPosition(position);
            }
            return 1;
        }
        case WindowMessage::UM_SHOW_OUTPUT_TAB:
            OnShowOutputTab(static_cast<int>(wParam));
            return 1;
        case WindowMessage::UM_CAPTION_CHANGED:
            OnCaptionChanged(state_.CaptionText);
            return 1;
        case WindowMessage::UM_PREVIEW_PAGE:
            OnPreviewPage(state_.PreviewPagePath);
            return 1;
        case WindowMessage::UM_LOG_LINE:
            OnLogLine(state_.PendingLogLine);
            return 1;
    }
    // Reached only by a number that is not an enumerator.
    return 1;
}

std::int64_t WindowHost::OnTreeItemChosen(std::uint64_t, TreeItem) {
    return 1;
}
std::int64_t WindowHost::OnMessageChosen(std::uint64_t) {
    return 1;
}

}  // namespace tarnwick
