#pragma once
// How the text parts of a message combine into its body: the one rule of the preview, the list
// (content/BodyText.h walks the parts) and the PST importer (store/import/EmlImport.cpp).
//
//   multipart/alternative   the children say the same thing in different forms, the last one
//                           being the sender's preferred (RFC 2046 section 5.1.4): for each
//                           form, plain and HTML, the last child that has it wins.
//   any other multipart     (mixed, related, signed, ...) the children are shown one after
//                           another: a mailing list's footer after the message, text after an
//                           inline picture.
//
// Joining a sequence:
//   plain  the children's plain texts, each starting on a line of its own; none as soon as
//          one child has HTML only (the HTML below then carries everything).
//   html   present when any child has HTML: the children in order, a plain-only child as an
//          escaped <pre> block, each addition placed before the closing </body> of what came
//          before it (appended when there is none).
// A single child, and an alternative of single leaves, come out exactly as their leaves.

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// UTF-8 texts; a form is absent when no part yields it.
struct BodyText {
    std::optional<std::string> plain;
    std::optional<std::string> html;
};

// Plain text shown in HTML: escaped, in a <pre> block that keeps its line breaks and wraps
// long lines.
std::string PlainTextAsHtml(std::string_view text);

// One child of a multipart/alternative: it replaces each form it has.
void ChooseAlternative(BodyText& chosen, BodyText child);

// The body of any other multipart, built as its children arrive; each child costs time linear
// in its own size.
class BodySequence {
  public:
    void Add(const BodyText& child);
    BodyText Finish() &&;

  private:
    void AddHtml(std::string_view addition);

    bool any_ = false;
    std::optional<std::string> plain_;
    bool html_ = false;
    std::string head_;  // the HTML so far is head_ followed by tail_; additions go between
    std::string tail_;
};

}  // namespace tarnwick
