/*
 * Reads a media header value in one forward pass and gives up at the first thing outside the
 * strict form. A small cursor over the text offers steps that either consume an item or report
 * that it isn't there. The two public readers share the step for the leading type; one then checks
 * only the byte after it, the other goes on through the parameters up to the very end. Results are
 * views into the caller's text, not copies, so that text must outlive them.
 */
#include "base/StrictMediaValue.h"

#include "base/IgnoringCase.h"

namespace tarnwick {
namespace {

bool IsTokenByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F &&
           std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Blanks, and line breaks that fold the value (CR LF or LF followed by a blank).
    void SkipBlanks() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t') {
                ++pos_;
            } else if (c == '\r' && pos_ + 2 < text_.size() && text_[pos_ + 1] == '\n' &&
                       (text_[pos_ + 2] == ' ' || text_[pos_ + 2] == '\t')) {
                // Stops on the blank after the line break, which the next round takes. A line
                // break with no blank after it is left in place, so a value ending in a bare CR LF
                // is refused by the full reader.
                pos_ += 2;
            } else if (c == '\n' && pos_ + 1 < text_.size() &&
                       (text_[pos_ + 1] == ' ' || text_[pos_ + 1] == '\t')) {
                pos_ += 1;
            } else {
                return;
            }
        }
    }

    // With `allowStar` false the token ends before a '*': "filename*0=a" gives "filename", and the
    // caller then finds '*' where it needs '='.
    std::optional<std::string_view> Token(bool allowStar) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsTokenByte(text_[pos_]) &&
               (allowStar || text_[pos_] != '*')) {
            ++pos_;
        }
        if (pos_ == start) {
            return std::nullopt;
        }
        return text_.substr(start, pos_ - start);
    }

    // Returns the text between the quotes: for "a;b" in quotes at position 0, start is 1, the view
    // is 3 bytes long and reading goes on at 5.
    std::optional<std::string_view> Value() {
        if (pos_ < text_.size() && text_[pos_] == '"') {
            const std::size_t start = ++pos_;
            while (pos_ < text_.size() && text_[pos_] != '"') {
                const auto byte = static_cast<unsigned char>(text_[pos_]);
                if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
                    return std::nullopt;
                }
                ++pos_;
            }
            // No closing quote, or nothing between the quotes. The empty case must leave here,
            // since front() and back() below need at least one byte.
            if (pos_ == text_.size() || pos_ == start) {
                return std::nullopt;
            }
            const std::string_view value = text_.substr(start, pos_ - start);
            ++pos_;
            // Blanks at either end might be trimmed by one parser and kept by another.
            if (value.find("=?") != std::string_view::npos || value.front() == ' ' ||
                value.back() == ' ') {
                return std::nullopt;
            }
            return value;
        }
        return Token(true);
    }

    bool Take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool AtEnd() const { return pos_ == text_.size(); }
    bool AtAnyOf(std::string_view bytes) const {
        return pos_ < text_.size() && bytes.find(text_[pos_]) != std::string_view::npos;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::string_view> StrictMediaValue::Parameter(std::string_view name) const {
    for (const auto& [attribute, value] : parameters) {
        if (EqualsIgnoringCase(attribute, name)) {
            return value;
        }
    }
    return std::nullopt;
}

namespace {

bool ReadType(Reader& in, StrictMediaValue& result, bool withSubtype) {
    in.SkipBlanks();
    const auto type = in.Token(false);
    if (!type) {
        return false;
    }
    result.type = *type;
    if (withSubtype) {
        // No blanks are skipped around the slash, so "text /plain" is refused.
        if (!in.Take('/')) {
            return false;
        }
        const auto subtype = in.Token(false);
        if (!subtype) {
            return false;
        }
        result.subtype = *subtype;
    }
    return true;
}

}  // namespace

std::optional<StrictMediaValue> ReadStrictMediaType(std::string_view value) {
    Reader in(value);
    StrictMediaValue result;
    if (!ReadType(in, result, true) || !(in.AtEnd() || in.AtAnyOf(" \t\r\n;"))) {
        return std::nullopt;
    }
    return result;
}

std::optional<StrictMediaValue> ReadStrictMediaValue(std::string_view value, bool withSubtype) {
    Reader in(value);
    StrictMediaValue result;
    if (!ReadType(in, result, withSubtype)) {
        return std::nullopt;
    }
    in.SkipBlanks();
    while (in.Take(';')) {
        in.SkipBlanks();
        if (in.AtEnd()) {
            break;  // a ';' after the last parameter ends the value as well
        }
        const auto attribute = in.Token(false);
        if (!attribute) {
            return std::nullopt;
        }
        in.SkipBlanks();
        if (!in.Take('=')) {
            return std::nullopt;
        }
        in.SkipBlanks();
        const auto parameter = in.Value();
        if (!parameter) {
            return std::nullopt;
        }
        // Looked up before the parameter is added, or it would find itself. Case is ignored, so
        // "Name=a; name=b" is refused.
        if (result.Parameter(*attribute)) {
            return std::nullopt;  // which of the two counts differs between parsers
        }
        result.parameters.emplace_back(*attribute, *parameter);
        in.SkipBlanks();
    }
    // Catches leftovers such as the "c" in "text/plain; a=b c", where the loop ends for want of a
    // ';'.
    if (!in.AtEnd()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace tarnwick
