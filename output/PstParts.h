#pragma once
// The parts of a PST save that is split by size (SaveOptions::pstSplitBytes): before each
// message the writer asks whether the message still fits into the open file; when it would
// take the file past the limit, the file is completed and the save goes on in the next part,
// "NAME (2).EXT", "NAME (3).EXT", ..., each a complete PST that holds the folder chain of the
// mailbox being saved. A message is never split: one larger than the limit gets a part of
// its own. With no limit the parts only count what the open file holds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "output/PstOutput.h"

namespace tarnwick {

// The smallest split size a save accepts: a PST of one short message takes 265 kB, as its
// file grows in steps of 248 kB.
inline constexpr std::uint64_t kSmallestPstSplitBytes = 1024 * 1024;

// A size as users write it: "10G", "700M", "512K", "4096" (bytes); K, M, G and T are powers
// of 1024, any case, optionally followed by "B". None when it is not one or does not fit.
std::optional<std::uint64_t> ParseByteSize(std::string_view text);

// The name of part `part` (2, 3, ...) of the PST `first`: " (part)" before the extension,
// numbered in front while the name is taken, as every output name is.
std::filesystem::path PstPartPath(const std::filesystem::path& first, unsigned part);

// The bytes a message of `emlBytes` may add to a PST, with what completing the file adds for
// a file of `messagesInFile` messages, so that a part stays within its limit.
std::uint64_t PstRoomNeeded(std::uint64_t emlBytes, std::uint64_t messagesInFile);

class PstParts {
  public:
    PstParts(PstSaveContext& context, StoreSaveSummary& summary)
        : context_(context), summary_(summary) {}

    // A new store was opened at `path`: the first part of its file.
    void Opened(const std::filesystem::path& path);
    // Before a message of `emlBytes` is saved into `target` (of the mailbox `source`): when it
    // would take the open part past the limit, completes the part, opens the next and points
    // `target` at the mailbox's folder in it. StoreFileError when either fails.
    void BeforeMessage(std::uint64_t emlBytes, const std::filesystem::path& source,
                       store::service::Folder& target);
    // A message was saved into the open part.
    void Saved() { ++savedInOpenPart_; }

    // The file being filled, and which part of its save it is (1 for the first).
    const std::filesystem::path& OpenPath() const { return openPath_; }
    unsigned PartNumber() const { return part_; }
    // Messages saved into the open part: those lost when it cannot be completed.
    std::uint64_t SavedInOpenPart() const { return savedInOpenPart_; }

  private:
    PstSaveContext& context_;
    StoreSaveSummary& summary_;
    std::filesystem::path firstPath_;
    std::filesystem::path openPath_;
    unsigned part_ = 1;
    std::uint64_t savedInOpenPart_ = 0;
};

}  // namespace tarnwick
