#pragma once
// The labels a Google Takeout mailbox carries on each message (the X-Gmail-Labels field) and
// what they mean for a save that turns labels into folders: the folder a message goes to, and
// the read and follow-up state the labels "Unread" and "Starred" stand for.
//
// A Takeout field is a comma-separated list ("Inbox,Important,Work/Projects"); a label that
// holds a comma is quoted ("\"Bills, 2020\""), and a label outside ASCII comes as raw UTF-8 or
// as RFC 2047 encoded words. The first label that names a folder decides: "Inbox", "Sent",
// "Trash", "Spam" and "Drafts" become folders of those names, a label "a/b" the folder b
// inside a, and the labels Gmail sets by itself ("Important", "Starred", "Opened", "Unread",
// "Archived", "Category ...") name no folder.

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The labels of a field value, in their order, unquoted and decoded; empty ones are dropped.
std::vector<std::string> ParseGmailLabels(std::string_view fieldValue);

// What the labels of one message ask for.
struct LabelRoute {
    // The folder below the mailbox's own folder, outermost first; empty for the mailbox's
    // folder itself (a message without a label that names a folder). The names are the label's
    // own text, trimmed; LabelFolderNameOnDisk makes them fit for a file system.
    std::vector<std::string> folders;
    bool unread = false;   // "Unread"
    bool starred = false;  // "Starred": flagged for follow-up
};

LabelRoute RouteOfLabels(const std::vector<std::string>& labels);

// The route of a message from its header block (the .eml bytes, or the header text a store
// message keeps); a message without X-Gmail-Labels goes to the mailbox's folder.
LabelRoute RouteOfMessage(std::string_view headerBlock);

// A label folder name as a folder on disk: never ".", ".." or empty, no separator, NUL,
// control character or character Windows refuses in names, no name Windows reserves for
// devices ("CON", "LPT1.txt", ...), no trailing dot or space, not the name of a message file
// the save writes beside it ("7.eml" is "7.eml_"), and at most 200 bytes.
std::string LabelFolderNameOnDisk(std::string_view name);

// A label folder name as a PST folder: control characters and the backslash (the separator of
// a store's folder paths) become "_", and a name of nothing but dots is "_".
std::string LabelFolderNameInStore(std::string_view name);

}  // namespace tarnwick
