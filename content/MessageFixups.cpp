#include "content/MessageFixups.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/MediaTypeSyntax.h"

namespace tarnwick {
namespace {

constexpr std::string_view kContentTypeLine = "\r\nContent-Type:";  // 15 bytes
constexpr std::string_view kHtmlDeclaration = "Content-Type: text/html; charset=\"ISO-8859-1\"";

// The field value after the colon, folded lines included: up to the first line break that no
// blank continues.
std::string_view FieldValue(std::string_view afterColon) {
    std::size_t end = afterColon.find("\r\n");
    while (end != std::string_view::npos && end + 2 < afterColon.size() &&
           (afterColon[end + 2] == ' ' || afterColon[end + 2] == '\t')) {
        end = afterColon.find("\r\n", end + 2);
    }
    return afterColon.substr(0, end);
}

// A value that is not type/subtype ("text" alone, "text/") is text/plain by RFC 2045 section
// 5.2, so such a message already has its text body.
bool NamesTextType(std::string_view afterColon) {
    if (!IsWellFormedMediaType(FieldValue(afterColon))) {
        return true;
    }
    if (!afterColon.empty() && afterColon.front() == ' ') {
        afterColon.remove_prefix(1);
    }
    return afterColon.starts_with("text/html") || afterColon.starts_with("text/plain");
}

// True when the value after "Content-Type:" names a media type that brings its own structure
// or content (RFC 2046 and RFC 2077 top-level types). Declaring HTML over such a type would
// hide every part or attachment it holds, so the fix-up leaves it alone. Type names are
// compared without regard to case, as RFC 2045 says they are.
bool NamesStructuredType(std::string_view afterColon) {
    // Blanks, and line breaks that fold the field onto the next line, may precede the type.
    std::size_t at = 0;
    while (at < afterColon.size()) {
        if (afterColon[at] == ' ' || afterColon[at] == '\t') {
            ++at;
        } else if (afterColon.substr(at, 2) == "\r\n" && at + 2 < afterColon.size() &&
                   (afterColon[at + 2] == ' ' || afterColon[at + 2] == '\t')) {
            at += 3;
        } else {
            break;
        }
    }
    const std::size_t slash = afterColon.find('/', at);
    if (slash == std::string_view::npos || slash - at > 16) {
        return false;
    }
    std::string type(afterColon.substr(at, slash - at));
    for (char& c : type) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (std::string_view known :
         {"multipart", "message", "application", "image", "audio", "video", "model"}) {
        if (type == known) {
            return true;
        }
    }
    return false;
}

// True when the field has a "name" parameter: it describes a file (even under a type no
// reader knows, such as "application-x-gzip"), not a text body whose type went missing.
bool HasNameParameter(std::string_view value) {
    for (std::size_t semicolon = value.find(';'); semicolon != std::string_view::npos;
         semicolon = value.find(';', semicolon + 1)) {
        std::size_t at = value.find_first_not_of(" \t\r\n", semicolon + 1);
        if (at == std::string_view::npos || value.size() - at < 4) {
            return false;
        }
        std::string word(value.substr(at, 4));
        for (char& c : word) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        at = value.find_first_not_of(" \t\r\n", at + 4);
        if (word == "name" && at != std::string_view::npos && value[at] == '=') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string EnsureTextContentType(std::string bytes) {
    const std::string_view view(bytes);
    const std::size_t n = view.size();
    std::size_t first = std::string_view::npos;
    for (std::size_t j = view.find(kContentTypeLine); j != std::string_view::npos && j + 15 < n;
         j = view.find(kContentTypeLine, j + 16)) {
        if (first == std::string_view::npos) {
            first = j;
        }
        if (NamesTextType(view.substr(j + kContentTypeLine.size()))) {
            return bytes;
        }
    }
    // No Content-Type line at all: nothing to replace, and splicing at the start of the
    // message would cut its first line apart, so the bytes stay as they are.
    if (first == std::string_view::npos) {
        return bytes;
    }
    const std::string_view firstValue = view.substr(first + kContentTypeLine.size());
    if (NamesStructuredType(firstValue) || HasNameParameter(FieldValue(firstValue))) {
        return bytes;
    }
    const std::size_t lineEnd = view.find('\r', first + 15);
    if (lineEnd == std::string_view::npos) {
        return bytes;
    }
    std::string result;
    result.reserve(n + kHtmlDeclaration.size());
    result.append(view.substr(0, first + 2));
    result.append(kHtmlDeclaration);
    result.append(view.substr(lineEnd));
    return result;
}

bool HasCrLfPair(std::string_view text) {
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) {
        text = text.substr(0, zero);
    }
    return text.find("\r\n") != std::string_view::npos;
}

std::string NormalizeLineEndings(std::string text) {
    if (HasCrLfPair(text)) {
        return text;
    }
    // No CR LF pair before the first zero byte. Bytes after it are rewritten by the same rule
    // (pairs there stay whole), so no byte of the message is lost.
    const std::string_view view(text);
    const bool hasLf = view.find('\n') != std::string_view::npos;
    const char target = hasLf ? '\n' : '\r';
    std::size_t at = view.find(target);
    if (at == std::string_view::npos) {
        return text;
    }
    std::string result;
    result.reserve(text.size() + text.size() / 16 + 16);
    std::size_t copied = 0;
    for (; at != std::string_view::npos; at = view.find(target, at + 1)) {
        if (hasLf) {
            result.append(view.substr(copied, at - copied));
            if (at == 0 || view[at - 1] != '\r') {
                result += '\r';
            }
            copied = at;
        } else {
            result.append(view.substr(copied, at + 1 - copied));
            result += '\n';
            copied = at + 1;
        }
    }
    result.append(view.substr(copied));
    return result;
}

bool NormalizeLineEndingsInFile(const std::filesystem::path& file) {
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return false;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return false;
        }
    }
    if (HasCrLfPair(bytes)) {
        return true;
    }
    const std::string normalized = NormalizeLineEndings(std::move(bytes));
    std::filesystem::path temporary = file;
    temporary += ".crlf-tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out.write(normalized.data(), static_cast<std::streamsize>(normalized.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace tarnwick
