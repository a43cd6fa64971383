#pragma once
// The header block a mail program prints above a message it saves as a document (From, Sent,
// To, Cc, Subject, Attachments), as text from a mapi::Message.

#include <cstdint>
#include <string>
#include <vector>

#include "store/mapi/Message.h"

namespace tarnwick::store::mapi {

struct DisplayFields {
    std::string from;    // "Name <address>", or the address alone
    std::string sent;    // "Tuesday, December 2, 2025 9:15 AM (UTC)"; empty without a time
    std::string to, cc;  // recipients of that kind, "; " between them
    std::string subject;
    std::vector<std::string> attachmentNames;  // in attachment order
};

DisplayFields DisplayFieldsOf(const Message& message);

// The name an attachment is shown and saved under: its long file name, else its short one,
// else its display name; embedded messages get ".msg" added unless they have it.
std::string AttachmentName(const Attachment& attachment);

// A FILETIME in UTC as "Weekday, Month D, YYYY H:MM AM (UTC)".
std::string FormatSentTime(std::int64_t filetime);

}  // namespace tarnwick::store::mapi
