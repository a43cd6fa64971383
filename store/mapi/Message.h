#pragma once
// The MAPI objects the store holds: a message with its recipient rows and attachments (an
// attachment may carry an embedded message), and a folder of messages and subfolders.

#include <memory>
#include <string>
#include <vector>

#include "store/mapi/PropertyBag.h"

namespace tarnwick::store::mapi {

struct Message;

struct Recipient {
    PropertyBag props;
};

struct Attachment {
    // By value: PidTagAttachDataBinary holds the bytes. Embedded: `embedded` is set and
    // PidTagAttachMethod is afEmbeddedMessage.
    PropertyBag props;
    std::unique_ptr<Message> embedded;
};

struct Message {
    PropertyBag props;
    std::vector<Recipient> recipients;
    std::vector<Attachment> attachments;
};

}  // namespace tarnwick::store::mapi
