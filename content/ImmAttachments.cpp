#include "content/ImmAttachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/CodePage.h"

namespace tarnwick {
namespace {

std::string_view WithoutLeadingHyphens(std::string_view reference) {
    const std::size_t start = reference.find_first_not_of('-');
    return start == std::string_view::npos ? std::string_view() : reference.substr(start);
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

bool CollectImmAttachmentRefs(MailboxFile& mailbox, std::string_view bytes) {
    if (bytes.size() < 15) {
        return false;
    }
    bool found = false;
    std::size_t lineEnd = std::string_view::npos;
    for (std::size_t at = bytes.find(kImmFilePathToken); at != std::string_view::npos;
         at = bytes.find(kImmFilePathToken, at + 1)) {
        const std::size_t start = at + kImmFilePathToken.size();
        if (start >= bytes.size()) {
            break;  // the token ends the data: nothing follows it
        }
        // A reference ends at the line end, or where the next token starts: no path holds
        // the token, and overlapping references would make the work grow with the square of
        // a hostile line's length. The line end is looked up once per line.
        if (lineEnd == std::string_view::npos || lineEnd < start) {
            lineEnd = bytes.find_first_of("\r\n", start);
            if (lineEnd == std::string_view::npos) {
                lineEnd = bytes.size();
            }
        }
        const std::size_t nextToken = bytes.find(kImmFilePathToken, start);
        const std::size_t end = std::min(lineEnd, nextToken);
        std::string reference;
        for (std::size_t i = start; i < end; ++i) {
            reference += AnsiByteToUtf8(static_cast<unsigned char>(bytes[i]));
        }
        mailbox.ImmAttachmentRefs.push_back(std::move(reference));
        found = true;
    }
    return found;
}

namespace {

// The components below the Attachments folder that a reference names, or none when it is
// refused (see ImmAttachmentPath).
std::optional<std::vector<std::string>> ReferenceComponents(const std::string& reference) {
    const std::string_view rest = WithoutLeadingHyphens(reference);
    if (rest.empty() || IsSeparator(rest.front())) {
        return std::nullopt;  // nothing named, or an absolute path (also \\server\share)
    }
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end])) {
            ++end;
        }
        const std::string_view component = rest.substr(start, end - start);
        if (component == "..") {
            return std::nullopt;
        }
        if (components.empty() && component.size() >= 2 && component[1] == ':') {
            return std::nullopt;  // a drive: "C:\x" or "C:x"
        }
        if (!component.empty() && component != ".") {
            components.emplace_back(component);
        }
        start = end + 1;
    }
    if (components.empty() || IsSeparator(rest.back())) {
        return std::nullopt;  // names the folder itself, not a file in it
    }
    return components;
}

}  // namespace

std::optional<std::filesystem::path> ImmAttachmentPath(const MailboxFile& mailbox,
                                                       const std::string& reference) {
    const auto components = ReferenceComponents(reference);
    if (!components) {
        return std::nullopt;
    }
    std::filesystem::path path = mailbox.ImmAttachmentFolder;
    for (const std::string& component : *components) {
        path /= std::filesystem::path(component);
    }
    return path;
}

int OpenImmAttachment(const MailboxFile& mailbox, const std::string& reference) {
    const auto components = ReferenceComponents(reference);
    if (!components) {
        return -1;
    }
    // The Attachments folder itself is found by its path: it belongs to the mailbox's owner.
    int folder = ::open(mailbox.ImmAttachmentFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t k = 0; folder >= 0 && k + 1 < components->size(); ++k) {
        const int next = ::openat(folder, (*components)[k].c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder < 0) {
        return -1;
    }
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused just below anyway.
    const int file = ::openat(folder, components->back().c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(folder);
    struct stat info {};
    if (file >= 0 && (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(file);
        return -1;
    }
    return file;
}

std::string ImmAttachmentDisplayName(const std::string& reference) {
    const std::string_view rest = WithoutLeadingHyphens(reference);
    const std::size_t slash = rest.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

}  // namespace tarnwick
