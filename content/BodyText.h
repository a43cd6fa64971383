#pragma once
// The text of a message as a reader sees it: which text parts make it up and how they combine.
//
// Only text/plain and text/html leaves carry body text; every text leaf counts, named or not
// (a text part is never an attachment here). How a multipart combines its children:
//
//   multipart/alternative   the children say the same thing in different forms, the last one
//                           being the sender's preferred (RFC 2046 section 5.1.4): for each
//                           form, plain and HTML, the last child that has it wins.
//   any other multipart     (mixed, related, signed, ...) the children are shown one after
//                           another, so their texts are joined in order: a mailing list's
//                           footer after the message, text after an inline picture.
//
// Joining a sequence:
//   plain  the children's plain texts, each starting on a line of its own; none as soon as
//          one child has HTML only (its text exists as HTML alone, and the HTML below then
//          carries everything).
//   html   present when any child has HTML: the children in order, a plain-only child as an
//          escaped <pre> block, each addition placed before the closing </body> of what came
//          before it (appended when there is none).
// A single child, and an alternative of single leaves, come out exactly as their leaves.

#include "base/BodyText.h"

namespace tarnwick {

class MimeMessage;

// The body texts of `message` by the rule above (BodyText and PlainTextAsHtml: base/BodyText.h).
BodyText CollectBodyText(const MimeMessage& message);

}  // namespace tarnwick
