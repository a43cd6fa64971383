#include "content/MessageDecoding.h"

#include <strings.h>

#include <fstream>
#include <iterator>

#include "content/CodePage.h"
#include "content/DecodeText.h"
#include "content/MessageFixups.h"
#include "content/MimeMessage.h"

namespace tarnwick {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The type a part's last Content-Type field names: its value up to the first ";", trailing
// white space removed.
std::string DeclaredType(const MimePart& part) {
    std::string type;
    for (const MimeHeaderField& field : part.Fields()) {
        if (EqualsIgnoringCase(field.name, "content-type")) {
            std::string_view value(field.value);
            value = value.substr(0, value.find(';'));
            while (!value.empty() &&
                   std::string_view(" \t\r\n\v\f").find(value.back()) != std::string_view::npos) {
                value.remove_suffix(1);
            }
            type = AnsiToUtf8(value);
        }
    }
    return type;
}

}  // namespace

DecodedMessage DecodeParsedMessage(const MimeMessage& message) {
    DecodedMessage decoded;
    for (const MimePart& part : message.LeafParts()) {
        if (part.MediaType() == MediaType::Text) {
            std::string type = DeclaredType(part);
            if (type.empty()) {
                type = "text/plain";  // the default of RFC 2045 section 5.2
            }
            // Media types compare without regard to case (RFC 2045 section 5.1).
            const bool html = EqualsIgnoringCase(type, "text/html");
            const bool plain = EqualsIgnoringCase(type, "text/plain");
            if (html || plain) {
                (html ? decoded.htmlText : decoded.plainText) =
                    DecodeText(part.Content(), part.Charset());
            }
            continue;
        }
        if (part.IsAttachment()) {
            const std::string name = part.Name();
            decoded.attachments.push_back(DecodeText(name.empty() ? part.FileName() : name));
            decoded.attachmentNames += decoded.attachments.back();
            decoded.attachmentNames += ',';
        }
    }
    while (!decoded.attachmentNames.empty() && decoded.attachmentNames.back() == ',') {
        decoded.attachmentNames.pop_back();
    }
    return decoded;
}

DecodedMessage DecodeMessageBytes(std::string bytes) {
    bytes = NormalizeLineEndings(std::move(bytes));
    return DecodeParsedMessage(MimeMessage::Load(bytes));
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
