/*
 * Decides message by message what a save leaves out and counts the dropped ones by reason.
 * PassesDateRange and DuplicateKeyOf work on the message text, FirstCopy and Forget on the key
 * alone. One mutex guards the counters and the set of seen keys, and is held only for the short
 * updates and reads. ReportLines turns the counters into sentences, which LogLeftOutMessages
 * passes to the log.
 */
#include "output/MessageFilter.h"

#include "content/MessageDate.h"
#include "content/MessageIdentity.h"

namespace tarnwick {
namespace {

std::string MessagesText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " message" : " messages");
}

// Both bounds give "from A, before B"; a missing bound drops its part together with the comma.
std::string RangeText(const MessageSelection& selection) {
    std::string text;
    if (selection.after) {
        text = "from " + IsoMomentText(*selection.after);
    }
    if (selection.before) {
        text +=
            (text.empty() ? "" : ", ") + std::string("before ") + IsoMomentText(*selection.before);
    }
    return text;
}

}  // namespace

std::string MessageFilter::DuplicateKeyOf(std::string_view message) const {
    return selection_.skipDuplicates ? DuplicateKey(message) : std::string();
}

bool MessageFilter::FirstCopy(const std::string& key) {
    // An empty key is what DuplicateKeyOf gives when duplicates are not looked for. Were it
    // stored, the second message with an empty key would count as a copy of the first.
    if (key.empty()) {
        return true;
    }
    std::lock_guard lock(mutex_);
    // One insert both tests and records the key, so of two threads bringing the same key just one
    // gets true.
    if (!seen_.insert(key).second) {
        ++duplicates_;
        return false;
    }
    return true;
}

void MessageFilter::Forget(const std::string& key) {
    if (key.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Erasing a key that is not in the set does nothing. duplicates_ is left as it is.
    seen_.erase(key);
}

bool MessageFilter::PassesDateRange(std::string_view message) {
    if (!selection_.HasDateRange()) {
        return true;
    }
    // The date is read before the lock is taken, so threads do not wait for each other's parsing.
    const std::optional<std::time_t> when = SentOrReceivedDate(message);
    std::lock_guard lock(mutex_);
    if (!when) {
        ++undated_;
        return false;
    }
    if (selection_.after && *when < *selection_.after) {
        ++beforeRange_;
        return false;
    }
    // The end is exclusive: with `before` at 2020-02-01 00:00:00 a message of that very second is
    // out and one of a second earlier is in. Each call that returns false raises exactly one
    // counter, so a message must be tested once.
    if (selection_.before && *when >= *selection_.before) {
        ++afterRange_;
        return false;
    }
    return true;
}

std::uint64_t MessageFilter::LeftOut() const {
    std::lock_guard lock(mutex_);
    return beforeRange_ + afterRange_ + undated_ + duplicates_;
}

std::vector<std::string> MessageFilter::ReportLines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    // The counters are added up here and not through LeftOut, which would lock the same
    // non-recursive mutex again.
    if (beforeRange_ + afterRange_ + undated_ > 0) {
        std::string reasons;
        const auto add = [&](std::uint64_t count, const std::string& why) {
            if (count > 0) {
                reasons += (reasons.empty() ? "" : ", ") + MessagesText(count) + " " + why;
            }
        };
        add(beforeRange_, "dated before its start");
        add(afterRange_, "dated at or after its end");
        add(undated_, "with neither a Date nor a Received time");
        lines.push_back("Left out by the date range (" + RangeText(selection_) + "): " + reasons +
                        ".");
    }
    if (duplicates_ > 0) {
        lines.push_back(
            "Left out as copies of messages saved before in this save (the same "
            "Message-ID and body, or the same bytes where there is no Message-ID): " +
            MessagesText(duplicates_) + ".");
    }
    return lines;
}

void LogLeftOutMessages(ConverterState& state, HostPort& host, const MessageFilter& filter) {
    for (const std::string& line : filter.ReportLines()) {
        SendLogLine(state, host, line);
    }
}

}  // namespace tarnwick
