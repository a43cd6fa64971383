#pragma once
// An Outlook message file ([MS-OXMSG]) of a mapi::Message, over CompoundFile.
//
// Format notes (what this writer produces):
// - The root storage holds "__properties_version1.0", one "__recip_version1.0_#XXXXXXXX"
//   storage per recipient row, one "__attach_version1.0_#XXXXXXXX" storage per attachment
//   (numbers in upper-case hex from 0) and the named-property mapping storage
//   "__nameid_version1.0" with its GUID, entry and string streams.
// - A property stream is a header followed by one 16-byte entry per property: tag, flags
//   (readable | writable), then 8 bytes. Fixed-size values sit in those 8 bytes; a variable
//   value has its size there and its bytes in the stream "__substg1.0_" + the tag in 8
//   upper-case hex digits. PtypString values are UTF-16LE without a terminator (size counts
//   the terminator: stream size + 2). Multi-valued properties: a length stream under the
//   property's tag and one stream per value ("-XXXXXXXX" appended).
// - Header sizes: 32 bytes at the top (reserved, next recipient id, next attachment id,
//   recipient count, attachment count, reserved), 24 in an embedded message (no trailing
//   reserved field), 8 in a recipient or attachment storage.
// - An embedded message is the storage "__substg1.0_3701000D" inside its attachment storage,
//   with its own property stream, recipients and attachments; its PidTagAttachDataObject entry
//   has size 0xFFFFFFFF. The named-property mapping exists only at the top.
// - The message carries PidTagStoreSupportMask with STORE_UNICODE_OK, so readers take its
//   strings as Unicode; recipients get PidTagRowid and attachments PidTagAttachNumber, as
//   Outlook writes them.
// - The importer makes no named properties, so the mapping streams are empty.

#include <string>

#include "store/mapi/Message.h"

namespace tarnwick::store::msg {

// The bytes of the .msg file. Throws StoreError when the message cannot be stored (a value
// too large for the format).
std::string MsgFileBytes(const mapi::Message& message);

}  // namespace tarnwick::store::msg
