/*
 * Renders a message as one HTML page: a table of header fields, links to the saved attachments,
 * and the body. RenderHtml first pairs the content ids of attachments with their saved paths, then
 * hands that list to FilterBody, which tokenizes an HTML body and writes it anew from the tokens
 * it keeps. Each attribute goes through FilterAttribute, which decides on the decoded value and
 * stores it back escaped or percent-encoded, so StartTag can print it unchanged. The name tests
 * expect the lower-case names the tokenizer produces.
 */
#include "store/html/HtmlWriter.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "base/Unicode.h"
#include "store/html/HtmlTokens.h"
#include "store/mapi/DisplayFields.h"

namespace tarnwick::store::html {
namespace {

using namespace mapi;

// Changes A to Z only, so UTF-8 bytes and the length stay the same. DisarmCss relies on this when
// it uses one offset in both strings.
std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

// Elements dropped with everything inside them.
bool DropsContent(std::string_view name) {
    // std::less<> lets count() look up a string_view without building a std::string. The title is
    // listed because its text would otherwise show up in the body.
    static const std::set<std::string, std::less<>> kNames = {
        "script", "style",    "iframe",   "frame", "frameset", "object", "embed", "applet",
        "title",  "noscript", "template", "head",  "xml",      "svg",    "math"};
    return kNames.count(name) != 0;
}

// Elements whose tags are dropped but whose content stays.
bool DropsTagOnly(std::string_view name) {
    // The page around the body has its own html and body elements, so those of the message must
    // not be repeated. Textarea content arrives as one raw Text token and is shown as text.
    static const std::set<std::string, std::less<>> kNames = {
        "html",   "body",     "meta",  "link",   "base",  "form",  "input", "button", "select",
        "option", "textarea", "param", "source", "track", "audio", "video", "portal", "dialog"};
    return kNames.count(name) != 0;
}

// Attributes that make the browser fetch something without the reader asking.
bool LoadsResource(std::string_view name) {
    static const std::set<std::string, std::less<>> kNames = {
        "src",      "background", "srcset",     "lowsrc",     "dynsrc",     "poster", "data",
        "codebase", "action",     "formaction", "xlink:href", "longdesc",   "ping",   "manifest",
        "archive",  "profile",    "usemap",     "cite",       "imagesrcset"};
    return kNames.count(name) != 0;
}

// The scheme of a URL as a browser would read it (control characters and spaces inside the
// scheme are ignored by browsers, so they are ignored here too), lower case; empty for none.
std::string SchemeOf(std::string_view url) {
    std::string scheme;
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20)
            continue;
        // The skipping above makes "java", a line break and "script:" read as "javascript".
        if (c == ':')
            return LowerAscii(scheme);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.')) {
            // Another character before the colon means a relative URL: "img/a.png" stops at the
            // slash and has no scheme.
            return {};
        }
        scheme.push_back(c);
    }
    return {};
}

// Such a URL names a host but has no scheme, so SchemeOf alone would take it for a relative path.
// Browsers read a backslash here like a slash, hence the four combinations.
bool IsProtocolRelative(std::string_view url) {
    std::size_t i = 0;
    while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20)
        ++i;
    return url.substr(i, 2) == "//" || url.substr(i, 2) == "\\\\" || url.substr(i, 2) == "/\\" ||
           url.substr(i, 2) == "\\/";
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits behind it is copied as it is. Because both digits are
        // checked first, stoi cannot throw.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(
                static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// CSS that cannot fetch anything: url(, image-set(, @import and expression( are broken.
std::string DisarmCss(std::string_view css) {
    // The search runs on the lowered copy and the change is made in both. Overwriting the first
    // letter spoils the word without moving anything: "URL(a.png)" becomes "xRL(a.png)".
    std::string lower = LowerAscii(css);
    std::string out(css);
    for (const std::string_view word : {"url(", "@import", "expression(", "image-set(", "image(",
                                        "behavior", "-moz-binding", "javascript:"}) {
        for (std::size_t at = lower.find(word); at != std::string::npos;
             at = lower.find(word, at + 1)) {
            out[at] = 'x';
            lower[at] = 'x';
        }
    }
    return out;
}

using CidTargets = std::vector<std::pair<std::string, std::string>>;

// Call only when SchemeOf gave "cid": then at least four characters follow the leading spaces, and
// substr stays in range. Returns an empty string when no attachment matches, and the callers then
// drop the attribute.
std::string ResolveCid(std::string_view url, const CidTargets& cids) {
    std::size_t i = 0;
    while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20)
        ++i;
    // Brings the id into the form RenderHtml stores, lower case without angle brackets:
    // "cid:Logo%40Mail" looks for "logo@mail". If two attachments share an id, the first one is
    // used.
    std::string id = LowerAscii(PercentDecode(url.substr(i + 4)));
    if (!id.empty() && id.front() == '<')
        id.erase(0, 1);
    if (!id.empty() && id.back() == '>')
        id.pop_back();
    for (const auto& [cid, path] : cids) {
        if (cid == id)
            return path;
    }
    return {};
}

