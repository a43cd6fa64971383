/*
 * Turns a message into RTF by appending to strings and keeping every brace it opens balanced.
 * RenderRtf writes the document head and header lines, then puts the HTML or plain body in a group
 * of its own. HTML is cut into tokens and goes through HtmlRenderer, which tracks open groups,
 * lists, links and the current table row, because mail markup often leaves elements unclosed. Text
 * from both paths ends in AppendChar, the one place where characters are escaped or encoded.
 * Control words are appended directly and must not pass through it.
 */
#include "store/rtf/RtfWriter.h"

#include <string_view>
#include <utility>
#include <vector>

#include "base/Unicode.h"
#include "store/html/HtmlTokens.h"
#include "store/mapi/DisplayFields.h"

namespace tarnwick::store::rtf {
namespace {

using namespace mapi;
using html::Token;

// The Windows-1252 byte of a character, or 0 when the code page has none. Readers that do not
// know \u show this fallback, so Western text stays readable there too.
unsigned char Cp1252Byte(std::uint32_t c) {
    // From 0xA0 to 0xFF the code page agrees with Unicode, so the value is its own byte.
    if (c >= 0xA0 && c <= 0xFF)
        return static_cast<unsigned char>(c);
    // The bytes 0x80 to 0x9F stand for characters scattered over Unicode and need a table. The
    // positions the code page leaves undefined, such as 0x81, have no entry.
    static const std::pair<std::uint16_t, unsigned char> kHigh[] = {
        {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85},
        {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A},
        {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92},
        {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
        {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C},
        {0x017E, 0x9E}, {0x0178, 0x9F}};
    for (const auto& [code, byte] : kHigh) {
        if (code == c)
            return byte;
    }
    // 0 can mean "none" because no entry maps to it and AppendChar writes ASCII itself, without
    // asking here.
    return 0;
}

// \uN followed by its one fallback character (\uc1): the code page byte, else '?'.
void AppendCodeUnit(std::string& out, std::uint16_t unit) {
    out += "\\u" + std::to_string(static_cast<std::int16_t>(unit));
    static const char* kHex = "0123456789abcdef";
    if (const unsigned char byte = Cp1252Byte(unit)) {
        out += "\\'";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 15]);
    } else {
        out += "?";
    }
}

// The characters of a UTF-8 string (ill-formed bytes already replaced).
std::vector<std::uint32_t> CodePoints(std::string_view utf8) {
    // Decoding goes through UTF-16 little-endian, two bytes per unit, so only surrogate pairs need
    // joining below.
    const std::string le = Utf8ToUtf16Le(utf8);
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i + 1 < le.size(); i += 2) {
        std::uint32_t u =
            static_cast<unsigned char>(le[i]) | (static_cast<unsigned char>(le[i + 1]) << 8);
        // The second unit is taken to be the low half, so this relies on well-formed UTF-16. For
        // 0xD83D 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i skips the
        // half already used.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < le.size()) {
            const std::uint32_t low = static_cast<unsigned char>(le[i + 2]) |
                                      (static_cast<unsigned char>(le[i + 3]) << 8);
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        out.push_back(u);
    }
    return out;
}

// Appends one code point as RTF text. Backslash and braces are RTF syntax and must be escaped, or
// text from a mail would open or close groups.
void AppendChar(std::string& out, std::uint32_t c) {
    if (c == '\\' || c == '{' || c == '}') {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
    } else if (c == '\t') {
        // The space ends the control word and is not shown; without it a following letter would be
        // read as part of the word.
        out += "\\tab ";
    } else if (c == 0xA0) {
        out += "\\~";
    } else if (c < 0x20 || c == 0x7F) {
        // other control characters have no place in text
    } else if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x10000) {
        AppendCodeUnit(out, static_cast<std::uint16_t>(c));
    } else {
        // Splits a character beyond the BMP into its pair: 0x1F600 leaves 0xF600, whose top bits
        // give 0xD83D and low ten bits 0xDE00.
        const std::uint32_t v = c - 0x10000;
        AppendCodeUnit(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)));
        AppendCodeUnit(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    }
}

