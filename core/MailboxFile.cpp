/*
 * Hands out single messages of a scanned mailbox file. The offsets table holds the start of each
 * message plus a final end, so message k runs from offsets[k] up to offsets[k + 1]. MessageExtent
 * checks that range against the file, and ReadChecked then fetches bytes and tests that they still
 * look like the start of a message. The methods built on these two differ in what they fetch: the
 * whole message, a short start, or a head together with a descriptor for the rest.
 */
#include "core/MailboxFile.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/HostPort.h"
#include "core/MemoryHeadroom.h"

namespace tarnwick {

bool MailboxFile::Open(const std::filesystem::path& path) {
    imm_ = IsImmPath(path);
    changedMessages_ = 0;
    return file_.Open(path);
}

bool MailboxFile::BeginsAsScanned(std::uint64_t k, std::string_view bytes) const {
    if (k == 0 || bytes.empty()) {
        return true;  // message 0 starts the file whatever it holds; an empty one holds nothing
    }
    if (!imm_) {
        // A message starts at the line break before its "From " line, which makes six bytes the
        // least that can pass.
        return bytes.size() >= 6 && (bytes[0] == '\n' || bytes[0] == '\r') &&
               bytes.substr(1, 5) == "From ";
    }
    // The LF before the MIME-Version line, or where the look back found the header block:
    // one of its lines, or the CR LF break it stopped at.
    for (std::string_view start : {"\nMIME-Version: 1.0", "\r\n", "To:", "From:", "Subject:"}) {
        if (bytes.starts_with(start)) {
            return true;
        }
    }
    return false;
}

std::uint64_t MailboxFile::MessageCount() const {
    // Offsets 0, 500 and 900 describe two messages, because the last entry is just an end.
    return offsets.empty() ? 0 : offsets.size() - 1;
}

Result<std::pair<std::uint64_t, std::uint64_t>> MailboxFile::MessageExtent(std::uint64_t k) const {
    // The final entry cannot start a message, so k must have a successor in the table. Error texts
    // count from 1: k = 0 is reported as message 1.
    if (k + 1 >= offsets.size()) {
        return Error{"message " + std::to_string(k + 1) + " is not in the offset table"};
    }
    const std::uint64_t start = offsets[k];
    const std::uint64_t end = offsets[k + 1];
    if (end < start) {
        return Error{"message " + std::to_string(k + 1) + " ends before it starts"};
    }
    if (!file_.IsReadable()) {
        return Error{"message " + std::to_string(k + 1) +
                     " could not be read: " + file_.LastError()};
    }
    // Checked against the file as it is now: a mailbox that shrank since its scan (or a
    // snapshot that describes another file) must not make us allocate or read past its end.
    const std::uint64_t size = file_.Size();
    if (end > size) {
        return Error{"message " + std::to_string(k + 1) + " ends at byte " + std::to_string(end) +
                     " but the mailbox file now has only " + std::to_string(size) + " bytes"};
    }
    return std::pair{start, end};
}

// The buffer is allocated at full length up front, so start and length must come from a range
// MessageExtent has accepted.
Result<std::string> MailboxFile::ReadChecked(std::uint64_t k, std::uint64_t start,
                                             std::uint64_t length) const {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    const std::size_t got = file_.ReadAt(start, bytes);
    if (got < bytes.size()) {
        std::string reason = file_.LastError().empty() ? "the file ended early" : file_.LastError();
        return Error{"message " + std::to_string(k + 1) + " could not be read: " + reason};
    }
    if (!BeginsAsScanned(k, bytes)) {
        // Counts failed checks, not distinct messages: trying the same one twice adds two. Open
        // sets it back to zero.
        ++changedMessages_;
        return Error{"message " + std::to_string(k + 1) +
                     " no longer begins where the scan found it; the mailbox changed since it "
                     "was scanned"};
    }
    return bytes;
}

Result<std::string> MailboxFile::ReadMessageBytes(std::uint64_t k, unsigned copies) const {
    const auto extent = MessageExtent(k);
    if (!extent) {
        return Error{extent.error()};
    }
    const auto [start, end] = *extent;
    // Asking the system costs a few file reads: small messages, the most by far, go without.
    constexpr std::uint64_t kWorthAsking = 16 << 20;
    // Measured over all copies: 6 MiB with copies = 3 needs 18 MiB and is checked, while with
    // copies = 2 it needs 12 MiB and stays below the 16 MiB mark.
    const std::uint64_t needed = (end - start) * copies;
    if (needed >= kWorthAsking) {
        if (const auto shortfall = MemoryShortfall(needed)) {
            return Error{"message " + std::to_string(k + 1) + " is too big for the memory left (" +
                         std::to_string(end - start) + " bytes): " + *shortfall};
        }
    }
    return ReadChecked(k, start, end - start);
}

Result<std::uint64_t> MailboxFile::CheckMessage(std::uint64_t k) const {
    const auto extent = MessageExtent(k);
    if (!extent) {
        return Error{extent.error()};
    }
    const auto [start, end] = *extent;
    // Enough bytes for every start BeginsAsScanned looks at.
    constexpr std::uint64_t kStartBytes = 32;
    // Tests the message by its first bytes without loading it; on success the caller gets the full
    // length.
    Result<std::string> head = ReadChecked(k, start, std::min(end - start, kStartBytes));
    if (!head) {
        return Error{head.error()};
    }
    return end - start;
}

Result<MessageInFile> MailboxFile::OpenMessage(std::uint64_t k, std::size_t headSize) const {
    const auto extent = MessageExtent(k);
    if (!extent) {
        return Error{extent.error()};
    }
    const auto [start, end] = *extent;
    // The head also has to satisfy BeginsAsScanned: outside IMM files, a headSize of 1 to 5 would
    // make every non-empty message after the first fail.
    Result<std::string> head =
        ReadChecked(k, start, std::min<std::uint64_t>(end - start, headSize));
    if (!head) {
        return Error{head.error()};
    }
    // Duplicated after the checks that can fail, so that no error return leaves a descriptor open.
    const int descriptor = file_.DuplicateDescriptor();
    if (descriptor < 0) {
        return Error{"message " + std::to_string(k + 1) +
                     " could not be read: " + file_.LastError()};
    }
    return MessageInFile{descriptor, start, end, std::move(*head)};
}

void MailboxFile::Notify(unsigned message, std::uint64_t wParam, std::int64_t lParam) const {
    // Without a target the notification is dropped.
    if (notifyTarget != nullptr) {
        notifyTarget->Send(static_cast<WindowMessage>(message), wParam, lParam);
    }
}

std::filesystem::path ImmAttachmentFolderFor(const std::filesystem::path& mailboxPath) {
    const std::string text = mailboxPath.string();
    // "/mail/box.imm" gives "/mail/Attachments/". This is text work alone; whether the folder
    // exists is not looked up.
    const std::size_t slash = text.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash);
    return std::filesystem::path(folder + "/Attachments/");
}

bool IsImmPath(const std::filesystem::path& mailboxPath) {
    const std::string text = mailboxPath.string();
    // Compares the last four characters, so a path that is just ".imm" counts too.
    return text.size() >= 4 && text.compare(text.size() - 4, 4, ".imm") == 0;
}

}  // namespace tarnwick
