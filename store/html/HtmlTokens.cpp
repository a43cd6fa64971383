/*
 * Splits HTML into a flat list of tokens in source order, and decodes or writes character
 * references. Tokenize walks the input once: ReadTag moves the position past a tag, and after the
 * start of a raw text element FindEndTag says where its content stops. Text is gathered in a
 * buffer and flushed before each token of another kind, so neighbouring pieces end up in one
 * token. Token text and attribute values stay undecoded; a caller that needs their meaning passes
 * them through DecodeEntities, and through Escape before writing them out again.
 */
#include "store/html/HtmlTokens.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace tarnwick::store::html {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares exactly, so `name` must already be in lower case, as ReadTag makes it.
bool IsRawTextElement(std::string_view name) {
    return name == "script" || name == "style" || name == "textarea" || name == "title" ||
           name == "xmp" || name == "noscript";
}

// Finds "</name" (any case) from `from`; npos when absent.
std::size_t FindEndTag(std::string_view html, std::size_t from, std::string_view name) {
    for (std::size_t at = html.find("</", from); at != std::string_view::npos;
         at = html.find("</", at + 2)) {
        // The length test comes first so that the comparison never reads past the end of the
        // input. Only the input side is lowered; `name` has to come in lower case.
        bool same = at + 2 + name.size() <= html.size();
        for (std::size_t i = 0; same && i < name.size(); ++i) {
            same = Lower(html[at + 2 + i]) == name[i];
        }
        if (same) {
            return at;
        }
    }
    return std::string_view::npos;
}

// Reads a tag starting at html[at] == '<'; false when it is no tag (then it is text).
bool ReadTag(std::string_view html, std::size_t& at, Token& token) {
    std::size_t i = at + 1;
    const bool end = i < html.size() && html[i] == '/';
    if (end)
        ++i;
    // A '<' counts as markup only with a letter after it or after "</", so "a < b" and "<3" are
    // text. `at` and `token` are untouched at this point, and the caller can go on from where it
    // was.
    if (i >= html.size() || !IsAlpha(html[i])) {
        return false;
    }
    token.kind = end ? Token::EndTag : Token::StartTag;
    while (i < html.size() && !IsSpace(html[i]) && html[i] != '/' && html[i] != '>') {
        token.text.push_back(Lower(html[i++]));
    }
    for (;;) {
        while (i < html.size() && (IsSpace(html[i]) || html[i] == '/')) {
            // A slash marks the tag as self-closing only when '>' follows directly; any other
            // slash between attributes is skipped like a space.
            if (html[i] == '/' && i + 1 < html.size() && html[i + 1] == '>') {
                token.selfClosing = true;
            }
            ++i;
        }
        // Input that ends inside a tag still gives the tag, with the attributes read so far.
        if (i >= html.size()) {
            at = i;
            return true;
        }
        if (html[i] == '>') {
            at = i + 1;
            return true;
        }
        Attribute attribute;
        // The first character here is not a space, '/' or '>'. If it is '=', the name stays empty
        // and the '=' is consumed below, so every round moves forward.
        while (i < html.size() && !IsSpace(html[i]) && html[i] != '>' && html[i] != '=' &&
               !(html[i] == '/' && attribute.name.size() > 0)) {
            attribute.name.push_back(Lower(html[i++]));
        }
        while (i < html.size() && IsSpace(html[i]))
            ++i;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && IsSpace(html[i]))
                ++i;
            // Tells an attribute written with an empty value from one written without any, which
            // StartTag in the HTML writer prints differently.
            attribute.hasValue = true;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                const char quote = html[i++];
                // Inside quotes '>' belongs to the value. Without a closing quote the value takes
                // the rest of the input, and the next round returns the tag.
                const std::size_t close = html.find(quote, i);
                const std::size_t stop = close == std::string_view::npos ? html.size() : close;
                attribute.value = std::string(html.substr(i, stop - i));
                i = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                // An unquoted value ends only at a space or '>', so a slash before '>' becomes
                // part of the value and the tag is not marked self-closing.
                while (i < html.size() && !IsSpace(html[i]) && html[i] != '>') {
                    attribute.value.push_back(html[i++]);
                }
            }
        }
        // A value without a name, as in ="x", is read to get past it and then discarded. Repeated
        // names are all kept, in order.
        if (!attribute.name.empty()) {
            token.attributes.push_back(std::move(attribute));
        }
    }
}

