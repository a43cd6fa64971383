#pragma once
// A forgiving HTML tokenizer for message bodies: text, start and end tags with their
// attributes, comments and declarations. It follows the HTML parsing rules where they matter
// to the renderers (raw text inside script, style, textarea and title; unquoted, single- and
// double-quoted attribute values; names folded to lower case) and never fails: anything it
// cannot read as markup is text.

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::store::html {

struct Attribute {
    std::string name;   // lower case
    std::string value;  // as written, entities not decoded
    bool hasValue = false;
};

struct Token {
    enum Kind { Text, StartTag, EndTag, Comment, Declaration } kind = Text;
    std::string text;  // Text: the raw text (entities not decoded); tags: the lower-case name
    std::vector<Attribute> attributes;
    bool selfClosing = false;

    const Attribute* Find(std::string_view name) const;
};

std::vector<Token> Tokenize(std::string_view html);

// Text with character references (&amp; &#233; &#xE9; and the common named ones) decoded to
// UTF-8; unknown references stay as written.
std::string DecodeEntities(std::string_view text);

// Text escaped for HTML element content and double-quoted attribute values.
std::string Escape(std::string_view text);

}  // namespace tarnwick::store::html
