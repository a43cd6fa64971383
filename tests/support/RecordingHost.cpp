/*
 * Copies each box text and message into the record before answering or passing it on, so tests see
 * what was sent even when later handling changes the state.
 */
#include "tests/support/RecordingHost.h"

namespace tarnwick::testing {

MessageBoxAnswer RecordingHost::ShowMessageBox(std::string_view text, MessageBoxButtons buttons) {
    messageBoxes.emplace_back(text);
    if (buttons == MessageBoxButtons::Ok) {
        return MessageBoxAnswer::Ok;
    }
    // An Ok box has already returned without using up an answer; questions beyond the script get
    // Yes.
    if (answers.empty()) {
        return MessageBoxAnswer::Yes;
    }
    const MessageBoxAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::int64_t RecordingHost::Send(WindowMessage message, std::uint64_t wParam, std::int64_t lParam) {
    std::string text;
    switch (message) {
        case WindowMessage::UM_LOG_LINE:
            text = State().PendingLogLine;
            break;
        case WindowMessage::UM_CAPTION_CHANGED:
            text = State().CaptionText;
            break;
        case WindowMessage::UM_PREVIEW_PAGE:
            text = State().PreviewPagePath.string();
            break;
        default:
            break;
    }
    // Added before the base handler runs, so a Send made by that handler is listed after its
    // cause.
    sent.push_back({message, wParam, lParam, text});
    if (onSend) {
        onSend(sent.back());
    }
    return WindowHost::Send(message, wParam, lParam);
}

}  // namespace tarnwick::testing
