#pragma once
// The reader of one source mailbox. A scan finds where each message starts and keeps the byte
// positions in a MessageOffsetTable; every later step addresses a message by its index there
// and reads its bytes straight from the file again.
//
// MessageOffsetTable: message starts in the order the scan found them, then the file size.
//   entry 0            always 0
//   MBOX, entry k > 0  the LF or CR byte that is immediately followed by "From "
//   IMM, entry k > 0   the LF before a "MIME-Version: 1.0" line, or the start of the
//                      To:/From:/Subject: block found before it; the first such line belongs
//                      to message 0 unless the file itself begins with "MIME-Version: 1.0"
//   last entry         the file size; missing when the scan was stopped
// Message k is [entry k, entry k+1). MessageCount() = entries - 1, or 0 when empty.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "core/ReadOnlyFile.h"

namespace tarnwick {

class HostPort;

using MessageOffsetTable = std::vector<std::uint64_t>;

// A message to be read from the mailbox file itself: a descriptor of its own (the caller
// closes it), where the message lies, and its first bytes.
struct MessageInFile {
    int descriptor = -1;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::string head;
};

class MailboxFile {
  public:
    explicit MailboxFile(HostPort* target = nullptr) : notifyTarget(target) {}

    // Opens the mailbox for reading; other readers and writers may keep it open too.
    bool Open(const std::filesystem::path& path);
    bool IsOpen() const { return file_.IsOpen(); }
    void Close() { file_.Close(); }
    const std::string& OpenError() const { return file_.LastError(); }
    bool IsRegularFile() const { return file_.IsRegularFile(); }
    std::uint64_t FileSize() const { return file_.Size(); }

    // Split rules; each appends to `offsets` and runs once on a fresh reader. Progress goes to
    // the notify target as messages 1179 (range 0-1000) and 1180 (permille).
    void ScanMbox();
    void ScanImm();

    std::uint64_t MessageCount() const;

    // The bytes of message k, read again from the file. Fails (with the reason) when the table
    // says the message ends before it starts or past the end the file has now, and when the
    // message no longer begins the way the split rule found it (its separator; for IMM the
    // MIME-Version line or the header block): the file was rewritten since the scan, and the
    // bytes would be the middle of some other message. Fails too, before reading, when the
    // work on the message would need more memory than the process has left: `copies` says how
    // many times the size of the message the caller's work holds at its peak. The reasons
    // name the message as users see it, numbered from 1.
    Result<std::string> ReadMessageBytes(std::uint64_t k, unsigned copies = kDefaultCopies) const;
    static constexpr unsigned kDefaultCopies = 3;
    // Message k for a reader that takes it from the file, so that a big message need not be
    // in memory: the checks of ReadMessageBytes on its first `headSize` bytes (the whole
    // message when it is shorter), which come with it.
    Result<MessageInFile> OpenMessage(std::uint64_t k, std::size_t headSize) const;
    // The same checks without reading the whole message (its first bytes only): whether
    // ReadMessageBytes would succeed now, and the message's size.
    Result<std::uint64_t> CheckMessage(std::uint64_t k) const;
    // How many reads failed that last way since the file was opened.
    std::uint64_t MessagesChangedSinceScan() const { return changedMessages_; }

    // IMM look-ups around a "MIME-Version: 1.0" line whose leading LF is at p. The walk back
    // looks no further than `floor` (the previous message's start).
    bool HeaderStartsNear(std::uint64_t p) const;
    std::uint64_t FindHeaderBlockStart(std::uint64_t p, std::uint64_t floor = 0) const;

    // Bytes read from the mailbox file since it was opened (a measure of the work done).
    std::uint64_t BytesRead() const { return file_.BytesRead(); }

    // Set when a read failed or the file shrank during the scan: the table then ends where the
    // readable data ended. Empty when the scan read the whole file.
    const std::string& ScanProblem() const { return scanProblem_; }

    // Tests shrink the block size to push patterns across block boundaries.
    void SetScanBlockSizeForTesting(std::size_t bytes) { scanBlockSize_ = bytes; }

    MessageOffsetTable offsets;
    std::vector<std::string> ImmAttachmentRefs;  // references of the IMM message being handled
    std::filesystem::path ImmAttachmentFolder;   // "<mailbox folder>/Attachments/" for IMM
    HostPort* notifyTarget = nullptr;
    std::atomic<std::uint8_t> ContinueFlag{1};  // Stop sets it to 0; the scan that sees it, to 1

  private:
    Result<std::pair<std::uint64_t, std::uint64_t>> MessageExtent(std::uint64_t k) const;
    Result<std::string> ReadChecked(std::uint64_t k, std::uint64_t start,
                                    std::uint64_t length) const;
    enum class ScanRule { Mbox, Imm };
    void Scan(ScanRule rule);
    bool StartsWithSeparator(std::string_view separator) const;
    bool BeginsAsScanned(std::uint64_t k, std::string_view bytes) const;
    // Checks message k and reads at most `limit` of its first bytes.
    void Notify(unsigned message, std::uint64_t wParam, std::int64_t lParam) const;

    ReadOnlyFile file_;
    std::string scanProblem_;
    // Small enough for the block to stay in the CPU's cache while the kernel copies into it and
    // the scan reads it.
    std::size_t scanBlockSize_ = 128 << 10;
    bool imm_ = false;  // which split rule made the table: the path's, or the last scan's
    mutable std::uint64_t changedMessages_ = 0;
};

// The folder beside an IMM mailbox that holds its attachments: the mailbox's folder (none when
// the path has no folder part) followed by "Attachments/".
std::filesystem::path ImmAttachmentFolderFor(const std::filesystem::path& mailboxPath);

// True when the path names an IMM mailbox: it ends with ".imm", exact case.
bool IsImmPath(const std::filesystem::path& mailboxPath);

}  // namespace tarnwick
