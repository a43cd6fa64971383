#include "snapshot/Snapshot.h"

#include <memory>

#include "base/AtomicFile.h"
#include "base/Unicode.h"
#include "core/DateStamp.h"
#include "core/ReadOnlyFile.h"
#include "core/ScanJob.h"

namespace tarnwick {
namespace {

constexpr const char* kEmptyTreeMessage = "Please select file to recover data.";
constexpr const char* kLoadCompleted = "Loading snapshot process completed.";
constexpr int kSnapshotItemImage = 0;
// pathLength + isImm + hasAttachmentsFolder + offsetCount: the least a record takes.
constexpr std::uint64_t kSmallestRecord = 4 + 1 + 1 + 8;

void PutU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

void PutU64(std::string& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// Reads little-endian fields and always knows how much is left, so that a count can be
// checked before anything is allocated for it.
class FieldReader {
  public:
    explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t Left() const { return bytes_.size() - position_; }

    bool Unsigned(int width, std::uint64_t& value) {
        if (Left() < static_cast<std::uint64_t>(width)) {
            return false;
        }
        value = 0;
        for (int k = 0; k < width; ++k) {
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[position_ + k]))
                     << (8 * k);
        }
        position_ += static_cast<std::size_t>(width);
        return true;
    }

    std::string_view Take(std::size_t count) {
        const std::string_view taken = bytes_.substr(position_, count);
        position_ += taken.size();
        return taken;
    }

  private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

std::string RecordName(std::uint64_t index, std::uint64_t count) {
    return "record " + std::to_string(index + 1) + " of " + std::to_string(count);
}

// The longest front part of `offsets` that can be read from a file of `size` bytes: entries
// that never fall below the one before and never point past the end. Empty when all are.
std::string TrimUnsoundTable(MessageOffsetTable& offsets, std::uint64_t size) {
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        const bool pastEnd = offsets[k] > size;
        const bool backwards = k > 0 && offsets[k] < offsets[k - 1];
        if (pastEnd || backwards) {
            const std::string reason =
                pastEnd ? "points past the end of the file (" + std::to_string(size) + " bytes now)"
                        : "runs backwards";
            offsets.resize(k);
            return "its offset table " + reason + " at entry " + std::to_string(k) +
                   ", so only its first " + std::to_string(k == 0 ? 0 : k - 1) +
                   " messages are loaded; scan the file again to see the rest";
        }
    }
    return {};
}

}  // namespace

std::string EncodeSnapshot(const std::vector<MailboxRecord>& records,
                           std::vector<std::string>* problems) {
    std::string out;
    PutU32(out, static_cast<std::uint32_t>(records.size()));
    for (std::size_t index = 0; index < records.size(); ++index) {
        const MailboxRecord& record = records[index];
        const std::string path = record.path.string();
        const std::u16string units = Utf8ToUtf16(path);
        if (problems != nullptr && Utf16ToUtf8(units) != path) {
            problems->push_back("The path " + path +
                                " is not valid UTF-8; the snapshot keeps it with replacement "
                                "characters, so that mailbox will not open when it is loaded.");
        }
        PutU32(out, static_cast<std::uint32_t>(units.size()));
        for (const char16_t unit : units) {
            out += static_cast<char>(unit & 0xFF);
            out += static_cast<char>(unit >> 8);
        }
        out += static_cast<char>(record.isImm ? 1 : 0);
        out += static_cast<char>(record.hasAttachmentsFolder ? 1 : 0);
        static const MessageOffsetTable kNoTable;
        const MessageOffsetTable& offsets = record.mailbox ? record.mailbox->offsets : kNoTable;
        PutU64(out, offsets.size());
        for (const std::uint64_t offset : offsets) {
            PutU64(out, offset);
        }
    }
    return out;
}

