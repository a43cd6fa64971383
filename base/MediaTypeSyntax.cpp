/*
 * Checks that a value begins with a type, a slash and a subtype, by moving one position through
 * the text with two skipping helpers.
 */
#include "base/MediaTypeSyntax.h"

namespace tarnwick {
namespace {

bool IsTokenChar(char c) {
    constexpr std::string_view kSpecials = "()<>@,;:\\\"/[]?=";
    // Taken as unsigned, so that bytes from 0x80 up fail the upper limit instead of looking
    // negative.
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && kSpecials.find(c) == std::string_view::npos;
}

// Moves `at` past blanks, line breaks and (possibly nested) comments.
void SkipBlanksAndComments(std::string_view text, std::size_t& at) {
    int depth = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (depth > 0 && c == '\\') {
            // A backslash escapes the next character, so "\)" does not close the comment. One at
            // the very end leaves `at` one past the size, hence the < and >= tests.
            at += 2;
        } else if (c == '(') {
            ++depth, ++at;
        } else if (depth > 0 && c == ')') {
            --depth, ++at;
        } else if (depth > 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else {
            return;
        }
    }
}

bool SkipToken(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && IsTokenChar(text[at])) {
        ++at;
    }
    return at > start;
}

}  // namespace

bool IsWellFormedMediaType(std::string_view value) {
    std::size_t at = 0;
    SkipBlanksAndComments(value, at);
    if (!SkipToken(value, at)) {
        return false;
    }
    SkipBlanksAndComments(value, at);
    if (at >= value.size() || value[at] != '/') {
        return false;
    }
    ++at;
    SkipBlanksAndComments(value, at);
    // What follows the subtype is not looked at, so "text/plain; x" passes, while "text/" fails
    // for want of a token.
    return SkipToken(value, at);
}

}  // namespace tarnwick
