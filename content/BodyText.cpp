#include "content/BodyText.h"

#include <strings.h>

#include <vector>

#include "base/CodePage.h"
#include "base/MediaTypeSyntax.h"
#include "base/TextDecoding.h"
#include "content/DecodeText.h"
#include "content/MimeMessage.h"

namespace tarnwick {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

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

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\0':
                break;
            default:
                out += c;
        }
    }
    return out;
}

// `next` on a line of its own after `text`.
void JoinPlain(std::string& text, std::string_view next) {
    if (!text.empty() && !next.empty() && text.back() != '\n') {
        text += "\r\n";
    }
    text += next;
}

// Where the last closing body tag of `html` starts, or npos.
std::size_t LastBodyEnd(std::string_view html) {
    std::size_t last = std::string_view::npos;
    for (std::size_t at = html.find("</"); at != std::string_view::npos;
         at = html.find("</", at + 2)) {
        if (html.size() - at >= 6 && strncasecmp(html.data() + at, "</body", 6) == 0) {
            last = at;
        }
    }
    return last;
}

std::string PlainAsHtml(const std::optional<std::string>& plain) {
    return plain && !plain->empty() ? PlainTextAsHtml(*plain) : std::string();
}

// One child of a multipart/alternative: it replaces each form it has.
void Choose(BodyText& chosen, BodyText child) {
    if (child.plain) {
        chosen.plain = std::move(child.plain);
    }
    if (child.html) {
        chosen.html = std::move(child.html);
    }
}

// The texts of any other multipart, built as its children arrive. Each child is added in time
// linear in its own size, however many there are.
class Sequence {
  public:
    void Add(const BodyText& child) {
        if (!child.plain && !child.html) {
            return;
        }
        if (!any_) {
            any_ = true;
            plain_ = child.plain;
            if (child.html) {
                html_ = true;
                AddHtml(*child.html);
            }
            return;
        }
        if (!html_ && child.html) {
            html_ = true;
            AddHtml(PlainAsHtml(plain_));  // what came before had plain text only
        }
        if (html_) {
            AddHtml(child.html ? *child.html : PlainAsHtml(child.plain));
        }
        if (plain_ && child.plain) {
            JoinPlain(*plain_, *child.plain);
        } else {
            plain_.reset();
        }
    }

    BodyText Finish() && {
        BodyText text;
        text.plain = std::move(plain_);
        if (html_) {
            text.html = std::move(head_);
            *text.html += tail_;
        }
        return text;
    }

  private:
    // Before the closing body tag of what came before; with none there, `addition`'s own
    // closing body tag is where later additions go.
    void AddHtml(std::string_view addition) {
        if (!tail_.empty()) {
            head_ += addition;
            return;
        }
        const std::size_t end = LastBodyEnd(addition);
        head_ += addition.substr(0, end);
        if (end != std::string_view::npos) {
            tail_ = addition.substr(end);
        }
    }

    bool any_ = false;
    std::optional<std::string> plain_;
    bool html_ = false;
    std::string head_;  // the HTML so far is head_ followed by tail_
    std::string tail_;
};

struct Frame {
    std::vector<MimePart> children;
    std::size_t next = 0;
    bool alternative = false;
    BodyText chosen;
    Sequence sequence;

    void Fold(BodyText child) {
        if (alternative) {
            Choose(chosen, std::move(child));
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

std::string PlainTextAsHtml(std::string_view text) {
    return "<pre style=\"white-space: pre-wrap; word-wrap: break-word; font-family: inherit\">" +
           EscapeHtml(text) + "</pre>";
}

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
