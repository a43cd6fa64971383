#pragma once
// What a mailbox holds, read before converting it: how many messages, of which dates, how
// large, with how many attachments, and about how large a PST of it comes out, so that a user
// can tell what a save will write and whether to split it.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <optional>

#include "core/MailboxFile.h"

namespace tarnwick {

struct MailboxSurvey {
    std::uint64_t messages = 0;
    std::uint64_t unreadable = 0;  // messages whose bytes could not be read
    // The dates a date range judges by (the Date field, else the newest Received time).
    std::optional<std::time_t> earliest;
    std::optional<std::time_t> latest;
    std::uint64_t withoutDate = 0;      // no Date field that parses
    std::uint64_t totalBytes = 0;       // the .eml forms of the messages
    std::uint64_t attachments = 0;      // leaves that are no text and carry a name
    std::uint64_t attachmentBytes = 0;  // decoded
    std::uint64_t largestMessage = 0;   // 1-based; 0 when there is none
    std::uint64_t largestBytes = 0;
    std::uint64_t estimatedPstBytes = 0;  // one PST of this mailbox alone
};

// Reads every message of `mailbox` once. Stops early (with what it read) when `running`
// becomes 0.
MailboxSurvey SurveyMailbox(const MailboxFile& mailbox, bool isImm,
                            const std::atomic<int>& running);

}  // namespace tarnwick