// The attribute's new value, or false to drop it.
bool FilterAttribute(const std::string& element, Attribute& a, const CidTargets& cids) {
    // The prefix test covers event handlers such as onclick and onload without a list of them.
    if (a.name.rfind("on", 0) == 0 || a.name == "formaction" || a.name == "srcdoc") {
        return false;
    }
    // A browser decodes references before it uses a value, so the tests must see the decoded form:
    // "java&#115;cript:" has the scheme "javascript".
    const std::string value = DecodeEntities(a.value);
    const std::string scheme = SchemeOf(value);
    // A style value is CSS, where the colon in "color:red" does not end a scheme, so it is handled
    // before the URL rules.
    if (a.name == "style") {
        a.value = Escape(DisarmCss(value));
        return true;
    }
    if (scheme == "javascript" || scheme == "vbscript" || scheme == "livescript") {
        return false;
    }
    if (a.name == "href" && (element == "a" || element == "area")) {
        if (scheme == "cid") {
            const std::string path = ResolveCid(value, cids);
            if (path.empty())
                return false;
            // EncodePath leaves none of the characters that Escape replaces, so its result can go
            // into the attribute directly.
            a.value = EncodePath(path);
            return true;
        }
        if (scheme == "data")
            return false;  // can carry a script document
        // Other link targets, web addresses included, are kept, since nothing is fetched until the
        // reader follows the link.
        a.value = Escape(value);
        return true;
    }
    // Unlike a link, these are fetched when the page opens. What can stay is an attachment of the
    // message, an inline image, or a value with no scheme that does not start like a host.
    if (a.name == "href" || LoadsResource(a.name)) {
        if (scheme == "cid") {
            const std::string path = ResolveCid(value, cids);
            if (path.empty())
                return false;
            a.value = EncodePath(path);
            return true;
        }
        // Inline data is accepted only as the source of an img element. A value that mentions svg
        // falls through to the scheme test below and is dropped there.
        if (scheme == "data" && element == "img" && a.name == "src" &&
            LowerAscii(value).find("data:image/") != std::string::npos &&
            LowerAscii(value).find("svg") == std::string::npos) {
            a.value = Escape(value);
            return true;
        }
        if (!scheme.empty() || IsProtocolRelative(value))
            return false;
        a.value = Escape(value);
        return true;
    }
    // Any other value is decoded and escaped once, so "a &amp; b" comes out as it went in rather
    // than doubly escaped.
    a.value = Escape(value);
    return true;
}

// Values are placed between double quotes as they are, whatever quotes the source had, so they
// must already be escaped.
std::string StartTag(const Token& token) {
    std::string out = "<" + token.text;
    for (const Attribute& a : token.attributes) {
        out += " " + a.name;
        if (a.hasValue)
            out += "=\"" + a.value + "\"";
    }
    return out + (token.selfClosing ? " />" : ">");
}

// The tokenizer lets quotes, '<' and other characters into names, and names are written out
// without escaping; this test keeps such names from reaching the output.
bool SafeName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
    });
}

// Inserts both arguments as markup. Callers escape plain text themselves, because the attachments
// row passes finished links.
std::string HeaderRow(const std::string& label, const std::string& value) {
    return "<tr><th style=\"text-align:left;vertical-align:top;padding-right:1em\">" + label +
           "</th><td>" + value + "</td></tr>\n";
}

}  // namespace

// Works on single bytes, so "é" in UTF-8 becomes "%C3%A9". The slash stays as a separator, while
// ':' is encoded, so the result cannot be taken for a URL with a scheme. A '%' in a file name
// becomes "%25".
std::string EncodePath(std::string_view path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                          c == '/' || c == '(' || c == ')';
        if (keep) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
        }
    }
    return out;
}

