#pragma once
// What a save through the store engine did, for the report and the exit status.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tarnwick {

struct StoreSaveSummary {
    std::uint64_t messagesSaved = 0;
    // unreadable messages, messages the store refused, and every message of a store that
    // could not be written; each is logged with a reason
    std::uint64_t messagesNotSaved = 0;
    std::uint64_t attachmentsNotSaved = 0;  // message files written without an attachment
    std::uint64_t mailboxesNotSaved = 0;    // none of their messages reached a finished file
    std::uint64_t messagesLeftOut = 0;      // not chosen by SaveOptions::selection (no fault)
    bool stopped = false;                   // Stop ended the save early
    // Every file that was completed, in the order it was.
    std::vector<std::filesystem::path> filesWritten;
    std::uint64_t filesWithProblems = 0;  // written files the check after writing found fault in
    bool Complete() const {
        return messagesNotSaved == 0 && attachmentsNotSaved == 0 && mailboxesNotSaved == 0 &&
               filesWithProblems == 0 && !stopped;
    }
};

}  // namespace tarnwick