// Renders HTML tokens; state of the current list, table and whitespace.
class HtmlRenderer {
  public:
    // Walks the tokens once, appending to out_. The state is not reset at the start, so each
    // document needs a fresh renderer.
    std::string Render(std::string_view html) {
        const std::vector<Token> tokens = html::Tokenize(ValidUtf8(html));
        std::string skip;  // element whose content is dropped
        for (const Token& t : tokens) {
            // While an element is being dropped, only its own end tag counts; text and other tags
            // inside it are ignored.
            if (!skip.empty()) {
                if (t.kind == Token::EndTag && t.text == skip)
                    skip.clear();
                continue;
            }
            if (t.kind == Token::Text) {
                Text(html::DecodeEntities(t.text));
            } else if (t.kind == Token::StartTag) {
                if (t.text == "script" || t.text == "style" || t.text == "title" ||
                    t.text == "head" || t.text == "noscript" || t.text == "xml") {
                    // A self-closing element has no end tag, and waiting for one would swallow the
                    // rest of the mail.
                    if (!t.selfClosing)
                        skip = t.text;
                    continue;
                }
                Start(t);
            } else if (t.kind == Token::EndTag) {
                End(t.text);
            }
        }
        // An open row goes first: EndRow puts the saved output back in front of the cells, so the
        // braces added below land at the end of the whole text.
        while (!rows_.empty()) {
            EndRow();
            rows_.pop_back();
        }
        // Unclosed elements of the mail close here, so that the document stays balanced.
        for (; !links_.empty(); links_.pop_back()) {
            if (links_.back())
                out_ += "}}}";
        }
        while (!groups_.empty())
            CloseGroup("");
        return out_;
    }

  private:
    // While a row is open, out_ gathers only the current cell, and what was written before waits
    // in saved. Text and Start can then append to out_ without knowing about tables.
    struct Row {
        std::vector<std::string> cells;
        std::string saved;  // the output before the row started
    };

    std::string& Out() { return out_; }

    // Collapses white space as HTML does: a run becomes one space, written only when a visible
    // character follows. "a \n b" gives "a b", and spaces at the start or end of a line vanish.
    void Text(const std::string& text) {
        for (std::uint32_t c : CodePoints(text)) {
            const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
            // Inside <pre> spaces and tabs are kept and each newline becomes \line; CR is dropped
            // so that CRLF breaks once.
            if (pre_ > 0) {
                if (c == '\n') {
                    out_ += "\\line ";
                } else if (c != '\r') {
                    AppendChar(out_, c);
                }
                atLineStart_ = c == '\n';
                continue;
            }
            if (space) {
                pendingSpace_ = !atLineStart_;
                continue;
            }
            if (pendingSpace_)
                out_.push_back(' ');
            pendingSpace_ = false;
            atLineStart_ = false;
            AppendChar(out_, c);
        }
    }

    // Ends the current paragraph only if something stands on the line. Block elements call it at
    // both start and end, so <div><p>a</p></div> gives one \par, not four.
    void Paragraph() {
        if (!atLineStart_ || !out_.empty()) {
            if (!atLineStart_)
                out_ += "\\par\n";
        }
        atLineStart_ = true;
        pendingSpace_ = false;
    }