void AppendUtf8(std::string& out, std::uint32_t c) {
    // Zero and surrogates can come from numeric references such as &#0; and are not characters a
    // document may hold, so they are replaced before encoding.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

// Gives the first attribute of that name, or null. The name is compared exactly and must be lower
// case; the pointer is valid only as long as the token's attribute list is not changed.
const Attribute* Token::Find(std::string_view name) const {
    for (const Attribute& a : attributes) {
        if (a.name == name)
            return &a;
    }
    return nullptr;
}

std::vector<Token> Tokenize(std::string_view html) {
    std::vector<Token> tokens;
    std::string text;
    auto flushText = [&] {
        if (!text.empty()) {
            tokens.push_back(Token{Token::Text, std::move(text), {}, false});
            // A moved-from string has unspecified content, so it is cleared before it gathers more
            // text.
            text.clear();
        }
    };
    std::size_t at = 0;
    while (at < html.size()) {
        if (html[at] != '<') {
            const std::size_t next = html.find('<', at);
            const std::size_t stop = next == std::string_view::npos ? html.size() : next;
            text.append(html.substr(at, stop - at));
            at = stop;
            continue;
        }
        // Must be tested before the "<!" case, which would match a comment as well and end it at
        // the first '>'. An unclosed comment takes the rest of the input.
        if (html.substr(at, 4) == "<!--") {
            flushText();
            const std::size_t close = html.find("-->", at + 4);
            const std::size_t stop = close == std::string_view::npos ? html.size() : close;
            tokens.push_back(
                Token{Token::Comment, std::string(html.substr(at + 4, stop - at - 4)), {}, false});
            at = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        // Unlike a comment, a declaration keeps its opening characters in the token text; only the
        // final '>' is left out.
        if (html.substr(at, 2) == "<!" || html.substr(at, 2) == "<?") {
            flushText();
            const std::size_t close = html.find('>', at);
            const std::size_t stop = close == std::string_view::npos ? html.size() : close;
            tokens.push_back(
                Token{Token::Declaration, std::string(html.substr(at, stop - at)), {}, false});
            at = close == std::string_view::npos ? html.size() : close + 1;
            continue;
        }
        Token tag;
        std::size_t next = at;
        // `next` is a copy, so a failed read costs nothing: the '<' joins the text buffer and "a <
        // b" comes out as one Text token.
        if (!ReadTag(html, next, tag)) {
            text.push_back('<');
            ++at;
            continue;
        }
        flushText();
        at = next;
        // Both this flag and the copy of the name are taken before the tag is moved into the list,
        // as its text is not usable afterwards.
        const bool raw =
            tag.kind == Token::StartTag && !tag.selfClosing && IsRawTextElement(tag.text);
        const std::string name = tag.text;
        tokens.push_back(std::move(tag));
        if (raw) {
            const std::size_t close = FindEndTag(html, at, name);
            const std::size_t stop = close == std::string_view::npos ? html.size() : close;
            if (stop > at) {
                tokens.push_back(
                    Token{Token::Text, std::string(html.substr(at, stop - at)), {}, false});
            }
            // The position is left on the end tag, which the main loop then reads as an ordinary
            // EndTag token. When there is none, the rest of the input was the element's text.
            at = stop;
        }
    }
    flushText();
    return tokens;
}

std::string DecodeEntities(std::string_view text) {
    static const std::pair<std::string_view, std::uint32_t> kNamed[] = {
        {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},
        {"apos", '\''},    {"nbsp", 0xA0},    {"copy", 0xA9},    {"reg", 0xAE},
        {"euro", 0x20AC},  {"mdash", 0x2014}, {"ndash", 0x2013}, {"hellip", 0x2026},
        {"laquo", 0xAB},   {"raquo", 0xBB},   {"ldquo", 0x201C}, {"rdquo", 0x201D},
        {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"bull", 0x2022},  {"middot", 0xB7},
        {"shy", 0xAD},     {"trade", 0x2122}, {"deg", 0xB0},     {"times", 0xD7},
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        const std::size_t semi = text.find(';', i + 1);
        // The name between '&' and ';' can have at most 11 characters. The limit keeps a plain '&'
        // in running text from being paired with a semicolon far behind it.
        if (semi == std::string_view::npos || semi - i > 12) {
            out.push_back(text[i++]);
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        bool decoded = false;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            // strtoul needs a terminated string, which a view into the text is not.
            const std::string digits(name.substr(hex ? 2 : 1));
            char* end = nullptr;
            const unsigned long value = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            // The number must use up all the digits: &#12a; and &#x; are not decoded.
            if (!digits.empty() && end != nullptr && *end == '\0') {
                // The range is tested before narrowing. Where unsigned long has 64 bits, 100000041
                // (hex) would otherwise be cut to 41 and come out as 'A'.
                AppendUtf8(out, value > 0x10FFFF ? 0xFFFD : static_cast<std::uint32_t>(value));
                decoded = true;
            }
        } else {
            // Names are matched with their case, so &AMP; is left alone.
            for (const auto& [entity, code] : kNamed) {
                if (entity == name) {
                    AppendUtf8(out, code);
                    decoded = true;
                    break;
                }
            }
        }
        if (decoded) {
            i = semi + 1;
        } else {
            // Only the '&' is copied and scanning resumes right behind it, so a reference further
            // on is still found: "&x&lt;" becomes "&x<". Decoded output is not scanned again, so
            // "&amp;lt;" becomes "&lt;".
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Works byte by byte, which suits UTF-8 because bytes of multi-byte characters never equal these
// five. References already in the text are escaped again ("&amp;" becomes "&amp;amp;"), so text
// taken from HTML has to be decoded first.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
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
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace tarnwick::store::html
