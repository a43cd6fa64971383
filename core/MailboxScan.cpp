// The two split rules. Both test every byte position of the file once, in order:
//   MBOX: position i is a message start when byte i is LF or CR and bytes i+1..i+5 are "From ".
//   IMM:  position i is a match when byte i is LF and bytes i+1..i+17 are "MIME-Version: 1.0";
//         every match after the first starts a message (at i, or where the header block begins).
// The file is read in blocks with a small overlap so that a pattern that crosses a block
// boundary is still seen; line breaks are found with memchr, which is what keeps the scan close
// to the speed of reading the file.

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "core/MailboxFile.h"
#include "core/ScanProgress.h"
#include "core/WindowMessage.h"

namespace tarnwick {
namespace {

constexpr std::string_view kMboxSeparator = "From ";
constexpr std::string_view kImmSeparator = "MIME-Version: 1.0";

// Calls onBreak(position) for every byte of [begin, end) that is LF (and CR when wanted), in
// order. `base` is the file position of `begin`.
template <typename OnBreak>
void ForEachLineBreak(const char* begin, const char* end, std::uint64_t base, bool alsoCr,
                      OnBreak&& onBreak) {
    auto find = [end](const char* from, char byte) {
        const void* hit = std::memchr(from, byte, static_cast<std::size_t>(end - from));
        return hit == nullptr ? end : static_cast<const char*>(hit);
    };
    const char* nextLf = find(begin, '\n');
    const char* nextCr = alsoCr ? find(begin, '\r') : end;
    while (true) {
        const char* hit = std::min(nextLf, nextCr);
        if (hit == end) {
            return;
        }
        onBreak(base + static_cast<std::uint64_t>(hit - begin));
        if (hit == nextLf) {
            nextLf = find(hit + 1, '\n');
        } else {
            nextCr = find(hit + 1, '\r');
        }
    }
}

}  // namespace

void MailboxFile::ScanMbox() { Scan(ScanRule::Mbox); }
void MailboxFile::ScanImm() { Scan(ScanRule::Imm); }

void MailboxFile::Scan(ScanRule rule) {
    Notify(static_cast<unsigned>(WindowMessage::UM_PROGRESS_RANGE), 0, 1000);
    Notify(static_cast<unsigned>(WindowMessage::UM_PROGRESS_POS), 0, 0);

    const bool mbox = rule == ScanRule::Mbox;
    const std::string_view separator = mbox ? kMboxSeparator : kImmSeparator;
    const std::size_t patternLength = separator.size() + 1;
    const std::uint64_t sizeAtStart = file_.Size();
    std::uint64_t size = sizeAtStart;
    ScanProgress progress(sizeAtStart);
    std::vector<char> buffer(scanBlockSize_ + separator.size());
    std::uint64_t immMatches = 0;
    bool stopped = false;

    if (size > 0) {
        offsets.push_back(0);
    }
    for (std::uint64_t blockStart = 0; blockStart < size && !stopped;
         blockStart += scanBlockSize_) {
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(size - blockStart, buffer.size()));
        const std::size_t got = file_.ReadAt(blockStart, std::span(buffer.data(), wanted));
        if (got < wanted) {
            // The file ended early or a read failed: what was read is all there is.
            size = blockStart + got;
            scanProblem_ = file_.LastError().empty()
                               ? "the file became shorter while it was scanned"
                               : file_.LastError();
        }
        const std::uint64_t blockEnd = std::min(size, blockStart + scanBlockSize_);

        auto onBreak = [&](std::uint64_t i) {
            if (i + patternLength > size) {
                return;
            }
            const char* at = buffer.data() + (i - blockStart) + 1;
            if (std::memcmp(at, separator.data(), separator.size()) != 0) {
                return;
            }
            if (mbox) {
                offsets.push_back(i);
            } else if (++immMatches > 1) {
                offsets.push_back(HeaderStartsNear(i) ? i : FindHeaderBlockStart(i));
            }
        };

        std::uint64_t i = blockStart;
        while (i < blockEnd) {
            if (ContinueFlag.load(std::memory_order_relaxed) == 0) {
                ContinueFlag.store(1);
                stopped = true;
                break;
            }
            if (i == progress.NextChange()) {
                Notify(static_cast<unsigned>(WindowMessage::UM_PROGRESS_POS), progress.Advance(),
                       0);
            }
            const std::uint64_t segmentEnd = std::min(blockEnd, progress.NextChange());
            const char* begin = buffer.data() + (i - blockStart);
            ForEachLineBreak(begin, begin + (segmentEnd - i), i, mbox, onBreak);
            i = segmentEnd;
        }
    }
    if (!stopped) {
        offsets.push_back(size);
    }
    Notify(static_cast<unsigned>(WindowMessage::UM_PROGRESS_POS), 1000, 0);
}

}  // namespace tarnwick