    void Start(const Token& t) {
        const std::string& n = t.text;
        if (n == "br") {
            // Marking the line as empty drops spaces after the break and keeps a block boundary
            // right behind it from adding a \par.
            out_ += "\\line ";
            atLineStart_ = true;
            pendingSpace_ = false;
        } else if (n == "p" || n == "div" || n == "blockquote" || n == "section" ||
                   n == "article" || n == "header" || n == "footer" || n == "address") {
            Paragraph();
        } else if (n == "b" || n == "strong") {
            Group("\\b ");
        } else if (n == "i" || n == "em" || n == "cite") {
            Group("\\i ");
        } else if (n == "u" || n == "ins") {
            Group("\\ul ");
        } else if (n == "s" || n == "strike" || n == "del") {
            Group("\\strike ");
        } else if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
            Paragraph();
            // The range check on n[1] above keeps the index within 0 to 5. <h1> gets \fs48, which
            // is 24 points.
            static const int kSizes[] = {48, 36, 28, 24, 22, 20};  // half-points
            Group("\\b\\fs" + std::to_string(kSizes[n[1] - '1']) + " ");
        } else if (n == "ul" || n == "ol") {
            Paragraph();
            lists_.push_back(n == "ol" ? 1 : 0);
        } else if (n == "li") {
            Paragraph();
            std::string marker = "\\bullet";
            // The number is used and then advanced in the innermost list only, so an outer list
            // continues its count after a nested one. An <li> outside any list gets a bullet at
            // the first level.
            if (!lists_.empty() && lists_.back() > 0) {
                marker = std::to_string(lists_.back()++) + ".";
            }
            // Indents are in twips. At depth 1 this writes \li720\fi-360: the marker hangs at 360
            // and the text starts at 720. Each further level adds 360.
            const int indent = 360 * static_cast<int>(lists_.empty() ? 1 : lists_.size());
            out_ += "\\pard\\li" + std::to_string(indent + 360) + "\\fi-360 " + marker + "\\tab ";
            // The marker counts as content, so even an empty item ends with \par.
            atLineStart_ = false;
            inListItem_ = true;
        } else if (n == "a") {
            const html::Attribute* href = t.Find("href");
            if (href != nullptr && !href->value.empty()) {
                FlushSpace();
                out_ += "{\\field{\\*\\fldinst{HYPERLINK \"";
                const std::string url = html::DecodeEntities(href->value);
                for (std::uint32_t c : CodePoints(url)) {
                    // A quote would end the quoted HYPERLINK argument early, so it is left out of
                    // the address.
                    if (c == '"')
                        continue;
                    AppendChar(out_, c);
                }
                // Closes the instruction part and leaves three groups open: the field, its result
                // and the underline. The "}}}" at </a> or at the end of Render matches them.
                out_ += "\"}}{\\fldrslt{\\ul ";
                links_.push_back(true);
            } else {
                // An <a> without an address is recorded too, so that its </a> does not close the
                // field of a link around it.
                links_.push_back(false);
            }
        } else if (n == "pre") {
            Paragraph();
            Group("\\f1 ");
            ++pre_;
        } else if (n == "tr") {
            if (rows_.size() < 1) {
                // The output so far is set aside until EndRow. The size check lets only one row be
                // open at a time.
                rows_.push_back(Row{{}, std::move(out_)});
                out_.clear();
                cellOpen_ = false;
            }
        } else if (n == "td" || n == "th") {
            if (rows_.size() == 1) {
                // </td> has no handling in End; a cell lasts until the next <td> or <th>, or the
                // end of the row, so an omitted end tag does no harm.
                CloseCell();
                cellOpen_ = true;
                atLineStart_ = true;
                if (n == "th")
                    Group("\\b ");
            } else {
                out_ += "\\tab ";
            }
        } else if (n == "hr") {
            Paragraph();
            out_ += "\\pard\\brdrb\\brdrs\\brdrw10\\brsp20 \\par\n\\pard ";
        }
    }

    void End(const std::string& n) {
        if (n == "p" || n == "div" || n == "blockquote" || n == "section" || n == "article" ||
            n == "header" || n == "footer" || n == "address") {
            Paragraph();
        } else if (n == "b" || n == "strong" || n == "i" || n == "em" || n == "cite" || n == "u" ||
                   n == "ins" || n == "s" || n == "strike" || n == "del" || n == "th") {
            CloseGroup(n == "th" ? "th" : "");
        } else if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
            CloseGroup("");
            Paragraph();
        } else if (n == "ul" || n == "ol") {
            if (!lists_.empty())
                lists_.pop_back();
            Paragraph();
            // \pard clears the list indent, but only after the outermost list; inside a list the
            // next <li> sets its own.
            if (lists_.empty())
                out_ += "\\pard ";
        } else if (n == "li") {
            Paragraph();
        } else if (n == "a") {
            if (!links_.empty()) {
                if (links_.back())
                    out_ += "}}}";
                links_.pop_back();
            }
        } else if (n == "pre") {
            if (pre_ > 0)
                --pre_;
            CloseGroup("");
            Paragraph();
        } else if (n == "tr") {
            if (rows_.size() == 1) {
                EndRow();
                rows_.pop_back();
            }
        } else if (n == "table") {
            Paragraph();
        }
    }

    // A space the text before owes goes out before a group opens, not inside it.
    void FlushSpace() {
        if (pendingSpace_)
            out_.push_back(' ');
        pendingSpace_ = false;
    }

    void Group(const std::string& control) {
        FlushSpace();
        out_ += "{" + control;
        groups_.push_back(control);
    }
    // Closes the innermost group, whichever tag asks, since RTF groups cannot overlap:
    // <b><i>x</b></i> still yields balanced braces. With no group open it does nothing, so a stray
    // end tag adds no brace.
    void CloseGroup(const std::string&) {
        if (!groups_.empty()) {
            out_ += "}";
            groups_.pop_back();
        }
    }

    void CloseCell() {
        if (cellOpen_ && !rows_.empty()) {
            rows_.back().cells.push_back(std::move(out_));
            out_.clear();
        }
        cellOpen_ = false;
    }

    // Writes the row gathered so far as one RTF table row of equal-width cells.
    void EndRow() {
        if (groups_.size() > 0 && cellOpen_) {
            // a cell left a group open (<th> without </th>): close it inside the cell
            while (!groups_.empty())
                CloseGroup("");
        }
        CloseCell();
        Row row = std::move(rows_.back());
        out_ = std::move(row.saved);
        // A row without cells leaves no trace, and the division below needs at least one.
        if (row.cells.empty())
            return;
        Paragraph();
        // \cellx takes the right edge of a cell, not its width. Three cells get 3000, 6000 and
        // 9000 twips.
        const int width = 9000 / static_cast<int>(row.cells.size());
        out_ += "\\trowd\\trgaph108";
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            out_ += "\\cellx" + std::to_string(width * static_cast<int>(i + 1));
        }
        out_ += "\n";
        for (const std::string& cell : row.cells) {
            // Each cell ends with one \cell, matching the one \cellx written for it above.
            out_ += "\\pard\\intbl " + cell + "\\cell\n";
        }
        out_ += "\\row\n\\pard ";
        atLineStart_ = true;
        pendingSpace_ = false;
    }

    std::string out_;
    // One entry per "{" written by Group and not yet closed. Link braces are counted in links_
    // instead.
    std::vector<std::string> groups_;
    std::vector<int> lists_;  // 0: bulleted; n > 0: numbered, next number n
    // One entry per open <a>; true when a field was written for it and its braces must be closed.
    std::vector<bool> links_;
    std::vector<Row> rows_;
    bool cellOpen_ = false;
    bool inListItem_ = false;
    bool atLineStart_ = true;
    // A space is owed before the next visible character; it is dropped if the line ends first.
    bool pendingSpace_ = false;
    int pre_ = 0;
};

