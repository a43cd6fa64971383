/*
 * Decides from the file system whether a path may be written, and gives the reason as text when it
 * may not. RefuseOutput runs its checks in a fixed order: the folder, what stands at the target,
 * the inputs, the content through LooksLike, and last the force flag. LooksLike goes by the bytes
 * in the file and not by its name. Nothing here creates or changes a file.
 */
#include "cli/OutputGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "snapshot/Snapshot.h"

namespace tarnwick::cli {
namespace {

namespace fs = std::filesystem;

// Enough for the header block of an MHT archive; a snapshot is read whole (it is index-sized:
// eight bytes per message).
constexpr std::size_t kHeadBytes = 8192;

// Returns at most `limit` bytes: fewer at the end of the file or after a read error, and none when
// the file cannot be opened. Callers notice a failure by comparing the content or the size.
std::string ReadHead(const fs::path& file, std::size_t limit) {
    std::string bytes;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return bytes;
    }
    char buffer[65536];
    while (bytes.size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::string Lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes from 0x80 up would be as a signed char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool LooksLikeMht(const std::string& head) {
    // The top header block: up to the first empty line.
    std::size_t end = head.find("\r\n\r\n");
    if (end == std::string::npos) {
        end = head.find("\n\n");
    }
    const std::string header = Lower(head.substr(0, end));
    const std::size_t type = header.find("content-type:");
    // The field name must start a line: after "MIME-Version: 1.0\r\n" it is found at 19 and the
    // character at 18 is the line break. The value is searched for in the rest of the header
    // block, so one folded onto the next line is found too.
    return (type == 0 || (type != std::string::npos && header[type - 1] == '\n')) &&
           header.find("multipart/related", type) != std::string::npos;
}

std::string Quoted(const fs::path& path) {
    return path.string();
}

}  // namespace

std::string KindWithArticle(OutputKind kind) {
    switch (kind) {
        case OutputKind::Snapshot:
            return "a snapshot";
        case OutputKind::Pst:
            return "a PST";
        case OutputKind::Mht:
            return "an MHT";
    }
    return "a";
}

bool LooksLike(const fs::path& file, OutputKind kind) {
    switch (kind) {
        case OutputKind::Pst:
            return ReadHead(file, 4) == "!BDN";
        case OutputKind::Mht:
            return LooksLikeMht(ReadHead(file, kHeadBytes));
        case OutputKind::Snapshot: {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(file, error);
            if (error) {
                return false;
            }
            const std::string bytes = ReadHead(file, static_cast<std::size_t>(size));
            // A short read fails the size comparison, so a snapshot that could only be read in
            // part is not decoded.
            return bytes.size() == size && DecodeSnapshot(bytes).problems.empty();
        }
    }
    return false;
}

bool SameFile(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    // Both calls follow symbolic links, so a link equals its target, and hard links are equal too.
    // An inode number is unique only within its device, hence both fields. A file that cannot be
    // examined equals nothing, not even itself.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::optional<std::string> RefuseDestinationFolder(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return "the folder " + Quoted(folder) + " does not exist";
        }
        return "cannot use the folder " + Quoted(folder) + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return Quoted(folder) + " is not a folder";
    }
    // Making an entry in a folder takes search permission as well as write permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "cannot write in the folder " + Quoted(folder) + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

std::optional<OutputRefusal> RefuseOutput(const fs::path& target, OutputKind kind,
                                          const std::vector<fs::path>& inputs, bool force) {
    // A bare name such as "out.pst" has no parent path, and an empty path could not be examined,
    // so the current folder stands in.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (auto refusal = RefuseDestinationFolder(folder)) {
        return OutputRefusal{*refusal};
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        return OutputRefusal{"cannot use " + Quoted(target) + ": " + std::strerror(errno)};
    }
    if (S_ISDIR(info.st_mode)) {
        return OutputRefusal{Quoted(target) + " is a folder, not a file to write", true};
    }
    if (!S_ISREG(info.st_mode)) {
        return OutputRefusal{Quoted(target) + " is not a regular file"};
    }
    // Runs before the force flag is looked at, so --force cannot replace an input, even one of the
    // right kind.
    for (const fs::path& input : inputs) {
        if (SameFile(target, input)) {
            return OutputRefusal{
                Quoted(target) + " is also one of the input files; nothing was written", true};
        }
    }
    // An empty file has no content to protect and passes as any kind, but it still needs --force
    // below.
    if (info.st_size > 0 && !LooksLike(target, kind)) {
        return OutputRefusal{Quoted(target) + " exists and is not " + KindWithArticle(kind) +
                                 " file; it is left as it is",
                             true};
    }
    if (!force) {
        return OutputRefusal{Quoted(target) + " already exists (--force replaces it)"};
    }
    return std::nullopt;
}

}  // namespace tarnwick::cli
