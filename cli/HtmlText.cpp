/*
 * Turns HTML into plain text in one left-to-right scan that drops tags, decodes character
 * references to UTF-8 and copies other bytes as they are, white space included. TextOfHtml drives
 * the scan: the name TagName gives for a tag decides whether script or style content is skipped or
 * a line break is added, and ReadReference is tried at each '&' outside skipped content.
 */
#include "cli/HtmlText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace tarnwick::cli {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The tag's name, lower case, with a leading '/' for an end tag: "br", "/p".
std::string TagName(std::string_view tag) {
    // A slash counts only in first place, so "br/" gives "br". A comment such as "!--" gives an
    // empty name, which TextOfHtml drops without a line break.
    std::size_t end = 0;
    while (end < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[end])) != 0 ||
                                (end == 0 && tag[end] == '/'))) {
        ++end;
    }
    return Lower(tag.substr(0, end));
}

// Apart from "br", the names are end tags, so the break comes after the element's text and "<p>"
// itself adds none.
bool EndsALine(const std::string& name) {
    static const std::array<std::string_view, 12> kNames = {
        "br", "/p", "/div", "/tr", "/li", "/h1", "/h2", "/h3", "/h4", "/h5", "/h6", "/table"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// Needs a code point up to 0x10FFFF that is no surrogate, which ReadReference checks first. 0xE9
// takes the two-byte branch and becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads the character reference at the start of `text` ("&amp;", "&#233;", "&#xE9;") into
// `out`; returns its length, 0 when it is none.
std::size_t ReadReference(std::string_view text, std::string& out) {
    static const std::array<std::pair<std::string_view, std::string_view>, 6> kNamed = {{
        {"&amp;", "&"},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&apos;", "'"},
        {"&nbsp;", " "},
    }};
    // Names match only in lower case and with their semicolon; others, such as "&copy;", end in 0
    // below.
    for (const auto& [name, text_] : kNamed) {
        if (text.substr(0, name.size()) == name) {
            out += text_;
            return name.size();
        }
    }
    if (text.size() < 4 || text[1] != '#') {
        return 0;
    }
    const bool hex = text[2] == 'x' || text[2] == 'X';
    std::size_t k = hex ? 3 : 2;
    std::uint32_t code = 0;
    const std::size_t digitsStart = k;
    // Seven digits hold the largest code point in decimal, 1114111, and cannot overflow 32 bits. A
    // longer number stops at a digit instead of ';' and is refused.
    for (; k < text.size() && k < digitsStart + 7; ++k) {
        const char c = text[k];
        const int digit = std::isdigit(static_cast<unsigned char>(c)) != 0 ? c - '0'
                          : hex && std::isxdigit(static_cast<unsigned char>(c)) != 0
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
        if (digit < 0) {
            break;
        }
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    // On refusal nothing has been added to `out`, so the caller can copy the '&' as plain text.
    if (k == digitsStart || k >= text.size() || text[k] != ';' || code == 0 || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    AppendUtf8(out, code);
    return k + 1;
}

}  // namespace

std::string TextOfHtml(std::string_view html) {
    std::string text;
    std::string skipUntil;  // the end tag that closes a <script> or <style> being left out
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] == '<') {
            const std::size_t close = html.find('>', i);
            // Without a '>' the tag runs to the end of the input, which ends the scan.
            const std::size_t end = close == std::string_view::npos ? html.size() : close + 1;
            const std::string name = TagName(html.substr(i + 1, end - i - 1));
            if (!skipUntil.empty()) {
                // Until the matching end tag comes, other tags change nothing and add no line
                // break.
                skipUntil = name == skipUntil ? std::string() : skipUntil;
            } else if (name == "script" || name == "style") {
                skipUntil = "/" + name;
            } else if (EndsALine(name)) {
                text += '\n';
            }
            i = end;
            continue;
        }
        if (!skipUntil.empty()) {
            ++i;
            continue;
        }
        if (html[i] == '&') {
            // The decoded text is already in `text` here, so only the position moves on.
            if (const std::size_t length = ReadReference(html.substr(i), text); length > 0) {
                i += length;
                continue;
            }
        }
        text += html[i];
        ++i;
    }
    return text;
}

}  // namespace tarnwick::cli
