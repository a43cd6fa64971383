#include "output/GmailLabels.h"

#include <array>
#include <cctype>
#include <cstring>

#include "base/Trimmed.h"
#include "content/DecodeText.h"
#include "content/MessageDate.h"

namespace tarnwick {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool StartsIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The end of the RFC 2047 encoded word "=?charset?encoding?text?=" that starts at `at`; npos
// when none starts there.
std::size_t EncodedWordEnd(std::string_view text, std::size_t at) {
    if (text.compare(at, 2, "=?") != 0) {
        return std::string_view::npos;
    }
    const std::size_t charsetEnd = text.find('?', at + 2);
    if (charsetEnd == std::string_view::npos) {
        return std::string_view::npos;
    }
    const std::size_t encodingEnd = text.find('?', charsetEnd + 1);
    if (encodingEnd == std::string_view::npos) {
        return std::string_view::npos;
    }
    const std::size_t end = text.find("?=", encodingEnd + 1);
    return end == std::string_view::npos ? end : end + 2;
}

struct Piece {
    std::string text;
    bool quoted = false;
    bool encoded = false;  // holds an encoded word outside quotes
};

// The value cut at its commas, except those inside quotes or inside an encoded word; quotes
// and their backslash escapes are taken off.
std::vector<Piece> SplitAtCommas(std::string_view value) {
    std::vector<Piece> pieces(1);
    bool inQuotes = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        Piece& piece = pieces.back();
        if (inQuotes) {
            if (c == '\\' && i + 1 < value.size()) {
                piece.text += value[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                piece.text += c;
            }
        } else if (c == '"') {
            inQuotes = true;
            piece.quoted = true;
        } else if (c == ',') {
            pieces.emplace_back();
        } else if (const std::size_t end = EncodedWordEnd(value, i);
                   end != std::string_view::npos) {
            piece.text.append(value.substr(i, end - i));
            piece.encoded = true;
            i = end - 1;
        } else {
            piece.text += c;
        }
    }
    return pieces;
}

// The folder names of a label: its parts between slashes, trimmed, empty ones dropped.
std::vector<std::string> FolderParts(std::string_view label) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= label.size()) {
        std::size_t slash = label.find('/', start);
        if (slash == std::string_view::npos) {
            slash = label.size();
        }
        std::string part = Trimmed(label.substr(start, slash - start));
        if (!part.empty()) {
            parts.push_back(std::move(part));
        }
        start = slash + 1;
    }
    return parts;
}

// The labels Gmail sets by itself; they say something about a message, not where it is kept.
bool IsStateLabel(std::string_view label) {
    static constexpr std::array<std::string_view, 5> kNames = {"Important", "Starred", "Opened",
                                                               "Unread", "Archived"};
    for (const std::string_view name : kNames) {
        if (SameIgnoringCase(label, name)) {
            return true;
        }
    }
    return StartsIgnoringCase(label, "Category ");
}

// "INBOX" and "inbox" are the one folder "Inbox".
std::string StandardFolderName(std::string name) {
    static constexpr std::array<std::string_view, 5> kNames = {"Inbox", "Sent", "Trash", "Spam",
                                                               "Drafts"};
    for (const std::string_view standard : kNames) {
        if (SameIgnoringCase(name, standard)) {
            return std::string(standard);
        }
    }
    return name;
}

bool IsReservedDeviceName(const std::string& name) {
    std::string stem = name.substr(0, name.find('.'));
    stem = Trimmed(stem);
    for (char& c : stem) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// "7.eml", "12.msg": the name of a message file the save writes beside the label folders.
bool LooksLikeMessageFile(const std::string& name) {
    const std::size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || name.find_first_not_of("0123456789") != dot) {
        return false;
    }
    const std::string_view extension = std::string_view(name).substr(dot);
    return SameIgnoringCase(extension, ".eml") || SameIgnoringCase(extension, ".msg") ||
           SameIgnoringCase(extension, ".rtf") || SameIgnoringCase(extension, ".html");
}

void DropTrailingDotsAndSpaces(std::string& name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
}

}  // namespace

std::vector<std::string> ParseGmailLabels(std::string_view fieldValue) {
    std::vector<std::string> labels;
    for (const Piece& piece : SplitAtCommas(fieldValue)) {
        const std::string decoded = DecodeHeaderText(piece.text);
        if (piece.encoded && !piece.quoted && decoded.find(',') != std::string::npos) {
            // One encoded word may carry the whole list: its commas still part labels.
            for (const Piece& inner : SplitAtCommas(decoded)) {
                if (std::string label = Trimmed(inner.text); !label.empty()) {
                    labels.push_back(std::move(label));
                }
            }
            continue;
        }
        if (std::string label = Trimmed(decoded); !label.empty()) {
            labels.push_back(std::move(label));
        }
    }
    return labels;
}

LabelRoute RouteOfLabels(const std::vector<std::string>& labels) {
    LabelRoute route;
    bool placed = false;
    for (const std::string& label : labels) {
        if (SameIgnoringCase(label, "Unread")) {
            route.unread = true;
        } else if (SameIgnoringCase(label, "Starred")) {
            route.starred = true;
        }
        if (placed || IsStateLabel(label)) {
            continue;
        }
        std::vector<std::string> parts = FolderParts(label);
        if (parts.empty()) {
            continue;  // only slashes: no folder
        }
        if (parts.size() == 1) {
            parts.front() = StandardFolderName(std::move(parts.front()));
        }
        route.folders = std::move(parts);
        placed = true;
    }
    return route;
}

LabelRoute RouteOfMessage(std::string_view headerBlock) {
    const std::optional<std::string> field = HeaderFieldValue(headerBlock, "X-Gmail-Labels");
    if (!field) {
        return {};
    }
    return RouteOfLabels(ParseGmailLabels(*field));
}

std::string LabelFolderNameOnDisk(std::string_view name) {
    constexpr std::size_t kLongestName = 200;
    std::string safe;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool refused =
            byte < 0x20 || byte == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
        safe += refused ? '_' : c;
    }
    if (!safe.empty() && safe.front() == '.') {
        safe.front() = '_';  // neither "." nor "..", nor a hidden folder
    }
    // One byte short of the longest name leaves room for the "_" in front of a device name.
    if (safe.size() > kLongestName - 1) {
        std::size_t cut = kLongestName - 1;
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) {
            --cut;  // not inside a UTF-8 sequence
        }
        safe.resize(cut);
    }
    // Windows drops them, which would make "a." the folder "a" and "_." the folder "_".
    DropTrailingDotsAndSpaces(safe);
    if (safe.empty()) {
        return "_";
    }
    if (LooksLikeMessageFile(safe)) {
        return safe + "_";  // the message file of that name is not kept from its place
    }
    return IsReservedDeviceName(safe) ? "_" + safe : safe;
}

std::string LabelFolderNameInStore(std::string_view name) {
    std::string safe;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        safe += byte < 0x20 || byte == 0x7F || c == '\\' ? '_' : c;
    }
    // "." and ".." mean nothing as labels, and would trip a program that exports the store's
    // folders onto a disk.
    if (safe.empty() || safe.find_first_not_of('.') == std::string::npos) {
        return "_";
    }
    return safe;
}

}  // namespace tarnwick
