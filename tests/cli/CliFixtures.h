#pragma once
// Small files the command tests start from, written out by hand.

#include <cstdint>
#include <string>

namespace tarnwick::testing {

// Two messages, the first with a folded Subject.
inline const std::string kTwoMessageMbox =
    "From a@example.org Tue May 14 09:41:07 2024\n"
    "From: Ann <ann@example.org>\n"
    "Subject: one\n"
    "  folded\n"
    "\n"
    "body one\n"
    "From b@example.org Tue May 14 10:00:00 2024\n"
    "From: Bob <bob@example.net>\n"
    "Subject: two\n"
    "\n"
    "body two\n";

inline const std::string kLooseEml =
    "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: keep\r\n"
    "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n\r\nhello\r\n";

// An activity log: the UTF-16LE byte order mark, then "old\r\n".
inline const std::string kActivityLog = std::string("\xFF\xFEo\0l\0d\0\r\0\n\0", 12);

// An MHT archive's first bytes.
inline const std::string kMhtArchive =
    "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n--b--\r\n";

// A file that starts as every PST does ("!BDN"); enough to be taken for one.
inline const std::string kPstLike = "!BDN" + std::string(508, '\0');

// A snapshot of one mailbox at `path` (ASCII) with the offset table {0, end}.
inline std::string SnapshotOf(const std::string& path, std::uint64_t end) {
    auto put = [](std::string& out, std::uint64_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            out += static_cast<char>((value >> (8 * k)) & 0xFF);
        }
    };
    std::string out;
    put(out, 1, 4);
    put(out, path.size(), 4);
    for (const char c : path) {
        out += c;
        out += '\0';
    }
    put(out, 0, 1);
    put(out, 0, 1);
    put(out, 2, 8);
    put(out, 0, 8);
    put(out, end, 8);
    return out;
}

}  // namespace tarnwick::testing