// The label goes out unescaped and must be plain ASCII without RTF syntax; only the value is
// escaped. The tab reaches the stop that RenderRtf sets with \tx1440, one inch in.
void HeaderLine(std::string& out, const char* label, const std::string& value) {
    out += "{\\b ";
    out += label;
    out += "}\\tab ";
    out += EscapeText(value);
    out += "\\par\n";
}

}  // namespace

std::string EscapeText(std::string_view utf8) {
    std::string out;
    for (std::uint32_t c : CodePoints(ValidUtf8(utf8))) {
        if (c == '\r')
            continue;
        // Line breaks are caught here because AppendChar drops control characters. With CR skipped
        // above, CRLF gives one \line.
        if (c == '\n') {
            out += "\\line\n";
            continue;
        }
        AppendChar(out, c);
    }
    return out;
}

std::string HtmlToRtf(std::string_view html) {
    std::string body = HtmlRenderer().Render(html);
    return body;
}

std::string RenderRtf(const Message& message) {
    const DisplayFields fields = DisplayFieldsOf(message);
    std::string out =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"
        "{\\fonttbl{\\f0\\fswiss\\fcharset0 Calibri;}{\\f1\\fmodern\\fcharset0 Courier New;}}\n"
        "\\viewkind4\\pard\\tx1440\\f0\\fs22\n";
    HeaderLine(out, "From:", fields.from);
    HeaderLine(out, "Sent:", fields.sent);
    HeaderLine(out, "To:", fields.to);
    if (!fields.cc.empty())
        HeaderLine(out, "Cc:", fields.cc);
    HeaderLine(out, "Subject:", fields.subject);
    if (!fields.attachmentNames.empty()) {
        std::string names;
        for (const std::string& name : fields.attachmentNames) {
            if (!names.empty())
                names += "; ";
            names += name;
        }
        HeaderLine(out, "Attachments:", names);
    }
    out += "\\par\n\\pard ";
    // HTML wins when the message has it. The group around either body keeps its formatting from
    // reaching past the body.
    if (message.props.Has(PidTagHtml)) {
        out += "{" + HtmlToRtf(message.props.Bytes(PidTagHtml)) + "}";
    } else {
        std::string_view body = message.props.Bytes(PidTagBody);
        out += "{";
        // With <= the text after the last newline counts as a line even when empty: "a\n" gives
        // two paragraphs, and an empty body gives one.
        for (std::size_t start = 0; start <= body.size();) {
            std::size_t end = body.find('\n', start);
            if (end == std::string_view::npos)
                end = body.size();
            std::string_view line = body.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            out += EscapeText(line);
            out += "\\par\n";
            start = end + 1;
        }
        out += "}";
    }
    out += "\n}\n";
    return out;
}

}  // namespace tarnwick::store::rtf
