#pragma once
// What three independent readers (libpff, readpst, pst-extractor) and the structural check
// find in a PST the save job wrote, compared with what a test expects.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/store/StoreTestSupport.h"

namespace tarnwick::testing {

// Folders below "Top of Personal Folders" ("A/Inbox.mbox") with the subjects of their
// messages in order; only folders holding messages or without subfolders are listed, and
// "Deleted Items" is left out.
using Outline = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The outline libpff reads from the file.
Outline LibpffOutline(const std::filesystem::path& pst);

// Expects the file to pass the check and every reader to see `expected`. Messages written by
// the tests' mailboxes come from ann@example.com at 2023-11-14 22:13:20 UTC; with
// `checkSenders` each message must carry those.
void ExpectReadersSee(const std::filesystem::path& pst, const Outline& expected,
                      bool checkSenders = true);

}  // namespace tarnwick::testing
