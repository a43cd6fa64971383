#pragma once
// Snapshot files: the result of a scan (every mailbox path with its MessageOffsetTable) kept so
// that it can be loaded again without scanning the mailbox files.
//
// Format (little-endian, no header, magic, version or checksum; extension TARNBOXSNAP):
//   u32 recordCount
//   recordCount times:
//     u32 pathLength                 path length in UTF-16 code units
//     u16 path[pathLength]           UTF-16LE, no terminating zero
//     u8  isImm                      0 or 1, as the record had it (ignored on load)
//     u8  hasAttachmentsFolder       0 or 1, as the record had it (ignored on load)
//     u64 offsetCount                entries of the offset table, end entry included
//     u64 offsets[offsetCount]       in table order
// A record whose file did not open has offsetCount 0; a stopped scan has no end entry.
//
// The file is outside input when it is loaded: every count is checked against the bytes that
// are left before anything is allocated for it, a path must be valid UTF-16, and each offset
// table is checked against the mailbox file as it is at load time. What is sound is loaded;
// the rest is left out with a log line saying what and why.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ConverterState.h"
#include "core/HostPort.h"

namespace tarnwick {

inline constexpr const char* kSnapshotExtension = "TARNBOXSNAP";
// The filter of the save and load dialogs: one entry, pattern without a dot.
inline constexpr const char* kSnapshotFilter =
    ".VeltraneTARNBOX Files (*.TARNBOXSNAP)|*TARNBOXSNAP||";

struct SnapshotRecord {
    std::filesystem::path path;
    bool isImm = false;
    bool hasAttachmentsFolder = false;
    MessageOffsetTable offsets;
};

struct DecodedSnapshot {
    std::vector<SnapshotRecord> records;  // the records that were sound, in file order
    std::vector<std::string> problems;    // one sentence per part that was left out
};

// The snapshot bytes of `records`. A path that is not valid UTF-8 cannot be kept exactly in
// UTF-16; it is written with replacement characters and a sentence goes to `problems`.
std::string EncodeSnapshot(const std::vector<MailboxRecord>& records,
                           std::vector<std::string>* problems = nullptr);

// Reads snapshot bytes leniently (see the note at the top). Never fails; a file that is not a
// snapshot gives few or no records and the problems say why.
DecodedSnapshot DecodeSnapshot(std::string_view bytes);

// The Save Snapshot command. `chosen` is the path the save dialog returned, none when it was
// cancelled. True when the snapshot was written.
bool SaveSnapshot(ConverterState& state, HostPort& host,
                  const std::optional<std::filesystem::path>& chosen);

// The Load Snapshot command: replaces the mailboxes, records and tree with those of the
// snapshot at `chosen` (none: the dialog was cancelled, nothing changes). `blankPreviewPage`
// makes the empty preview page that the header viewer shows afterwards; without it the viewer
// is sent an empty page path. True when the snapshot was read whole and every table was sound.
bool LoadSnapshot(ConverterState& state, HostPort& host,
                  const std::optional<std::filesystem::path>& chosen,
                  const std::function<std::filesystem::path()>& blankPreviewPage = {});

}  // namespace tarnwick
