// The X-Gmail-Labels field of Google Takeout mailboxes: how a field value splits into labels,
// which label decides the folder, and how label names become folder names that stay inside
// the output folder.

#include "output/GmailLabels.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using Labels = std::vector<std::string>;

// One row of the splitting table: the field value without its name, and the labels expected from
// it in order. `name` is only printed when the row fails.
struct ParseCase {
    const char* name;
    std::string value;
    Labels labels;
};

// An encoded word is decoded as a whole before its text is split, so the comma inside
// "=?UTF-8?Q?Archiv,Gesch=C3=A4ft?=" yields two labels. Quotes do the opposite: the comma in
// "Bills, 2020" stays within one label, and the quotes and escaping backslashes are dropped. Blank
// entries vanish, so "Inbox,,Work," gives two labels.
TEST(GmailLabels, FieldValuesSplitIntoLabels) {
    const std::vector<ParseCase> cases = {
        {"plain list", "Inbox,Important,Work/Projects", {"Inbox", "Important", "Work/Projects"}},
        {"blanks around commas", " Inbox , Opened ,Work", {"Inbox", "Opened", "Work"}},
        {"quoted comma", "\"Bills, 2020\",Opened", {"Bills, 2020", "Opened"}},
        {"quoted with escapes", "\"say \\\"hi\\\", then\",Inbox", {"say \"hi\", then", "Inbox"}},
        {"empty entries dropped", "Inbox,,Work,", {"Inbox", "Work"}},
        {"encoded word", "=?UTF-8?Q?Gesch=C3=A4ft?=,Unread", {"Geschäft", "Unread"}},
        {"base64 encoded word", "Inbox,=?UTF-8?B?w5xiZXJzaWNodA==?=", {"Inbox", "Übersicht"}},
        {"encoded word holding a comma part",
         "=?UTF-8?Q?Archiv,Gesch=C3=A4ft?=",
         {"Archiv", "Geschäft"}},
        {"encoded word with a question mark", "=?UTF-8?Q?Why=3F?=,Inbox", {"Why?", "Inbox"}},
        {"raw UTF-8", "Familie/Großeltern,Starred", {"Familie/Großeltern", "Starred"}},
        {"folded and unfolded", "Inbox,\r\n Opened", {"Inbox", "Opened"}},
        {"nothing", "", {}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParseGmailLabels(c.value), c.labels) << c.name;
    }
}

// `folders` is the path of the one deciding label, outermost first, and is empty when no label
// names a folder. The two flags do not depend on which label decides.
struct RouteCase {
    const char* name;
    Labels labels;
    std::vector<std::string> folders;
    bool unread;
    bool starred;
};

// State labels and categories are passed over until a label yields at least one folder name. "//"
// has only empty parts, so the "Trash" after it decides. A standard name gets its usual spelling
// only as the whole label: "SPAM" becomes Spam, but "inbox/old" keeps its lower case.
TEST(GmailLabels, FirstLabelThatNamesAFolderDecides) {
    const std::vector<RouteCase> cases = {
        {"inbox before a user label",
         {"Inbox", "Important", "Work/Projects"},
         {"Inbox"},
         false,
         false},
        {"state labels first",
         {"Important", "Opened", "Work/Projects"},
         {"Work", "Projects"},
         false,
         false},
        {"categories are no folders", {"Category Updates", "Receipts"}, {"Receipts"}, false, false},
        {"archived is no folder", {"Archived", "Opened"}, {}, false, false},
        {"standard names in any case", {"SPAM"}, {"Spam"}, false, false},
        {"drafts", {"drafts", "Opened"}, {"Drafts"}, false, false},
        {"unread anywhere", {"Work", "Unread"}, {"Work"}, true, false},
        {"starred anywhere", {"Starred", "Sent"}, {"Sent"}, false, true},
        {"both and no folder", {"Unread", "Starred", "Important"}, {}, true, true},
        {"slashes only are no folder", {"//", "Trash"}, {"Trash"}, false, false},
        {"empty parts of a nested label", {"/Work//Old/"}, {"Work", "Old"}, false, false},
        {"standard name nested keeps its text", {"inbox/old"}, {"inbox", "old"}, false, false},
        {"no labels", {}, {}, false, false},
    };
    for (const RouteCase& c : cases) {
        const LabelRoute route = RouteOfLabels(c.labels);
        EXPECT_EQ(route.folders, c.folders) << c.name;
        EXPECT_EQ(route.unread, c.unread) << c.name;
        EXPECT_EQ(route.starred, c.starred) << c.name;
    }
}

