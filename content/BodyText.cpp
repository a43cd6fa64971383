#include "content/BodyText.h"

#include <vector>

#include "base/BodyText.h"
#include "base/CodePage.h"
#include "base/IgnoringCase.h"
#include "base/MediaTypeSyntax.h"
#include "base/TextDecoding.h"
#include "content/DecodeText.h"
#include "content/MimeMessage.h"

namespace tarnwick {
namespace {

// The type a part's last Content-Type field names: its value up to the first ";", trailing
// white space removed; "text/plain" when the value is not type/subtype (RFC 2045 section 5.2).
std::string DeclaredType(const MimePart& part) {
    std::string type;
    for (const MimeHeaderField& field : part.Fields()) {
        if (EqualsIgnoringCase(field.name, "content-type")) {
            if (!IsWellFormedMediaType(field.value)) {
                type = "text/plain";
                continue;
            }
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

BodyText LeafText(const MimePart& part) {
    BodyText text;
    if (part.MediaType() != MediaType::Text) {
        return text;
    }
    std::string type = DeclaredType(part);
    if (type.empty()) {
        type = "text/plain";  // the default of RFC 2045 section 5.2
    }
    // Media types compare without regard to case (RFC 2045 section 5.1).
    // The whole content, not only up to a zero byte: U+0000 is dropped instead, so text after
    // one is still shown.
    if (EqualsIgnoringCase(type, "text/html")) {
        text.html = WithoutNul(DecodeDeclared(part.Content(), part.Charset()));
    } else if (EqualsIgnoringCase(type, "text/plain")) {
        text.plain = WithoutNul(DecodeDeclared(part.Content(), part.Charset()));
    }
    return text;
}

bool IsAlternative(const MimePart& part) {
    return EqualsIgnoringCase(part.ContentType(), "multipart/alternative");
}

struct Frame {
    std::vector<MimePart> children;
    std::size_t next = 0;
    bool alternative = false;
    BodyText chosen;
    BodySequence sequence;

    void Fold(BodyText child) {
        if (alternative) {
            ChooseAlternative(chosen, std::move(child));
        } else {
            sequence.Add(child);
        }
    }
    BodyText Finish() && { return alternative ? std::move(chosen) : std::move(sequence).Finish(); }
};

Frame Open(const MimePart& multipart) {
    Frame frame;
    frame.children = multipart.Children();
    frame.alternative = IsAlternative(multipart);
    return frame;
}

}  // namespace

BodyText CollectBodyText(const MimeMessage& message) {
    const std::optional<MimePart> body = message.Body();
    if (!body) {
        return {};
    }
    if (!body->IsMultipart()) {
        return LeafText(*body);
    }
    // Depth first without recursion, as deep as the parser nests: one frame per open multipart.
    std::vector<Frame> stack;
    stack.push_back(Open(*body));
    while (true) {
        Frame& frame = stack.back();
        if (frame.next == frame.children.size()) {
            BodyText done = std::move(frame).Finish();
            stack.pop_back();
            if (stack.empty()) {
                return done;
            }
            stack.back().Fold(std::move(done));
            continue;
        }
        const MimePart child = frame.children[frame.next++];
        if (child.IsMultipart()) {
            stack.push_back(Open(child));  // `frame` is not used after this
        } else {
            frame.Fold(LeafText(child));
        }
    }
}

}  // namespace tarnwick
