#pragma once
// What makes two messages the same message, for leaving out the copies a save meets twice
// (a mailbox exported twice, a message filed under several labels).

#include <string>
#include <string_view>

namespace tarnwick {

// A key that two copies of one message share: its Message-ID (RFC 5322 section 3.6.4) with
// the SHA-256 of its body, or, for a message without Message-ID, the SHA-256 of the whole
// message. Line ends count as LF and line breaks at the very end do not count, so a copy that
// only went through a different mailbox format keeps its key.
std::string DuplicateKey(std::string_view message);

}  // namespace tarnwick