namespace {

enum class RecordOutcome { Kept, Skipped, Stop };

// The path's UTF-16LE code units up to its first zero unit.
std::u16string PathUnits(std::string_view pathBytes) {
    std::u16string units;
    for (std::size_t k = 0; k + 1 < pathBytes.size(); k += 2) {
        const auto unit =
            static_cast<char16_t>(static_cast<unsigned char>(pathBytes[k]) |
                                  (static_cast<unsigned char>(pathBytes[k + 1]) << 8));
        if (unit == 0) {
            break;  // the path ends at its first zero code unit
        }
        units += unit;
    }
    return units;
}

// Decodes record `index` at the reader's position into `result`: Kept, Skipped (a problem is
// noted and the next record follows), or Stop (a problem is noted and nothing after it can be
// trusted).
RecordOutcome DecodeRecord(FieldReader& reader, std::uint64_t index, std::uint64_t recordCount,
                           DecodedSnapshot& result) {
    const std::string name = RecordName(index, recordCount);
    std::uint64_t pathLength = 0;
    if (!reader.Unsigned(4, pathLength)) {
        result.problems.push_back("The snapshot ends before " + name +
                                  "; it and any after it are left out.");
        return RecordOutcome::Stop;
    }
    if (pathLength > reader.Left() / 2) {
        result.problems.push_back("The snapshot's " + name + " gives a path of " +
                                  std::to_string(pathLength) +
                                  " characters, more than the rest of the file holds; it "
                                  "and any after it are left out.");
        return RecordOutcome::Stop;
    }
    const std::string_view pathBytes = reader.Take(static_cast<std::size_t>(pathLength * 2));
    const std::u16string units = PathUnits(pathBytes);
    std::uint64_t isImm = 0;
    std::uint64_t hasAttachments = 0;
    std::uint64_t offsetCount = 0;
    if (!reader.Unsigned(1, isImm) || !reader.Unsigned(1, hasAttachments) ||
        !reader.Unsigned(8, offsetCount)) {
        result.problems.push_back("The snapshot ends inside " + name + "; it is left out.");
        return RecordOutcome::Stop;
    }
    if (offsetCount > reader.Left() / 8) {
        result.problems.push_back("The snapshot's " + name + " gives " +
                                  std::to_string(offsetCount) +
                                  " offsets, more than the rest of the file holds; it and "
                                  "any after it are left out.");
        return RecordOutcome::Stop;
    }
    SnapshotRecord record;
    record.isImm = isImm != 0;
    record.hasAttachmentsFolder = hasAttachments != 0;
    record.offsets.reserve(static_cast<std::size_t>(offsetCount));
    for (std::uint64_t k = 0; k < offsetCount; ++k) {
        std::uint64_t offset = 0;
        reader.Unsigned(8, offset);
        record.offsets.push_back(offset);
    }
    const std::optional<std::string> path = Utf16ToUtf8(units);
    if (!path) {
        result.problems.push_back("The snapshot's " + name +
                                  " has a path that is not valid UTF-16; it is left out.");
        return RecordOutcome::Skipped;
    }
    record.path = *path;
    result.records.push_back(std::move(record));
    return RecordOutcome::Kept;
}

}  // namespace

DecodedSnapshot DecodeSnapshot(std::string_view bytes) {
    DecodedSnapshot result;
    FieldReader reader(bytes);
    std::uint64_t recordCount = 0;
    if (!reader.Unsigned(4, recordCount)) {
        result.problems.push_back("The snapshot is " + std::to_string(bytes.size()) +
                                  " bytes long, too short to hold its record count; nothing "
                                  "is loaded.");
        return result;
    }
    if (recordCount > reader.Left() / kSmallestRecord) {
        result.problems.push_back("The snapshot says it holds " + std::to_string(recordCount) +
                                  " mailboxes, but the rest of the file has room for at most " +
                                  std::to_string(reader.Left() / kSmallestRecord) +
                                  "; the complete records are loaded.");
    }
    for (std::uint64_t index = 0; index < recordCount; ++index) {
        if (DecodeRecord(reader, index, recordCount, result) == RecordOutcome::Stop) {
            break;
        }
    }
    if (result.problems.empty() && reader.Left() > 0) {
        result.problems.push_back("The snapshot has " + std::to_string(reader.Left()) +
                                  " bytes after its last record; they are ignored.");
    }
    return result;
}

bool SaveSnapshot(ConverterState& state, HostPort& host,
                  const std::optional<std::filesystem::path>& chosen) {
    if (RefuseWhileRunning(state, host)) {
        return false;
    }
    if (host.Tree().GetCount() == 0) {
        host.ShowMessageBox(kEmptyTreeMessage);
        state.JobRunning.store(0);
        return false;
    }
    if (!chosen) {
        state.JobRunning.store(0);
        return false;
    }
    state.JobRunning.store(1);
    host.Send(WindowMessage::UM_SHOW_OUTPUT_TAB, 0);
    SendLogLine(state, host, " file is saving for Snapshot.    " + LogDateStampNow());
    std::vector<std::string> problems;
    const std::string bytes = EncodeSnapshot(state.MailboxRecords, &problems);
    for (std::string& problem : problems) {
        SendLogLine(state, host, std::move(problem));
    }
    // Written whole or not at all: an earlier snapshot of that name survives a failed save.
    const std::optional<std::string> failure =
        WriteFileAtomically(*chosen, bytes, std::nullopt, /*syncToDisk=*/true);
    if (failure) {
        SendLogLine(state, host, "The snapshot was not saved: " + *failure);
    }
    state.JobRunning.store(0);
    return !failure && problems.empty();
}