TEST(GmailLabels, RouteComesFromTheHeaderBlockOnly) {
    // The fold falls between two labels, so "Tax, 2021" is found only if the continuation line is
    // joined to the field. The blank line ends the headers, which makes the second X-Gmail-Labels
    // plain body text.
    const std::string message =
        "From: a@example.com\r\nX-Gmail-Labels: Opened,\r\n \"Tax, 2021\"\r\nSubject: s\r\n\r\n"
        "X-Gmail-Labels: Inbox\r\n";
    EXPECT_EQ(RouteOfMessage(message).folders, std::vector<std::string>{"Tax, 2021"});
    EXPECT_TRUE(RouteOfMessage("Subject: s\r\n\r\nX-Gmail-Labels: Inbox\r\n").folders.empty());
}

struct NameCase {
    const char* name;
    std::string label;
    std::string onDisk;
    std::string inStore;
};

// Both spellings replace path separators, control bytes and the names "." and "..". Only the disk
// spelling also changes leading dots, characters and device names that Windows refuses, trailing
// dots and blanks, and names like "7.EML" that could pass for a message file.
TEST(GmailLabels, HostileNamesStayInsideTheirFolder) {
    const std::vector<NameCase> cases = {
        {"ordinary", "Projects", "Projects", "Projects"},
        {"parent", "..", "_", "_"},
        {"self", ".", "_", "_"},
        {"hidden", ".ssh", "_ssh", ".ssh"},
        {"separators", "a\\b", "a_b", "a_b"},
        {"windows refuses", "a:b*c?\"<>|", "a_b_c_____", "a:b*c?\"<>|"},
        {"NUL and controls", std::string("a\0b\x01\x7f", 5), "a_b__", "a_b__"},
        {"device name", "con", "_con", "con"},
        {"device name with extension", "LPT1.txt", "_LPT1.txt", "LPT1.txt"},
        {"not quite a device", "COM10", "COM10", "COM10"},
        {"trailing dots and blanks", "Notes. .", "Notes", "Notes. ."},
        {"UTF-8 kept", "Großeltern", "Großeltern", "Großeltern"},
        {"a message file's name", "7.EML", "7.EML_", "7.EML"},
        {"not a message file's name", "v2.html", "v2.html", "v2.html"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(LabelFolderNameOnDisk(c.label), c.onDisk) << c.name;
        EXPECT_EQ(LabelFolderNameInStore(c.label), c.inStore) << c.name;
    }
}

// The expected sizes fit a cut at 199 bytes, which leaves one byte of a 200-byte limit for an
// added "_". The 300 bytes built here therefore shrink to 99 whole characters, 198 bytes.
TEST(GmailLabels, LongNamesAreCutBetweenCharacters) {
    std::string label;
    for (int i = 0; i < 150; ++i) {
        label += "ä";  // two bytes each
    }
    const std::string name = LabelFolderNameOnDisk(label);
    EXPECT_EQ(name.size(), 198u);  // not inside a character
    EXPECT_EQ(name, label.substr(0, 198));
    // The leading "x" moves the character boundaries to odd offsets, so the same cut now keeps 1 +
    // 198 bytes.
    EXPECT_EQ(LabelFolderNameOnDisk("x" + label), "x" + label.substr(0, 198));
    // A device name that a cut would leave still gets its "_", within the longest name.
    const std::string device = LabelFolderNameOnDisk("AUX" + std::string(197, ' ') + "z");
    // The label has 201 bytes. The cut drops the "z", trimming the blanks then bares "AUX", so the
    // device check has to come after both.
    EXPECT_EQ(device, "_AUX");
    EXPECT_EQ(LabelFolderNameOnDisk("NUL." + std::string(300, 'a')).size(), 200u);
}

}  // namespace
}  // namespace tarnwick
