/*
 * Merges the plain and HTML forms of message parts into one body. ChooseAlternative overwrites
 * form by form, while BodySequence takes children in order through Add and hands the result over
 * in Finish. Its HTML is kept split at the closing body tag, so that each addition is appended to
 * head_ without searching the earlier text again.
 */
#include "base/BodyText.h"

#include <strings.h>

namespace tarnwick {
namespace {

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
            // Zero bytes are dropped from the HTML.
            case '\0':
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Absent or empty text gives an empty string rather than an empty <pre> block.
std::string PlainAsHtml(const std::optional<std::string>& plain) {
    return plain && !plain->empty() ? PlainTextAsHtml(*plain) : std::string();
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
        // The size test keeps strncasecmp inside the view, which need not end in a zero byte.
        // Letter case is ignored, so "</BODY>" counts as well.
        if (html.size() - at >= 6 && strncasecmp(html.data() + at, "</body", 6) == 0) {
            last = at;
        }
    }
    return last;
}

}  // namespace

std::string PlainTextAsHtml(std::string_view text) {
    return "<pre style=\"white-space: pre-wrap; word-wrap: break-word; font-family: inherit\">" +
           EscapeHtml(text) + "</pre>";
}

// Has to be called in the children's order, as the later one wins. A child with HTML only leaves
// the plain text of an earlier one in place.
void ChooseAlternative(BodyText& chosen, BodyText child) {
    if (child.plain) {
        chosen.plain = std::move(child.plain);
    }
    if (child.html) {
        chosen.html = std::move(child.html);
    }
}

void BodySequence::Add(const BodyText& child) {
    if (!child.plain && !child.html) {
        return;
    }
    // The first child is taken over unchanged, so a sequence of one equals that child.
    if (!any_) {
        any_ = true;
        plain_ = child.plain;
        if (child.html) {
            html_ = true;
            AddHtml(*child.html);
        }
        return;
    }
    // While html_ is false every earlier child had plain text, so plain_ still holds all of it and
    // can be turned into HTML before this child's own is added.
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
        // Once reset, plain_ stays absent, because the condition above needs both sides.
        plain_.reset();
    }
}

BodyText BodySequence::Finish() && {
    BodyText text;
    text.plain = std::move(plain_);
    if (html_) {
        text.html = std::move(head_);
        *text.html += tail_;
    }
    return text;
}

// Before the closing body tag of what came before; with none there, `addition`'s own closing
// body tag is where later additions go.
void BodySequence::AddHtml(std::string_view addition) {
    // After "<p>a</p></body>" head_ is "<p>a</p>" and tail_ "</body>"; adding "<p>b</p>" extends
    // head_ only, so Finish gives "<p>a</p><p>b</p></body>".
    if (!tail_.empty()) {
        head_ += addition;
        return;
    }
    const std::size_t end = LastBodyEnd(addition);
    // With `end` at npos, substr takes the whole addition.
    head_ += addition.substr(0, end);
    if (end != std::string_view::npos) {
        tail_ = addition.substr(end);
    }
}

}  // namespace tarnwick
