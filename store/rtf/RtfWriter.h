#pragma once
// One RTF document of a message, as a mail program writes a message saved as RTF: a header
// block (From, Sent, To, Cc, Subject, Attachments by name) and the body.
//
// Format notes: the document declares \ansi\ansicpg1252 with a font table (Calibri for text,
// Courier New for plain bodies) and \uc1; every character outside ASCII is written as \uN
// (N the UTF-16 code unit as a signed 16-bit number, characters beyond the BMP as their
// surrogate pair) followed by one fallback character: its Windows-1252 byte as \'hh where the
// code page has it, else '?'. So every script survives, and readers that skip \uN still show
// Western text. An HTML
// body becomes formatted RTF: paragraphs and line breaks, bold, italic, underline, headings,
// bulleted and numbered lists, links as HYPERLINK fields and simple tables (one RTF row per
// table row; nested tables flatten into their cell); scripts, styles and comments are
// dropped. A plain body keeps its lines.

#include <string>

#include "store/mapi/Message.h"

namespace tarnwick::store::rtf {

std::string RenderRtf(const mapi::Message& message);

// UTF-8 text as RTF text: \, { and } escaped, line breaks as \line, the rest as \uN?.
std::string EscapeText(std::string_view utf8);

// An HTML fragment as RTF body text (no document group around it).
std::string HtmlToRtf(std::string_view html);

}  // namespace tarnwick::store::rtf
