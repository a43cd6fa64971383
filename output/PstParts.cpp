#include "output/PstParts.h"

#include <cstdint>

#include "output/MailFolderTree.h"
#include "output/OutputNaming.h"

namespace tarnwick {

namespace fs = std::filesystem;
using store::StoreError;
using store::service::StoreFileError;

std::optional<std::uint64_t> ParseByteSize(std::string_view text) {
    std::size_t at = 0;
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[at] - '0');
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (at == 0) {
        return std::nullopt;
    }
    int shift = 0;
    if (at < text.size()) {
        switch (text[at] | 0x20) {
            case 'k':
                shift = 10;
                break;
            case 'm':
                shift = 20;
                break;
            case 'g':
                shift = 30;
                break;
            case 't':
                shift = 40;
                break;
            default:
                break;
        }
        if (shift != 0) {
            ++at;
        }
    }
    if (at < text.size() && (text[at] | 0x20) == 'b') {
        ++at;
    }
    if (at != text.size() || value > (UINT64_MAX >> shift)) {
        return std::nullopt;
    }
    return value << shift;
}

fs::path PstPartPath(const fs::path& first, unsigned part) {
    const std::string name =
        first.stem().string() + " (" + std::to_string(part) + ")" + first.extension().string();
    return FirstFreeName((first.parent_path() / "").string(), name, PathExists);
}

// A PST keeps the plain-text body as UTF-16 beside the transport headers, so a text message
// takes about 2.3 times its .eml size (200 messages of 9.9 kB: 22 kB each) and a short one
// about 1.8 kB (2,000 messages of 150 bytes). Completing the file writes its folder tables
// and indexes: 110 kB for a file of 8 messages, 131 kB for 200 and 147 kB for 2,000. The
// room asked for is above all of these, so that a part stays below its limit.
std::uint64_t PstRoomNeeded(std::uint64_t emlBytes, std::uint64_t messagesInFile) {
    constexpr std::uint64_t kPerMessage = 8 * 1024;
    constexpr std::uint64_t kCompletionPerMessage = 256;
    constexpr std::uint64_t kCompletionFixed = 160 * 1024;
    return 3 * emlBytes + kPerMessage + kCompletionPerMessage * messagesInFile + kCompletionFixed;
}

void PstParts::Opened(const fs::path& path) {
    firstPath_ = path;
    openPath_ = path;
    part_ = 1;
    savedInOpenPart_ = 0;
}

void PstParts::BeforeMessage(std::uint64_t emlBytes, const fs::path& source,
                             store::service::Folder& target) {
    const std::uint64_t limit = context_.options.pstSplitBytes;
    if (limit == 0 || savedInOpenPart_ == 0) {
        return;  // no limit, or a part that holds nothing yet: the message goes in whatever size
    }
    store::service::StoreSession& session = context_.session;
    const std::uint64_t room = PstRoomNeeded(emlBytes, savedInOpenPart_ + 1);
    if (session.CompletedFileSize(session.StoreBytesSoFar() + room) <= limit) {
        return;
    }
    try {
        session.CloseSession();
    } catch (const StoreError& error) {
        throw StoreFileError(error.what());
    }
    summary_.filesWritten.push_back(openPath_);
    const fs::path next = PstPartPath(firstPath_, ++part_);
    SendLogLine(context_.state, context_.host,
                openPath_.string() + " is complete with " + std::to_string(savedInOpenPart_) +
                    " message(s); the save goes on in " + next.string() + ".");
    if (context_.options.attachToProfile) {
        AttachPstToProfile(context_, openPath_);
    }
    openPath_ = next;
    savedInOpenPart_ = 0;
    try {
        session.OpenPstStore(next, store::service::kUnicodePstFormat,
                             store::service::kPersonalFoldersName);
        target = MakeTargetFolder(
            session, SavedFolderChain(context_.options, context_.mailTreeRoot, source));
    } catch (const StoreError& error) {
        throw StoreFileError(std::string("it cannot be created: ") + error.what());
    }
}

}  // namespace tarnwick
