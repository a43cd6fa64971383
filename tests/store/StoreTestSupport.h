#pragma once
// Helpers of the store tests: run the independent readers (libpff through pst_dump.py,
// libpst's readpst, pst-extractor through js/pst_extractor_dump.js) on a written PST and
// return what they found.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "store/mapi/Message.h"

namespace tarnwick::testing {

// Output of a command line (stdout), and its exit status.
struct CommandOutput {
    std::string text;
    int status = -1;
};
CommandOutput RunCommand(const std::string& command);
std::string Quote(const std::filesystem::path& path);

// libpff's view: {"name", "messages": [...], "folders": [...]} from tests/store/pst_dump.py.
nlohmann::json ReadWithLibpff(const std::filesystem::path& pst);
// The folder of that tree at `path` (names below the root, e.g. {"Top of Personal Folders",
// "Inbox"}), or null.
const nlohmann::json* FindFolder(const nlohmann::json& tree, const std::vector<std::string>& path);

// What an independent reader of each .eml (Python's email package, through
// tests/store/plain_bodies.py) takes as its plain body: {path: text}, with null for a message it
// leaves out (not a single text/plain part, or a header block parsers may split differently).
// Null as a whole when the reader fails.
nlohmann::json ExpectedPlainBodies(const std::vector<std::filesystem::path>& files);

// readpst's view: the subject line of every message it exported (as written in its .eml
// files, unfolded), in no particular order.
std::vector<std::string> ReadWithReadpst(const std::filesystem::path& pst);

// pst-extractor's view: {"name", "messages": [...], "folders": [...], "errors": [...]} from
// tests/store/js/pst_extractor_dump.js. A package that is not installed, or a reader that
// fails, is an `error` (and `tree` null): `make deps` installs it, so its absence is a fault.
struct PstExtractorView {
    nlohmann::json tree;
    std::string error;
};
PstExtractorView ReadWithPstExtractor(const std::filesystem::path& pst);
// Runs another script of tests/store/js on `pst` and parses what it prints, the same way.
PstExtractorView RunPstExtractorScript(const std::string& script, const std::filesystem::path& pst);

// libpff's list of the property tags of each object, by kind, from tests/store/pst_props.py:
// {"store": [{"id", "where", "tags"}], "deleted items", "folder", "message", "attachment"}.
nlohmann::json ReadPropertyTagsWithLibpff(const std::filesystem::path& pst);
// What pst-extractor complained of while reading that tree (messages it could not load,
// strings it could not decode), less its notices that it does not know a message class.
std::vector<std::string> PstExtractorComplaints(const nlohmann::json& tree);
// Expects pst-extractor's `read` view of a message (a "messages" entry of that tree) to hold
// every field of `written`: subject, sender, times, bodies, recipients, attachments.
void ExpectSameMessageAsExtractor(const store::mapi::Message& written, const nlohmann::json& read,
                                  const std::string& where);

}  // namespace tarnwick::testing
