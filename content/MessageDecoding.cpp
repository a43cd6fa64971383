/*
 * Turns a parsed message, raw bytes or a file into body texts and attachment names. The file form
 * reads all bytes and passes them to the bytes form, which settles the line ends before parsing
 * and then shares the last step with callers that already hold a parsed message.
 */
#include "content/MessageDecoding.h"

#include <fstream>
#include <iterator>

#include "content/BodyText.h"
#include "content/DecodeText.h"
#include "content/MessageFixups.h"
#include "content/MimeMessage.h"

namespace tarnwick {

DecodedMessage DecodeParsedMessage(const MimeMessage& message) {
    DecodedMessage decoded;
    BodyText text = CollectBodyText(message);
    decoded.plainText = std::move(text.plain).value_or(std::string());
    decoded.htmlText = std::move(text.html).value_or(std::string());
    for (const MimePart& part : message.LeafParts()) {
        if (part.MediaType() != MediaType::Text && part.IsAttachment()) {
            const std::string name = part.Name();
            // The file name is used only when the part's name is empty; if both are, an empty
            // entry is still added.
            decoded.attachments.push_back(DecodeText(name.empty() ? part.FileName() : name));
            decoded.attachmentNames += decoded.attachments.back();
            decoded.attachmentNames += ',';
        }
    }
    // Empty names at the end leave bare commas: "a.pdf" and "" join to "a.pdf,," and become
    // "a.pdf", while the list keeps two entries.
    while (!decoded.attachmentNames.empty() && decoded.attachmentNames.back() == ',') {
        decoded.attachmentNames.pop_back();
    }
    return decoded;
}

DecodedMessage DecodeMessageBytes(std::string bytes) {
    bytes = NormalizeLineEndings(std::move(bytes));
    return DecodeParsedMessage(MimeMessage::LoadOwned(std::move(bytes)));
}

DecodedMessage DecodeMessageFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return {};
    }
    return DecodeMessageBytes(std::move(bytes));
}

}  // namespace tarnwick