namespace {

// Empties the tree, the list, the header viewer and the mailboxes before a load.
void ClearForLoad(ConverterState& state, HostPort& host,
                  const std::function<std::filesystem::path()>& blankPreviewPage) {
    state.MailboxCounter = 0;
    TreePort& tree = host.Tree();
    tree.DeleteAllItems();
    host.MessageList().DeleteAllRows();
    host.HeaderViewer().Clear();
    state.PreviewPagePath = blankPreviewPage ? blankPreviewPage() : std::filesystem::path();
    host.Send(WindowMessage::UM_PREVIEW_PAGE);
    host.Send(WindowMessage::UM_SHOW_OUTPUT_TAB, 0);
    ResetMailboxes(state);
}

// The whole file into `bytes`; false, with a log line saying why, when it cannot be read.
bool ReadWholeSnapshot(ConverterState& state, HostPort& host, const std::filesystem::path& chosen,
                       std::string& bytes) {
    ReadOnlyFile file;
    bool readWhole = file.Open(chosen) && file.IsRegularFile();
    if (readWhole) {
        bytes.resize(static_cast<std::size_t>(file.Size()));
        readWhole = file.ReadAt(0, bytes) == bytes.size();
    }
    if (!readWhole) {
        // Silence here would look like a snapshot of nothing; the line says what went wrong.
        const std::string reason =
            file.LastError().empty() ? "not a readable file" : file.LastError();
        SendLogLine(state, host, "Cannot read the snapshot " + chosen.string() + ": " + reason);
        return false;
    }
    file.Close();
    return true;
}

// One record of the snapshot as a source-file item and, when its mailbox can be opened, a
// mailbox item below it. False when the offsets no longer fit the file as it is now.
bool AddSnapshotMailbox(ConverterState& state, HostPort& host, SnapshotRecord& record) {
    TreePort& tree = host.Tree();
    bool sound = true;
    state.CurrentMailboxPath = record.path;
    ++state.MailboxCounter;
    const std::uint32_t number = state.MailboxCounter;
    const TreeItem sourceItem =
        tree.InsertItem(kNoTreeItem, InsertPosition::Last, record.path.string(), kSnapshotItemImage,
                        kSnapshotItemImage);
    tree.SetItemData(sourceItem, number);
    tree.SetCheck(sourceItem, true);

    auto mailbox = std::make_unique<MailboxFile>(&host);
    state.CurrentMailbox = mailbox.get();
    // The flags of the file are not trusted: they follow the path and the disk now.
    state.CurrentIsImm = IsImmPath(record.path);
    state.CurrentHasAttachmentsFolder = false;
    if (state.CurrentIsImm) {
        mailbox->ImmAttachmentFolder = ImmAttachmentFolderFor(record.path);
        std::error_code ignored;
        state.CurrentHasAttachmentsFolder =
            std::filesystem::is_directory(mailbox->ImmAttachmentFolder, ignored);
    }
    MailboxFile& reader = *mailbox;
    reader.offsets = std::move(record.offsets);
    state.MailboxRecords.push_back(MailboxRecord{
        std::move(mailbox), record.path, state.CurrentIsImm, state.CurrentHasAttachmentsFolder});
    if (!reader.Open(record.path) || !reader.IsRegularFile()) {
        reader.Close();
        return true;  // the source-file item stays without a mailbox item
    }
    // The mailbox may have changed since the snapshot was made: a table that no longer
    // fits the file is cut back to what does, so no later step reads outside it.
    const std::string trimmed = TrimUnsoundTable(reader.offsets, reader.FileSize());
    if (!trimmed.empty()) {
        SendLogLine(state, host,
                    "The snapshot does not fit " + record.path.string() +
                        " as it is now: " + trimmed + ".");
        sound = false;
    }
    const TreeItem mailboxItem = tree.InsertItem(sourceItem, InsertPosition::First,
                                                 MailboxLabel(record.path, reader.MessageCount()),
                                                 kSnapshotItemImage, kSnapshotItemImage);
    tree.SetItemData(mailboxItem, number);
    tree.SetCheck(mailboxItem, true);
    tree.Expand(sourceItem);
    return sound;
}

}  // namespace

bool LoadSnapshot(ConverterState& state, HostPort& host,
                  const std::optional<std::filesystem::path>& chosen,
                  const std::function<std::filesystem::path()>& blankPreviewPage) {
    if (RefuseWhileRunning(state, host)) {
        return false;
    }
    if (!chosen) {
        return false;
    }
    state.JobRunning.store(1);
    ClearForLoad(state, host, blankPreviewPage);
    std::string bytes;
    if (!ReadWholeSnapshot(state, host, *chosen, bytes)) {
        state.JobRunning.store(0);
        return false;
    }
    SendLogLine(state, host, "Loading Snapshot. ");
    DecodedSnapshot snapshot = DecodeSnapshot(bytes);
    bool sound = snapshot.problems.empty();
    for (std::string& problem : snapshot.problems) {
        SendLogLine(state, host, std::move(problem));
    }
    for (SnapshotRecord& record : snapshot.records) {
        sound = AddSnapshotMailbox(state, host, record) && sound;
    }
    host.ShowProgressBar(false);
    state.JobRunning.store(0);
    SendLogLine(state, host, kLoadCompleted);
    host.ShowMessageBox(kLoadCompleted);
    return sound;
}

}  // namespace tarnwick
