/*
 * Builds the archive in one string, from the parsed message to the closing boundary.
 * BuildPreviewDocument parses the caller's bytes where they lie, so they must stay unchanged until
 * it returns. The decoded page goes in first, then the resources it may refer to, with each body
 * passed through EncodeBase64. Resource header values go through OneLine, so a folded or odd value
 * cannot break the header lines written around it.
 */
#include "content/PreviewDocument.h"

#include <random>

#include "content/BodyText.h"
#include "content/DecodeText.h"
#include "content/MessageDecoding.h"
#include "content/MimeMessage.h"

namespace tarnwick {
namespace {

// A header value that is safe on one line: line breaks and control bytes dropped.
std::string OneLine(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
            out += c;
        }
    }
    // Tabs went with the control bytes above, so only spaces can still lead. A value of nothing
    // but spaces counts as empty.
    const std::size_t start = out.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : out.substr(start);
}

// Gives the bare id: "<a@b>" becomes "a@b". The builder needs it both inside new angle brackets
// and after "cid:".
std::string TrimAngles(std::string id) {
    while (!id.empty() && (id.front() == '<' || id.front() == ' ')) {
        id.erase(id.begin());
    }
    while (!id.empty() && (id.back() == '>' || id.back() == ' ')) {
        id.pop_back();
    }
    return id;
}

// The generator is seeded once per thread, so calls need no lock. Base64 has neither '-' nor '_',
// so no encoded body can contain the boundary.
std::string Boundary() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    return "----=_TarnwickPreview_" + std::to_string(generator());
}

}  // namespace

std::string EncodeBase64(std::string_view bytes, std::size_t lineLength) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + 4 + (lineLength ? bytes.size() / lineLength * 2 + 2 : 0));
    std::size_t column = 0;
    auto put = [&](char c) {
        out += c;
        // With a lineLength of 0 the column stays 0, which also suppresses the final break below.
        if (lineLength != 0 && ++column == lineLength) {
            out += "\r\n";
            column = 0;
        }
    };
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22,
        // 5 and 46, or "TWFu". The casts keep bytes above 0x7F from turning negative.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        put(kAlphabet[v >> 18]), put(kAlphabet[(v >> 12) & 63]), put(kAlphabet[(v >> 6) & 63]),
            put(kAlphabet[v & 63]);
    }
    // One or two bytes are left over and padded to four characters: "M" gives "TQ==", "Ma" gives
    // "TWE=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    // A full last line already got its break in put: 57 bytes at 76 characters make one line and
    // one break.
    if (lineLength != 0 && column != 0) {
        out += "\r\n";
    }
    return out;
}

std::string BuildPreviewDocument(std::string_view messageBytes) {
    const MimeMessage message = MimeMessage::LoadInPlace(messageBytes);
    const DecodedMessage decoded = DecodeParsedMessage(message);

    std::string page;
    if (!decoded.htmlText.empty()) {
        page = decoded.htmlText;
    } else {
        page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title></title></head><body>";
        if (!decoded.plainText.empty()) {
            page += PlainTextAsHtml(decoded.plainText);
        }
        page += "</body></html>";
    }

    const std::string boundary = Boundary();
    std::string out;
    out.reserve(page.size() * 4 / 3 + 1024);
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/related; type=\"text/html\"; boundary=\"" + boundary +
           "\"\r\n\r\n";
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/html; charset=\"utf-8\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Location: file:///tarnwick-preview/message.html\r\n\r\n";
    out += EncodeBase64(page, 76);

    for (const MimePart& part : message.LeafParts()) {
        // A part whose declared Content-Type is malformed counts as text/plain, so it is skipped
        // too.
        if (part.MediaType() == MediaType::Text || part.MediaType() == MediaType::Multipart ||
            part.MediaType() == MediaType::Message) {
            continue;
        }
        const std::string id = TrimAngles(OneLine(part.FieldValue("Content-ID").value_or("")));
        const std::string location = OneLine(part.FieldValue("Content-Location").value_or(""));
        // Without an id or a location the page has no way to refer to the part.
        if (id.empty() && location.empty()) {
            continue;
        }
        out += "\r\n--" + boundary + "\r\n";
        out += "Content-Type: " + OneLine(part.ContentType()) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        if (!id.empty()) {
            out += "Content-ID: <" + id + ">\r\n";
        }
        // The id wins over the part's own location, which is then not written.
        out += "Content-Location: " + (id.empty() ? location : "cid:" + id) + "\r\n\r\n";
        out += EncodeBase64(part.Content(), 76);
    }
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}

}  // namespace tarnwick
