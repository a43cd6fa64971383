/*
 * Changes a message's read state and follow-up flag by writing integer properties into its bag.
 */
#include "store/mapi/MessageFlags.h"

#include "store/mapi/PropTags.h"

namespace tarnwick::store::mapi {

void SetMessageRead(Message& message, bool read) {
    // A missing property reads as 0; the other flag bits are carried over.
    const auto flags = static_cast<std::int32_t>(message.props.Integer(PidTagMessageFlags));
    message.props.SetInt32(PidTagMessageFlags, read ? (flags | mfRead) : (flags & ~mfRead));
}

void FlagForFollowUp(Message& message) {
    message.props.SetInt32(PidTagFlagStatus, kFollowupFlagged);
    message.props.SetInt32(PidTagFollowupIcon, kFollowupIconRed);
}

}  // namespace tarnwick::store::mapi