std::string FilterBody(const std::string& html, const CidTargets& cids) {
    const std::vector<Token> tokens = Tokenize(ValidUtf8(html));
    std::string out;
    std::string styles;
    std::string dropping;  // the element whose content is being dropped
    int dropDepth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // A copy, because the attributes are changed and moved out below while the token list is
        // const.
        Token token = tokens[i];
        if (!dropping.empty()) {
            // Counts nested elements of the same name so that an inner end tag does not stop the
            // dropping: two nested objects take the depth through 1, 2, 1, 0. Elements of other
            // names inside do not count.
            if (token.kind == Token::StartTag && token.text == dropping && !token.selfClosing) {
                ++dropDepth;
            } else if (token.kind == Token::EndTag && token.text == dropping && --dropDepth == 0) {
                dropping.clear();
            } else if (dropping == "style" && token.kind == Token::Text) {
                styles += DisarmCss(token.text);
            } else if (dropping == "head" && token.kind == Token::StartTag &&
                       token.text == "style" && i + 1 < tokens.size() &&
                       tokens[i + 1].kind == Token::Text) {
                // Takes the style text together with its start tag by stepping over the next
                // token. The end tag is then ignored like the rest of the head.
                styles += DisarmCss(tokens[++i].text);
            }
            continue;
        }
        switch (token.kind) {
            case Token::Text:
                // A '<' the tokenizer read as text must stay text for the browser too.
                for (char c : token.text) {
                    if (c == '<') {
                        out += "&lt;";
                    } else {
                        // The text was not decoded, so '&' must be copied too; escaping it would
                        // show the reader references instead of characters.
                        out.push_back(c);
                    }
                }
                break;
            case Token::Comment:
            case Token::Declaration:
                break;  // conditional comments and doctypes of the original
            case Token::StartTag:
                if (!SafeName(token.text) || DropsTagOnly(token.text))
                    break;
                if (DropsContent(token.text)) {
                    // A self-closed element has no content, so dropping does not start and what
                    // follows it is kept.
                    if (!token.selfClosing) {
                        dropping = token.text;
                        dropDepth = 1;
                    }
                    break;
                }
                {
                    std::vector<Attribute> kept;
                    for (Attribute& a : token.attributes) {
                        if (SafeName(a.name) && FilterAttribute(token.text, a, cids)) {
                            kept.push_back(std::move(a));
                        }
                    }
                    // Only the attributes that passed remain, with the values FilterAttribute gave
                    // them; the element itself is written even if none are left.
                    token.attributes = std::move(kept);
                }
                out += StartTag(token);
                break;
            case Token::EndTag:
                // The same three tests as for start tags, so an element whose start tag was
                // dropped by name leaves no end tag behind.
                if (SafeName(token.text) && !DropsTagOnly(token.text) &&
                    !DropsContent(token.text)) {
                    out += "</" + token.text + ">";
                }
                break;
        }
    }
    if (!styles.empty()) {
        // "</" cannot end the style element early: it was text of a style element already.
        std::string safe = styles;
        // The loop ends because the replacement contains no "</" itself. In CSS a backslash before
        // a slash still means a slash.
        for (std::size_t at = safe.find("</"); at != std::string::npos; at = safe.find("</")) {
            safe.replace(at, 2, "<\\/");
        }
        out = "<style>" + safe + "</style>\n" + out;
    }
    return out;
}

// `savedPaths` runs parallel to the attachments. An entry that is missing or empty means the
// attachment was not saved: it is listed by name without a link. DisplayFieldsOf must supply a
// name for every attachment, since the names are indexed unchecked.
std::string RenderHtml(const Message& message, const std::vector<std::string>& savedPaths) {
    const DisplayFields fields = DisplayFieldsOf(message);
    CidTargets cids;
    std::string attachmentList;
    for (std::size_t i = 0; i < message.attachments.size(); ++i) {
        const std::string path = i < savedPaths.size() ? savedPaths[i] : std::string();
        std::string id = LowerAscii(message.attachments[i].props.Bytes(PidTagAttachContentId));
        if (!id.empty() && id.front() == '<')
            id.erase(0, 1);
        if (!id.empty() && id.back() == '>')
            id.pop_back();
        // An attachment without an id or path gets no entry, so references to it in the body find
        // no target and are removed.
        if (!id.empty() && !path.empty())
            cids.emplace_back(id, path);
        if (!attachmentList.empty())
            attachmentList += "; ";
        const std::string name = Escape(ValidUtf8(fields.attachmentNames[i]));
        attachmentList +=
            path.empty() ? name : "<a href=\"" + EncodePath(path) + "\">" + name + "</a>";
    }
    // The policy comes before any content because a meta policy applies only to what follows it.
    // Its default of 'none' stops scripts and loads over the network even where an attribute was
    // kept. 'unsafe-inline' is needed for the style attributes and for the style element
    // FilterBody writes.
    std::string out =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "img-src file: data:; media-src file:; style-src 'unsafe-inline'; font-src file: data:\">\n"
        "<title>" +
        Escape(ValidUtf8(fields.subject)) + "</title>\n</head>\n<body>\n<table>\n";
    out += HeaderRow("From:", Escape(ValidUtf8(fields.from)));
    out += HeaderRow("Sent:", Escape(fields.sent));
    out += HeaderRow("To:", Escape(ValidUtf8(fields.to)));
    if (!fields.cc.empty())
        out += HeaderRow("Cc:", Escape(ValidUtf8(fields.cc)));
    out += HeaderRow("Subject:", Escape(ValidUtf8(fields.subject)));
    if (!attachmentList.empty())
        out += HeaderRow("Attachments:", attachmentList);
    out += "</table>\n<hr>\n<div>\n";
    // An HTML body takes precedence whenever the property is present, even if it is empty.
    if (message.props.Has(PidTagHtml)) {
        out += FilterBody(std::string(message.props.Bytes(PidTagHtml)), cids);
    } else {
        // Plain text keeps its line breaks and spacing through pre-wrap, which also wraps long
        // lines to the window.
        out += "<pre style=\"white-space:pre-wrap;font-family:inherit\">" +
               Escape(ValidUtf8(message.props.Bytes(PidTagBody))) + "</pre>";
    }
    out += "\n</div>\n</body>\n</html>\n";
    return out;
}

}  // namespace tarnwick::store::html
