#pragma once
// What Outlook itself sets on Internet mail it receives, beside the properties read from the
// mail ([MS-OXCMAIL] 2.2): normalized subject, code pages and locale, a conversation index
// when the mail brought none, creator and last modifier, the sender's flags and simple display
// names, and 8.3 attachment names that are unique within the message.

#include "store/import/MimeEntity.h"
#include "store/mapi/Message.h"

namespace tarnwick::store {

// Adds to `message`, imported from `mail`, what it does not carry yet.
void AddOutlookMailProperties(mapi::Message& message, const MimeMail& mail);

}  // namespace tarnwick::store
