#!/usr/bin/python3
"""The plain body a careful mail program reads from each single-part text message, by Python's
own email package and codecs, for the store tests to compare with what a PST holds.

Usage: plain_bodies.py FILE.eml...  Prints a JSON object: path -> expected text, or null for a
message this reader leaves out (multipart, not plain text, an attachment, or a header block that
mail parsers may split differently: a line that is not a field, or two Content-Type fields).

The text rule: a Content-Type that is not type/subtype is text/plain without a charset (RFC
2045 section 5.2); the declared charset is used when the bytes decode strictly in it
(iso-8859-1 read as Windows-1252); else UTF-8 when it holds a well-formed multi-byte sequence,
each ill-formed byte then U+FFFD; else Windows-1252 (its five unassigned bytes as the C1
controls of the same value). U+0000 is dropped.
"""
import codecs
import email
import email.policy
import email.utils
import json
import re
import sys

FIELD = re.compile(rb"^[!-9;-~]+:|^[ \t]")
LATIN1 = {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1"}
# Labels mail programs write for charsets Python knows under another name.
ALIASES = {"x-sjis": "shift_jis", "x-euc-jp": "euc_jp", "x-gbk": "gbk",
           "unicode-1-1-utf-7": "utf-7", "x-unicode-2-0-utf-7": "utf-7",
           "x-mac-roman": "mac_roman", "x-mac-cyrillic": "mac_cyrillic", "x-cp1250": "cp1250",
           "iso-8859-8-i": "iso8859_8", "x-windows-949": "cp949"}


def windows_1252(data):
    return "".join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode("cp1252")
                   for b in data)


def undeclared(data):
    if data.isascii():
        return data.decode("ascii")
    # A well-formed multi-byte sequence decodes to a character from U+0080 up that is not a
    # replacement (an encoded U+FFFD in the data counts as one).
    text = data.decode("utf-8", "replace")
    if any(ord(c) >= 0x80 and c != "\ufffd" for c in text) or b"\xef\xbf\xbd" in data:
        return per_byte_replacement(data)
    return windows_1252(data)


def per_byte_replacement(data):
    """UTF-8 with one U+FFFD for each byte that starts no well-formed sequence (Python's own
    "replace" makes one for a whole ill-formed subpart)."""
    out, i = [], 0
    while i < len(data):
        for length in (1, 2, 3, 4):
            try:
                out.append(data[i:i + length].decode("utf-8"))
                i += length
                break
            except UnicodeDecodeError:
                continue
        else:
            out.append("\ufffd")
            i += 1
    return "".join(out)


def declared(data, charset):
    charset = (charset or "").split("*")[0].strip(' "').lower()
    if not charset or charset in ("us-ascii", "ascii") or len(charset) > 64:
        return undeclared(data)
    name = "cp1252" if charset in LATIN1 else ALIASES.get(charset, charset)
    try:
        codecs.lookup(name)
        return data.decode(name, "strict")
    except (LookupError, UnicodeDecodeError):
        return undeclared(data)


def header_is_plain(raw):
    end = min((at for at in (raw.find(b"\r\n\r\n"), raw.find(b"\n\n")) if at >= 0), default=-1)
    if end < 0:
        return False
    lines = raw[:end].replace(b"\r\n", b"\n").split(b"\n")
    if not all(FIELD.match(line) for line in lines):
        return False
    return sum(1 for line in lines if line.lower().startswith(b"content-type:")) <= 1


def expected_plain(path):
    with open(path, "rb") as handle:
        raw = handle.read()
    if raw.startswith(b"From "):
        raw = raw[raw.find(b"\n") + 1:]
    if not header_is_plain(raw):
        return None
    message = email.message_from_bytes(raw, policy=email.policy.compat32)
    if message.is_multipart() or message.get_content_type() != "text/plain":
        return None
    disposition = str(message.get("Content-Disposition") or "").split(";")[0].strip().lower()
    if disposition == "attachment" or message.get_filename() is not None:
        return None
    header = message.get("Content-Type")
    charset = None
    if header is None or str(header).split(";")[0].count("/") == 1:
        charset = message.get_param("charset")
        if isinstance(charset, tuple):
            charset = email.utils.collapse_rfc2231_value(charset)
    text = declared(message.get_payload(decode=True) or b"", charset).replace("\0", "")
    return text or None


json.dump({path: expected_plain(path) for path in sys.argv[1:]}, sys.stdout)
