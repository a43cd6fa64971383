// Mailbox bytes through both split rules (with tiny blocks, so every pattern also crosses a
// block boundary) and back out through ReadMessageBytes. Checks the table's promises: entry 0
// is 0, entries never go back and stay inside the file, the last entry is the size, and every
// message of the unchanged file reads whole (so it begins the way its rule says).

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/MailboxFile.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void ScanAndRead(const std::string& path, std::uint64_t size, bool imm, std::size_t block) {
    tarnwick::MailboxFile mailbox;
    Check(mailbox.Open(path));
    mailbox.SetScanBlockSizeForTesting(block);
    imm ? mailbox.ScanImm() : mailbox.ScanMbox();
    Check(!mailbox.offsets.empty() && mailbox.offsets.front() == 0);
    Check(mailbox.offsets.back() == size);
    for (std::size_t k = 0; k < mailbox.offsets.size(); ++k) {
        Check(mailbox.offsets[k] <= size);
        Check(k == 0 || mailbox.offsets[k - 1] <= mailbox.offsets[k]);
    }
    for (std::uint64_t k = 0; k < mailbox.MessageCount(); ++k) {
        const auto bytes = mailbox.ReadMessageBytes(k);
        Check(bytes && bytes->size() == mailbox.offsets[k + 1] - mailbox.offsets[k]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("mailbox", 0);
    if (fd < 0) {
        return 0;
    }
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        const std::size_t block = 1 + (size % 7);
        ScanAndRead(path, size, false, block);
        ScanAndRead(path, size, true, block);
    }
    ::close(fd);
    return 0;
}
