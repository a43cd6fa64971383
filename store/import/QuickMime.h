#pragma once
// The MimeMail of a plain message read straight from its bytes, without GMime's message
// parse: for the importer, whose mapping then gives the Message a full parse gives. It reads
// only what it is sure GMime reads the same way, and says so by returning nothing otherwise:
//  - header blocks HeaderBlock.h reads (plain lines, names of printable ASCII, an empty line
//    at the end), with at most one Subject, one Date and one field of each Content-* name (the
//    address fields of one kind are joined, as GMime joins them);
//  - Content-Type and Content-Disposition values of the plain form of StrictMediaValue.h, or
//    of any other form GMime's own reading of a media value takes (g_mime_content_type_parse,
//    g_mime_content_disposition_parse) when they have no bytes past ASCII and no two
//    parameters of one name, and are not of a multipart (whose boundary only the plain form
//    is sure of);
//  - leaves of any type but those GMime parses as (part of) an attached message (message/
//    rfc822, rfc2822, global, news, partial), in 7bit, 8bit, binary, base64 or
//    quoted-printable;
//  - multiparts of any kind but digest (whose parts are messages unless they say otherwise),
//    nested a few levels, with a boundary, boundary
//    lines exactly "--boundary" or "--boundary--", no boundary the start of another, a line
//    that starts with a boundary but goes on otherwise nowhere, and a closing line for each.
// Field values are decoded by GMime's own functions (header unfolding and decoding, dates,
// address lists, message ids) with the parser's options.

#include <gmime/gmime.h>

#include <memory>
#include <string_view>

#include "store/import/MimeEntity.h"

namespace tarnwick::store {

// `text` is the message as the parser would be given it (no mbox "From " line), and must
// outlive the tree. Null when the message is not plain enough.
std::unique_ptr<MimeMail> ReadQuickMail(std::string_view text, GMimeParserOptions* options);

}  // namespace tarnwick::store
