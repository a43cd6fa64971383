/*
 * Follows an attachment reference from the message text to a file. CollectImmAttachmentRefs finds
 * the tokens and appends what follows each one to the mailbox's list, ImmAttachmentPath turns such
 * a reference into a path below the mailbox's attachment folder or refuses it, and
 * ImmAttachmentDisplayName makes the name to show. Collecting keeps a reference as it was written;
 * leading hyphens are removed by the other two.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "content/ImmAttachments.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;

// A reference runs from the token to the next CR or LF. The third token is followed directly by a
// line break, which gives an empty reference and not a missing one, so the list still has one
// entry per token.
TEST(CollectImmAttachmentRefs, FindsEveryTokenInOrderAndKeepsHyphens) {
    MailboxFile mailbox;
    const std::string bytes =
        "Subject: x\r\n\r\n[%ImFilePath%]0001\\report.pdf\r\n"
        "text\r\n[%ImFilePath%]--0002\\photo one.jpg\n[%ImFilePath%]\r\nend";
    EXPECT_TRUE(CollectImmAttachmentRefs(mailbox, bytes));
    EXPECT_EQ(mailbox.ImmAttachmentRefs,
              (std::vector<std::string>{"0001\\report.pdf", "--0002\\photo one.jpg", ""}));
}

TEST(CollectImmAttachmentRefs, EdgesOfTheData) {
    MailboxFile mailbox;
    EXPECT_FALSE(CollectImmAttachmentRefs(mailbox, "[%ImFilePath%]")) << "too short";
    // At least one byte must follow the token. Compare the empty reference above, where the line
    // break is that byte.
    EXPECT_FALSE(CollectImmAttachmentRefs(mailbox, "x[%ImFilePath%]")) << "token ends the data";
    EXPECT_TRUE(CollectImmAttachmentRefs(mailbox, "[%ImFilePath%]a\0b\xE9"s));
    ASSERT_EQ(mailbox.ImmAttachmentRefs.size(), 1u);
    EXPECT_EQ(mailbox.ImmAttachmentRefs[0], "ab\xC3\xA9")
        << "a zero byte adds nothing, 0xE9 is read with the code page (Windows-1252)";
    // Needed because collecting appends; the entry from the check before would otherwise stay in
    // front.
    mailbox.ImmAttachmentRefs.clear();
    EXPECT_TRUE(CollectImmAttachmentRefs(mailbox, "[%ImFilePath%]a[%ImFilePath%]b\r\n"));
    EXPECT_EQ(mailbox.ImmAttachmentRefs, (std::vector<std::string>{"a", "b"}))
        << "a reference ends where the next token starts";
    EXPECT_TRUE(CollectImmAttachmentRefs(mailbox, "[%ImFilePath%]x"));
    // The a and b from the call before, plus x.
    EXPECT_EQ(mailbox.ImmAttachmentRefs.size(), 3u) << "appends, never clears";
}

// A row without an expected value stands for a reference that has to be refused.
struct PathCase {
    const char* name;
    std::string reference;
    std::optional<std::string> expected;  // relative to the folder
};
void PrintTo(const PathCase& row, std::ostream* out) {
    *out << row.name;
}

class ImmAttachmentPathCases : public ::testing::TestWithParam<PathCase> {};

TEST_P(ImmAttachmentPathCases, Resolves) {
    MailboxFile mailbox;
    mailbox.ImmAttachmentFolder = "/mail/Attachments/";
    const auto path = ImmAttachmentPath(mailbox, GetParam().reference);
    if (!GetParam().expected) {
        // The path is dereferenced only when the check fails, and then it has a value.
        EXPECT_FALSE(path) << path->string();
    } else {
        ASSERT_TRUE(path);
        // Paths are compared component by component without being normalized, so a "." left in the
        // result would make them differ.
        EXPECT_EQ(*path, std::filesystem::path("/mail/Attachments/" + *GetParam().expected));
    }
}

// The rules work on whole components: ".." is refused wherever it stands, while "..a" and "b..pdf"
// are ordinary names. Hyphens go first, so "-..\x" is judged as "..\x" and refused. Drive letters
// and leading backslashes are refused as well, although they are no roots on a POSIX system. What
// remains must name something below the folder, so an empty reference and one that ends in a
// separator fail.
INSTANTIATE_TEST_SUITE_P(
    Table, ImmAttachmentPathCases,
    ::testing::Values(PathCase{"Backslashes", "0001\\sub\\a.pdf", "0001/sub/a.pdf"},
                      PathCase{"ForwardSlashes", "0001/a.pdf", "0001/a.pdf"},
                      PathCase{"LeadingHyphensRemoved", "--0002\\a.pdf", "0002/a.pdf"},
                      PathCase{"InnerHyphensKept", "a-b\\-c.pdf", "a-b/-c.pdf"},
                      PathCase{"DotAndDoubleSeparatorsFolded", "0001\\.\\\\a.pdf", "0001/a.pdf"},
                      PathCase{"DotsInsideNamesAreFine", "..a\\b..pdf", "..a/b..pdf"},
                      PathCase{"ParentRefused", "..\\..\\etc\\passwd", std::nullopt},
                      PathCase{"ParentInsideRefused", "0001\\..\\..\\x", std::nullopt},
                      PathCase{"ParentAfterHyphensRefused", "-..\\x", std::nullopt},
                      PathCase{"ForwardParentRefused", "a/../../x", std::nullopt},
                      PathCase{"AbsoluteRefused", "/etc/passwd", std::nullopt},
                      PathCase{"BackslashRootRefused", "\\Windows\\win.ini", std::nullopt},
                      PathCase{"UncRefused", "\\\\server\\share\\x", std::nullopt},
                      PathCase{"DriveRefused", "C:\\Windows\\win.ini", std::nullopt},
                      PathCase{"DriveRelativeRefused", "c:x.txt", std::nullopt},
                      PathCase{"EmptyRefused", "", std::nullopt},
                      PathCase{"OnlyHyphensRefused", "---", std::nullopt},
                      PathCase{"FolderItselfRefused", "0001\\", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// Both kinds of separator count. Hyphens are removed from a bare name too, and an empty reference
// gives an empty name.
TEST(ImmAttachmentDisplayName, LastComponentWithoutLeadingHyphens) {
    EXPECT_EQ(ImmAttachmentDisplayName("--0002\\sub\\photo one.jpg"), "photo one.jpg");
    EXPECT_EQ(ImmAttachmentDisplayName("0002/a.pdf"), "a.pdf");
    EXPECT_EQ(ImmAttachmentDisplayName("--plain.txt"), "plain.txt");
    EXPECT_EQ(ImmAttachmentDisplayName(""), "");
}

}  // namespace
}  // namespace tarnwick
