#pragma once
// Fix-ups on raw message bytes that run before a message is written out as a file or handed
// to the MIME parser.

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick {

// Declares HTML when no text body type is declared. Scans for CR LF "Content-Type:" (exact
// case); when one of those lines names "text/html" or "text/plain" (directly or after one
// space, exact case) the bytes come back unchanged, and so they do when the first such line
// names a multipart, message, application, image, audio, video or model type (any case) or
// has a "name" parameter: that message declares its structure or a file, and replacing the
// type would hide its parts. Otherwise the text of
// the first such line after the colon is replaced by ` text/html; charset="ISO-8859-1"`, its
// CR LF kept. Bytes without such a line, or without a CR after it, come back unchanged.
std::string EnsureTextContentType(std::string bytes);

// True when `text`, read up to its first zero byte, holds a CR LF pair. Both line-ending
// normalisers leave such a text alone.
bool HasCrLfPair(std::string_view text);

// Makes lines end in CR LF. A text with a CR LF pair comes back unchanged. Otherwise a CR goes
// before every LF (an LF at the very start counts as bare); a text with no LF at all gets an
// LF after every CR instead. Every byte is kept, those after a zero byte too.
std::string NormalizeLineEndings(std::string text);

// The same for a file, rewritten in place (through a sibling temporary file and a rename, so
// that a failed write never leaves half a message). False when it cannot be read or written.
bool NormalizeLineEndingsInFile(const std::filesystem::path& file);

}  // namespace tarnwick
