#pragma once
// The step each writer takes before it writes a message: whether the message belongs to the
// selection the user made. The filter counts what it leaves out, by reason, for the lines at
// the end of the save. One filter serves one save job, across all its mailboxes.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/ConverterState.h"
#include "core/HostPort.h"
#include "output/MessageSelection.h"

namespace tarnwick {

class MessageFilter {
  public:
    explicit MessageFilter(MessageSelection selection) : selection_(std::move(selection)) {}

    // False when every message is kept; the writers then need not hand the filter anything.
    bool Active() const { return selection_.Active(); }

    // A message (its .eml form) is written when it passes the date range and is the first
    // copy of itself. A writer that reads messages on several threads, in no fixed order,
    // calls PassesDateRange and DuplicateKeyOf there and FirstCopy in the order of the save,
    // so that the copy kept is always the first. DuplicateKeyOf is empty without
    // skipDuplicates.
    bool PassesDateRange(std::string_view message);
    std::string DuplicateKeyOf(std::string_view message) const;
    bool FirstCopy(const std::string& key);
    // The message of `key` could not be written after all: a later copy of it is written
    // instead of being left out.
    void Forget(const std::string& key);

    // How many messages were left out, for whatever reason.
    std::uint64_t LeftOut() const;

    // The lines that say how many messages were left out and why; none when none were.
    std::vector<std::string> ReportLines() const;

  private:
    MessageSelection selection_;
    mutable std::mutex mutex_;
    std::uint64_t beforeRange_ = 0;
    std::uint64_t afterRange_ = 0;
    std::uint64_t undated_ = 0;
    std::unordered_set<std::string> seen_;  // the DuplicateKey of every message kept
    std::uint64_t duplicates_ = 0;
};

// Logs the filter's report lines.
void LogLeftOutMessages(ConverterState& state, HostPort& host, const MessageFilter& filter);

}  // namespace tarnwick
