// The two split rules. Both test every byte position of the file once, in order:
//   MBOX: position i is a message start when byte i is LF or CR and bytes i+1..i+5 are "From ".
//   IMM:  position i is a match when byte i is LF and bytes i+1..i+17 are "MIME-Version: 1.0";
//         every match after the first starts a message (at i, or where the header block begins).
// The file is read in blocks with a small overlap so that a pattern that crosses a block
// boundary is still seen. Candidates (a line break followed by the separator's first letter)
// are found many bytes at a time (core/SeparatorCandidates), which keeps the scan close to the
// speed of reading the file.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "core/MailboxFile.h"
#include "core/ScanProgress.h"
#include "core/SeparatorCandidates.h"
#include "core/WindowMessage.h"

namespace tarnwick {
namespace {

constexpr std::string_view kMboxSeparator = "From ";
constexpr std::string_view kImmSeparator = "MIME-Version: 1.0";

// The block buffer starts on a page boundary. Blocks are read from page-aligned file positions,
// so the kernel's copy then moves each cached page to the same offset within a page of ours; on
// some processors (AMD Zen among them) that copy runs several times slower when the target
// lies a few bytes past the source's offset, as it does after malloc's 16-byte header.
constexpr std::align_val_t kBufferAlignment{4096};

struct AlignedDelete {
    void operator()(char* block) const { ::operator delete[](block, kBufferAlignment); }
};
using BlockBuffer = std::unique_ptr<char[], AlignedDelete>;

BlockBuffer NewBlockBuffer(std::size_t size) {
    return BlockBuffer(static_cast<char*>(::operator new[](size, kBufferAlignment)));
}

}  // namespace

bool MailboxFile::StartsWithSeparator(std::string_view separator) const {
    std::string start(separator.size(), '\0');
    return file_.ReadAt(0, start) == start.size() && start == separator;
}

void MailboxFile::ScanMbox() {
    Scan(ScanRule::Mbox);
}
void MailboxFile::ScanImm() {
    Scan(ScanRule::Imm);
}

void MailboxFile::Scan(ScanRule rule) {
    Notify(static_cast<unsigned>(WindowMessage::UM_PROGRESS_RANGE), 0, 1000);
    Notify(static_cast<unsigned>(WindowMessage::UM_PROGRESS_POS), 0, 0);

    const bool mbox = rule == ScanRule::Mbox;
    imm_ = !mbox;
    const std::string_view separator = mbox ? kMboxSeparator : kImmSeparator;
    const std::size_t patternLength = separator.size() + 1;
    const std::uint64_t sizeAtStart = file_.Size();
    std::uint64_t size = sizeAtStart;
    ScanProgress progress(sizeAtStart);
    const std::size_t bufferSize = scanBlockSize_ + separator.size();
    const BlockBuffer buffer = NewBlockBuffer(bufferSize);
    std::uint64_t immMatches = 0;
    bool stopped = false;
    const CandidateRule candidateRule{separator[0], mbox};
    std::vector<std::size_t> candidates;

    if (size > 0) {
        offsets.push_back(0);
    }
    if (!mbox && StartsWithSeparator(separator)) {
        // The first message's own MIME-Version line stands at byte 0, with no LF before it, so
        // the first LF match already belongs to the second message.
        immMatches = 1;
    }
    for (std::uint64_t blockStart = 0; blockStart < size && !stopped;
         blockStart += scanBlockSize_) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - blockStart, bufferSize));
        const std::size_t got = file_.ReadAt(blockStart, std::span(buffer.get(), wanted));
        if (got < wanted) {
            // The file ended early or a read failed: what was read is all there is.
            size = blockStart + got;
            scanProblem_ = file_.LastError().empty()
                               ? "the file became shorter while it was scanned"
                               : file_.LastError();
        }
        const std::uint64_t blockEnd = std::min(size, blockStart + scanBlockSize_);

        auto onCandidate = [&](std::size_t index) {
            const std::uint64_t i = blockStart + index;
            if (i + patternLength > size) {
                return;
            }
            const char* at = buffer.get() + index + 1;
            if (std::memcmp(at, separator.data(), separator.size()) != 0) {
                return;
            }
            if (mbox) {
                offsets.push_back(i);
            } else if (++immMatches > 1) {
                offsets.push_back(HeaderStartsNear(i) ? i
                                                      : FindHeaderBlockStart(i, offsets.back()));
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
            candidates.clear();
            FindSeparatorCandidates(buffer.get(), static_cast<std::size_t>(i - blockStart),
                                    static_cast<std::size_t>(segmentEnd - blockStart), got,
                                    candidateRule, candidates);
            std::for_each(candidates.begin(), candidates.end(), onCandidate);
            i = segmentEnd;
        }
    }
    if (!stopped) {
        offsets.push_back(size);
    }
    Notify(static_cast<unsigned>(WindowMessage::UM_PROGRESS_POS), 1000, 0);
}

}  // namespace tarnwick
