#pragma once
// The independent readers of the message files we write: @kenjiuno/msgreader and cfb (through
// msgjs/msg_dump.js), python3-olefile, msgconvert, and rtf-parser (msgjs/rtf_parse.js).

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarnwick::testing {

// What msg_dump.js printed: {"cfbEntries": [...], "message": {...}} or an "error"/"cfbError".
// Packages that are not installed are an `error`: make deps installs them.
struct NodeReaderView {
    nlohmann::json tree;
    std::string error;
};
NodeReaderView ReadWithMsgReader(const std::filesystem::path& msg);
// The same for many files in one run: `tree` maps each path to its view.
NodeReaderView ReadAllWithMsgReader(const std::vector<std::filesystem::path>& files);

// Everything olefile objects to in the compound file (empty when it opens cleanly), or the
// stream names it lists, one per line, when `list` is set.
std::string OlefileComplaints(const std::filesystem::path& file);
// The bytes of one stream ("a/b/c" below the root) as olefile reads them.
std::string OlefileStream(const std::filesystem::path& file, const std::string& stream);
// The streams of `file` whose bytes differ from the file of the same relative path below
// `expected` (or that olefile cannot find), one per line; empty when all match.
std::string OlefileMismatches(const std::filesystem::path& file,
                              const std::filesystem::path& expected);
// The property tags of each message file (one olefile run): of its top-level property stream
// when `storagePrefix` is empty, else of all its first-level storages whose names start with
// it ("__attach_version1.0_#", "__recip_version1.0_#"); files without such storages are left out.
std::map<std::string, std::vector<std::uint32_t>> OlefilePropertyTags(
    const std::vector<std::filesystem::path>& files, const std::string& storagePrefix);

// The .eml text msgconvert makes of a .msg file; `status` its exit status.
std::string MsgconvertEml(const std::filesystem::path& msg, int& status);

// The text rtf-parser reads from an .rtf file; empty `error` on success.
NodeReaderView ReadWithRtfParser(const std::filesystem::path& rtf);
// Many files in one run: `tree` maps each path to {"text"} or {"error"}.
NodeReaderView ReadAllWithRtfParser(const std::vector<std::filesystem::path>& files);

}  // namespace tarnwick::testing

namespace tarnwick::testing {
// The SHA-256 of `bytes` in lower-case hex, by coreutils' sha256sum.
std::string Sha256Hex(const std::string& bytes);
}  // namespace tarnwick::testing
