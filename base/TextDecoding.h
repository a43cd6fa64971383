#pragma once
// The one rule by which bytes taken from mail become text (UTF-8 inside the program). The
// message list, the preview and the store's importer all read bodies and header bytes through
// it, so the same bytes give the same text wherever they are shown or stored:
//
//   1. the declared charset, when iconv knows it and the bytes are well-formed in it
//      ("iso-8859-1" is read as its superset Windows-1252, as mail readers do; "us-ascii" and
//      an empty name declare nothing);
//   2. else UTF-8, when the bytes hold at least one well-formed multi-byte sequence;
//   3. else the code page setting (default Windows-1252).
//
// Whatever path is taken, a byte that cannot be read becomes U+FFFD: text is never dropped.
// A zero byte is a character like any other here (U+0000); see WithoutNul.

#include <string>
#include <string_view>

namespace tarnwick {

// Bytes that carry no charset of their own: rules 2 and 3. Pure ASCII comes back unchanged.
std::string DecodeUndeclared(std::string_view bytes);

// Bytes in a declared charset: rule 1, else rules 2 and 3. A charset name may carry an RFC
// 2231 language suffix ("utf-8*en") and stray quotes or blanks.
std::string DecodeDeclared(std::string_view bytes, std::string_view declaredCharset);

// UTF-8 text without its U+0000 characters. Readers of PST strings and of most text end a
// string at its first U+0000, so one inside a body or a subject would hide the rest of it.
std::string WithoutNul(std::string text);

}  // namespace tarnwick
