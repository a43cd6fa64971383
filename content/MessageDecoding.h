#pragma once
// What the rest of the program needs from a message's body: its plain text, its HTML text and
// the names of its attachments.

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick {

class MimeMessage;

// All texts UTF-8.
struct DecodedMessage {
    // The message's text as BodyText.h combines it. plainText is empty as soon as one part of
    // a sequence has HTML only; htmlText then holds the plain parts too.
    std::string plainText;
    std::string htmlText;
    std::string attachmentNames;  // names of the non-text attachment leaves joined by ","
    // The same names one by one: a name may hold a comma itself, so only this list says how
    // many attachments there are.
    std::vector<std::string> attachments;
};

// The texts as CollectBodyText combines them (empty for an absent form), each text leaf decoded
// with its declared charset (else by the byte rule of DecodeText). Text leaves never count as
// attachments; any other leaf with a name or filename adds that name, in leaf order. Trailing
// commas are removed.
DecodedMessage DecodeParsedMessage(const MimeMessage& message);

// The same for a message file; its line ends are made CR LF first when it has no CR LF pair.
// An unreadable file gives an empty record.
DecodedMessage DecodeMessageFile(const std::filesystem::path& file);

// The same for message bytes in memory.
DecodedMessage DecodeMessageBytes(std::string bytes);

}  // namespace tarnwick
