// Look-ups around an IMM "MIME-Version: 1.0" line: where does the message's header block start?
// Both read a few lines around the match through a small window onto the file.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "core/MailboxFile.h"

namespace tarnwick {
namespace {

// Random access to single bytes of a file through one cached window.
class ByteWindow {
  public:
    explicit ByteWindow(const ReadOnlyFile& file) : file_(file), size_(file.Size()) {}

    std::uint64_t Size() const { return size_; }

    // The byte at `position`, or -1 past the end.
    int At(std::uint64_t position) {
        if (position >= size_) {
            return -1;
        }
        if (position < start_ || position >= start_ + bytes_.size()) {
            Fill(position);
            if (position >= start_ + bytes_.size()) {
                return -1;
            }
        }
        return static_cast<unsigned char>(bytes_[position - start_]);
    }

    bool Matches(std::uint64_t position, std::string_view text) {
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (At(position + k) != static_cast<unsigned char>(text[k])) {
                return false;
            }
        }
        return true;
    }

    // The last position in [floor, end) that holds `byte`, searched a window at a time.
    std::optional<std::uint64_t> FindLastBefore(std::uint64_t end, std::uint64_t floor, char byte) {
        end = std::min(end, size_);
        while (end > floor) {
            if (end <= start_ || end > start_ + bytes_.size()) {
                FillEndingAt(end);
                if (end <= start_ || end > start_ + bytes_.size()) {
                    return std::nullopt;  // the file could not be read there
                }
            }
            const std::uint64_t from = std::max(floor, start_);
            const char* base = bytes_.data() + (from - start_);
            const void* found = ::memrchr(base, byte, static_cast<std::size_t>(end - from));
            if (found != nullptr) {
                return from + static_cast<std::uint64_t>(static_cast<const char*>(found) - base);
            }
            end = from;
        }
        return std::nullopt;
    }

  private:
    static constexpr std::size_t kWindow = 4096;

    // Places the window so that it holds the bytes before `end` and the byte at `end`, for a
    // walk backwards that also looks one byte ahead.
    void FillEndingAt(std::uint64_t end) {
        const std::uint64_t last = std::min(size_, end + 1);
        start_ = last > kWindow ? last - kWindow : 0;
        bytes_.resize(static_cast<std::size_t>(last - start_));
        bytes_.resize(file_.ReadAt(start_, bytes_));
    }

    // Centres the window on `position`, so that walking either way reuses it.
    void Fill(std::uint64_t position) {
        start_ = position >= kWindow / 2 ? position - kWindow / 2 : 0;
        bytes_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - start_)));
        bytes_.resize(file_.ReadAt(start_, bytes_));
    }

    const ReadOnlyFile& file_;
    std::uint64_t size_;
    std::uint64_t start_ = 0;
    std::vector<char> bytes_;
};

}  // namespace

bool MailboxFile::HeaderStartsNear(std::uint64_t p) const {
    // Lines are read as a text reader would: the first is the empty rest of the line at p
    // (p holds its LF), the second the MIME-Version line, then up to eight more.
    ByteWindow window(file_);
    std::uint64_t lineStart = p;
    for (int line = 0; line < 10; ++line) {
        if (window.Matches(lineStart, "Subject:") || window.Matches(lineStart, "To:") ||
            window.Matches(lineStart, "From:")) {
            return true;
        }
        std::uint64_t position = lineStart;
        while (window.At(position) >= 0 && window.At(position) != '\n') {
            ++position;
        }
        if (window.At(position) < 0) {
            return false;  // that was the last line of the file
        }
        lineStart = position + 1;
        if (lineStart >= window.Size()) {
            return false;
        }
    }
    return false;
}

std::uint64_t MailboxFile::FindHeaderBlockStart(std::uint64_t p, std::uint64_t floor) const {
    // Walks back over at most ten CR LF line breaks; only CR LF breaks are seen, so a file
    // with bare LF line ends always answers p itself. The walk stops at `floor`, the start of
    // the message before: a header block behind it would make the two messages overlap, and
    // without the stop a file with few CR LF breaks is walked back to its start for every
    // match, which makes the scan quadratic.
    ByteWindow window(file_);
    std::uint64_t result = p;
    int breaks = 0;
    bool sawTo = false;
    bool sawFrom = false;
    bool sawSubject = false;
    for (std::uint64_t q = p; breaks < 10;) {
        const std::optional<std::uint64_t> cr = window.FindLastBefore(q, floor, '\r');
        if (!cr) {
            break;
        }
        q = *cr;
        if (window.At(q + 1) != '\n') {
            continue;
        }
        ++breaks;
        result = q;
        const std::uint64_t lineStart = q + 2;
        if (window.Matches(lineStart, "To:")) {
            result = lineStart;
            sawTo = true;
        }
        if (window.Matches(lineStart, "From:")) {
            result = lineStart;
            sawFrom = true;
        }
        if (window.Matches(lineStart, "Subject:")) {
            result = lineStart;
            sawSubject = true;
        }
        if (sawTo && sawFrom && sawSubject) {
            break;
        }
    }
    return result;
}

}  // namespace tarnwick
