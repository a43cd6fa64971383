#pragma once
// The read state and the follow-up flag of a message, as a mail program sets them on mail it
// keeps: the read bit of PidTagMessageFlags ([MS-OXCMSG] 2.2.1.6), and PidTagFlagStatus with
// PidTagFollowupIcon ([MS-OXOFLAG] 2.2.1.1, 2.2.1.2) for a message flagged for follow-up.

#include "store/mapi/Message.h"

namespace tarnwick::store::mapi {

void SetMessageRead(Message& message, bool read);

// Flags the message for follow-up, with the red flag Outlook shows for it.
void FlagForFollowUp(Message& message);

}  // namespace tarnwick::store::mapi
