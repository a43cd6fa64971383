#pragma once
// The header summary of one message: what a row of the message list and the preview's header
// block show.

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

class MailboxFile;
struct MessageInFile;

// All texts UTF-8; a field the message lacks is empty.
struct MessageRow {
    std::string to;
    std::string from;
    std::string subject;
    std::string date;  // as the message has it, not reformatted
    bool hasAttachments = false;
};

// Summarises message bytes as cut from a mailbox. `bytes` may be replaced: without a CR LF
// pair its line ends are made CR LF first. A leading CR LF (the line break before an mbox
// "From " line) is not parsed. To, From and Subject are the first fields of those names, Date
// the field of that name, each through DecodeHeaderText. hasAttachments: for an IMM mailbox
// whether `immMailbox->ImmAttachmentRefs` holds anything now, else whether a leaf part has a
// name or filename.
MessageRow SummarizeMessage(std::string& bytes, bool isImm,
                            const MailboxFile* immMailbox = nullptr);

// The same row made by the full MIME parse alone, never by the quick reading of the message's
// bytes (QuickSummary.h) that SummarizeMessage tries first: the two always agree.
MessageRow SummarizeMessageByParse(std::string& bytes, bool isImm,
                                   const MailboxFile* immMailbox = nullptr);

// The same for a message of an mbox mailbox read from the file itself (see
// MailboxFile::OpenMessage), so that a big one need not be in memory; the descriptor is taken
// over. None when the summary needs the bytes in memory (lines that do not end in CR LF): the
// caller then reads them.
std::optional<MessageRow> SummarizeMessageInFile(MessageInFile&& message);

enum class ImmHeader { From, To, Subject };

// The raw search for IMM messages whose parsed header lacks a field: the first line that
// starts with "From:", "To:" or "Subject:" (exact case; at the very start or after an LF)
// with a non-empty value. The value runs to the next LF; a CR before it and a space after the
// colon stay. Each byte is converted on its own with the code page setting.
std::string ImmHeaderFallback(std::string_view bytes, ImmHeader field);

}  // namespace tarnwick
