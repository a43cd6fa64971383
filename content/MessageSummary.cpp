#include "content/MessageSummary.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/CodePage.h"
#include "base/IgnoringCase.h"
#include "content/DecodeText.h"
#include "content/MessageFixups.h"
#include "content/MimeMessage.h"
#include "content/QuickSummary.h"
#include "core/MailboxFile.h"

namespace tarnwick {
namespace {

MessageRow SummarizeParsed(const MimeMessage& message, bool isImm, const MailboxFile* immMailbox) {
    MessageRow row;
    // The flags, not empty strings, mark a field as seen, so the first occurrence wins even when
    // its value is empty.
    bool haveTo = false;
    bool haveFrom = false;
    bool haveSubject = false;
    bool haveDate = false;
    for (const MimeHeaderField& field : message.Fields()) {
        if (!haveTo && EqualsIgnoringCase(field.name, "To")) {
            row.to = DecodeHeaderText(field.value), haveTo = true;
        } else if (!haveFrom && EqualsIgnoringCase(field.name, "From")) {
            row.from = DecodeHeaderText(field.value), haveFrom = true;
        } else if (!haveSubject && EqualsIgnoringCase(field.name, "Subject")) {
            row.subject = DecodeHeaderText(field.value), haveSubject = true;
        } else if (!haveDate && EqualsIgnoringCase(field.name, "Date")) {
            row.date = DecodeHeaderText(field.value), haveDate = true;
        }
    }

    if (isImm) {
        // For IMM the mark rests on the references in the mailbox, so the caller must collect them
        // for this very message before summarising it.
        row.hasAttachments = immMailbox != nullptr && !immMailbox->ImmAttachmentRefs.empty();
    } else {
        for (const MimePart& part : message.LeafParts()) {
            if (part.IsAttachment()) {
                row.hasAttachments = true;
                break;
            }
        }
    }
    return row;
}

// What SummarizeMessage leaves out of the parse: a leading CR LF, then the one line break
// MimeMessage::Load drops.
std::size_t LeadingBreaks(std::string_view bytes) {
    // For example, "\r\n\r\nTo:" skips 4 bytes, "\r\nTo:" skips 2 and "\r\n\nTo:" skips 3.
    std::size_t skipped = bytes.starts_with("\r\n") ? 2 : 0;
    const std::string_view rest = bytes.substr(skipped);
    skipped += rest.starts_with("\r\n") ? 2 : rest.starts_with('\n') ? 1 : 0;
    return skipped;
}

// The bytes SummarizeMessage parses: CR LF line ends (`bytes` replaced when it has no CR LF
// pair), without a leading CR LF.
std::string_view PreparedForParse(std::string& bytes) {
    if (!HasCrLfPair(bytes)) {
        bytes = NormalizeLineEndings(std::move(bytes));
    }
    std::string_view parsed(bytes);
    if (parsed.starts_with("\r\n")) {
        parsed.remove_prefix(2);
    }
    return parsed;
}

}  // namespace

MessageRow SummarizeMessage(std::string& bytes, bool isImm, const MailboxFile* immMailbox) {
    const std::string_view parsed = PreparedForParse(bytes);
    // The quick reading starts where MimeMessage's parse does, past one more line break.
    const std::string_view quick = std::string_view(bytes).substr(LeadingBreaks(bytes));
    if (std::optional<MessageRow> row = QuickSummary(quick, isImm, immMailbox)) {
        return std::move(*row);
    }
    return SummarizeParsed(MimeMessage::LoadInPlace(parsed), isImm, immMailbox);
}

MessageRow SummarizeMessageByParse(std::string& bytes, bool isImm, const MailboxFile* immMailbox) {
    return SummarizeParsed(MimeMessage::LoadInPlace(PreparedForParse(bytes)), isImm, immMailbox);
}

std::optional<MessageRow> SummarizeMessageInFile(MessageInFile&& message) {
    // A CR LF pair in the first bytes, before any zero byte, is one in the whole message: its
    // line ends stay as they are, so the file holds the bytes the parser is to read.
    if (!HasCrLfPair(message.head)) {
        ::close(message.descriptor);
        // The descriptor is closed on this path too, since the message was moved in and the caller
        // goes on to read it another way.
        return std::nullopt;
    }
    // The clamp keeps the start from passing the end when the message is hardly more than line
    // breaks.
    const std::uint64_t begin = std::min(message.end, message.begin + LeadingBreaks(message.head));
    // Leaves -1 behind, so the descriptor handed to the loader is no longer named by the message.
    const int descriptor = std::exchange(message.descriptor, -1);
    return SummarizeParsed(MimeMessage::LoadFromFile(descriptor, begin, message.end), false,
                           nullptr);
}

std::string ImmHeaderFallback(std::string_view bytes, ImmHeader field) {
    const std::string_view pattern = field == ImmHeader::From ? "From:"
                                     : field == ImmHeader::To ? "To:"
                                                              : "Subject:";
    // The pattern with a leading LF and one further byte must fit.
    const std::size_t span = pattern.size() + 2;
    // The span is 7 for "From:", 5 for "To:" and 10 for "Subject:", but From asks for at least 8
    // bytes.
    const std::size_t minimum = field == ImmHeader::From ? 8 : span;
    if (bytes.size() < minimum) {
        return {};
    }
    std::string value;
    // The search is case-sensitive, matches only at the start of a line and does not stop at the
    // end of the header block, so a body line can supply the value.
    for (std::size_t i = 0; i + span <= bytes.size(); ++i) {
        std::size_t valueStart = 0;
        if (i == 0 && bytes.starts_with(pattern)) {
            valueStart = pattern.size();
        } else if (i > 0 && bytes[i] == '\n' && bytes.substr(i + 1).starts_with(pattern)) {
            valueStart = i + 1 + pattern.size();
        } else {
            continue;
        }
        std::size_t end = bytes.find('\n', valueStart);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        for (std::size_t k = valueStart; k < end; ++k) {
            // Each byte is converted on its own through the ANSI code page; encoded words and
            // multi-byte sequences are not decoded here.
            value += AnsiByteToUtf8(static_cast<unsigned char>(bytes[k]));
        }
        // An empty value does not end the search: "To:\nTo:bob" gives "bob".
        if (!value.empty()) {
            return value;
        }
    }
    return value;
}

}  // namespace tarnwick
