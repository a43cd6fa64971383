/*
 * Checks how output paths are built from a destination, a source path and a test for names already
 * in use. Most checks work on strings alone, with a set of taken paths in place of the disk, so
 * Windows and POSIX rules run on the same machine. The last test lets MailboxOutputFolder create
 * real folders and checks the errors it returns. Throughout, a clash is solved by a number before
 * the name, starting at 0, while folders that mirror the source path are reused.
 */
#include "output/OutputNaming.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::TempDir;

// One table for both path styles: each row is a source path, the names already taken, and
// every name the output of that mailbox gets.
struct NamingCase {
    const char* name;
    PathStyle style;
    const char* destination;
    const char* source;
    // Full paths that the exists test reports as present. Folders stand here without their closing
    // separator, because the name is tried before the separator is added.
    std::set<std::string> taken;
    const char* folder;           // without hierarchy
    const char* hierarchyFolder;  // with hierarchy
    // The file name is upper-cased and gets .PST added; the destination before it keeps its case.
    const char* separatePst;
    std::vector<std::string> pstFolders;  // with hierarchy
};

// Runs each row through the naming functions with and without hierarchy. With Inbox.mbox and
// 0Inbox.mbox taken, the flat folder becomes 1Inbox.mbox, while the mirrored folder keeps its
// plain name.
TEST(OutputNaming, FoldersPstNamesAndPstFoldersInBothPathStyles) {
    constexpr PathStyle W = PathStyle::Windows;
    constexpr PathStyle P = PathStyle::Posix;
    // Rows that fall back have no folders to mirror, so both folder columns are equal. The
    // fallback also numbers its name: in the row with an empty file name, "/out/" is taken and
    // both columns become "/out/0/".
    const std::vector<NamingCase> cases = {
        {"windows, free",
         W,
         "E:\\Out\\",
         "C:\\Mail\\2019\\Inbox.mbox",
         {},
         "E:\\Out\\Inbox.mbox\\",
         "E:\\Out\\Mail\\2019\\Inbox.mbox\\",
         "E:\\Out\\INBOX.MBOX.PST",
         {"Mail", "2019", "Inbox.mbox"}},
        {"windows, taken twice",
         W,
         "E:\\Out\\",
         "C:\\Mail\\Inbox.mbox",
         {"E:\\Out\\Inbox.mbox", "E:\\Out\\0Inbox.mbox", "E:\\Out\\INBOX.MBOX.PST"},
         "E:\\Out\\1Inbox.mbox\\",
         "E:\\Out\\Mail\\Inbox.mbox\\",
         "E:\\Out\\0INBOX.MBOX.PST",
         {"Mail", "Inbox.mbox"}},
        {"windows, network path falls back",
         W,
         "E:\\Out\\",
         "\\\\server\\share\\Inbox.mbox",
         {},
         "E:\\Out\\Inbox.mbox\\",
         "E:\\Out\\Inbox.mbox\\",
         "E:\\Out\\INBOX.MBOX.PST",
         {"Inbox.mbox"}},
        {"windows, directly below a drive falls back",
         W,
         "E:\\Out\\",
         "C:\\Inbox.mbox",
         {},
         "E:\\Out\\Inbox.mbox\\",
         "E:\\Out\\Inbox.mbox\\",
         "E:\\Out\\INBOX.MBOX.PST",
         {"Inbox.mbox"}},
        {"windows, only ASCII letters are upper-cased",
         W,
         "E:\\",
         "C:\\x\\Bo\xC3\xAEte.mbox",
         {},
         "E:\\Bo\xC3\xAEte.mbox\\",
         "E:\\x\\Bo\xC3\xAEte.mbox\\",
         "E:\\BO\xC3\xAETE.MBOX.PST",
         {"x", "Bo\xC3\xAEte.mbox"}},
        {"windows, dot-dot components stay inside",
         W,
         "E:\\Out\\",
         "C:\\..\\..\\Windows\\x.mbox",
         {},
         "E:\\Out\\x.mbox\\",
         "E:\\Out\\Windows\\x.mbox\\",
         "E:\\Out\\X.MBOX.PST",
         {"Windows", "x.mbox"}},
        {"posix, free",
         P,
         "/out/",
         "/home/u/Mail/Inbox.mbox",
         {},
         "/out/Inbox.mbox/",
         "/out/home/u/Mail/Inbox.mbox/",
         "/out/INBOX.MBOX.PST",
         {"home", "u", "Mail", "Inbox.mbox"}},
        {"posix, taken",
         P,
         "/out/",
         "/home/u/Inbox.mbox",
         {"/out/Inbox.mbox"},
         "/out/0Inbox.mbox/",
         "/out/home/u/Inbox.mbox/",
         "/out/INBOX.MBOX.PST",
         {"home", "u", "Inbox.mbox"}},
        {"posix, relative path falls back",
         P,
         "/out/",
         "Mail/Inbox.mbox",
         {},
         "/out/Inbox.mbox/",
         "/out/Inbox.mbox/",
         "/out/INBOX.MBOX.PST",
         {"Inbox.mbox"}},
        {"posix, directly below the root falls back",
         P,
         "/out/",
         "/Inbox.mbox",
         {},
         "/out/Inbox.mbox/",
         "/out/Inbox.mbox/",
         "/out/INBOX.MBOX.PST",
         {"Inbox.mbox"}},
        {"posix, dot and dot-dot components stay inside",
         P,
         "/out/",
         "/a/./../../etc/x.mbox",
         {},
         "/out/x.mbox/",
         "/out/a/etc/x.mbox/",
         "/out/X.MBOX.PST",
         {"a", "etc", "x.mbox"}},
        {"posix, a path without a separator has an empty file name",
         P,
         "/out/",
         "Inbox.mbox",
         {"/out/"},
         "/out/0/",
         "/out/0/",
         "/out/.PST",
         {""}},
        {"posix, a backslash is part of a name",
         P,
         "/out/",
         "/m/a\\b.mbox",
         {},
         "/out/a\\b.mbox/",
         "/out/m/a\\b.mbox/",
         "/out/A\\B.MBOX.PST",
         {"m", "a\\b.mbox"}},
    };
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Looks only in the row's set, so no row depends on what is on the disk of the machine.
        const ExistsTest exists = [&](const std::string& path) { return c.taken.count(path) > 0; };
        EXPECT_EQ(OutputFolderName(c.destination, c.source, false, c.style, exists), c.folder);
        EXPECT_EQ(OutputFolderName(c.destination, c.source, true, c.style, exists),
                  c.hierarchyFolder);
        EXPECT_EQ(PstFileName(SaveKind::SeparatePst, c.destination, c.source, c.style, exists),
                  c.separatePst);
        // No exists test is passed here: folders inside a PST keep their plain names even where
        // the same name is taken on disk.
        EXPECT_EQ(PstFolderPath(c.source, true, c.style), c.pstFolders);
        // Without hierarchy the path is a single folder, named after the file part of the source.
        EXPECT_EQ(PstFolderPath(c.source, false, c.style),
                  std::vector<std::string>{FileNamePart(c.source, c.style)});
    }
}

// The single PST has a fixed name that owes nothing to the source, but it is numbered like the
// others. The per-message names simply join folder, number and extension, so the folder passed in
// must already end with a separator.
TEST(OutputNaming, SinglePstAndPerMessageNames) {
    std::set<std::string> taken = {"E:\\Resultant.pst"};
    const ExistsTest exists = [&](const std::string& path) { return taken.count(path) > 0; };
    EXPECT_EQ(PstFileName(SaveKind::SinglePst, "E:\\", "C:\\a\\b.mbox", PathStyle::Windows, exists),
              "E:\\0Resultant.pst");
    EXPECT_EQ(EmlFileName("/o/Inbox.mbox/", 12), "/o/Inbox.mbox/12.eml");
    EXPECT_EQ(StoreOutputFileName("/o/F/", 3, ".html"), "/o/F/3.html");
    EXPECT_EQ(AttachmentFolderName("E:\\o\\F\\", "C:\\m\\Inbox.mbox", PathStyle::Windows),
              "E:\\o\\F\\Inbox.mbox_Attachment\\");
    EXPECT_EQ(TempMessageFileName("/tmp/VeltraneTarnboxCon/", 7), "/tmp/VeltraneTarnboxCon/7.eml");
    EXPECT_EQ(ScratchStoreName("/tmp/VeltraneTarnboxCon/"), "/tmp/VeltraneTarnboxCon/Dizedo.pst");
}

// Both slash and backslash end a folder part here, although the target folder is a POSIX one; in a
// mailbox path of that style a backslash belongs to the name. "dir/" leaves nothing after its last
// slash and so becomes "attachment".
TEST(OutputNaming, AttachmentNamesNeverLeaveTheirFolder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"report.pdf", "/a/report.pdf"},   {"..\\..\\Windows\\evil.dll", "/a/evil.dll"},
        {"../../etc/passwd", "/a/passwd"}, {"/etc/shadow", "/a/shadow"},
        {"..", "/a/attachment"},           {"", "/a/attachment"},
        {"dir/", "/a/attachment"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(AttachmentFileName("/a/", name), expected) << name;
    }
}

TEST(OutputNaming, MailboxOutputFolderOnDisk) {
    TempDir dir;
    SaveOptions options;
    options.destinationFolder = dir.path().string() + "/";
    // This file does not exist. Only the text of its path is needed to name the folder.
    const std::filesystem::path source = "/home/u/Mail/Inbox.mbox";
    // Each pass creates its folder, so the next pass finds that name taken and moves on from
    // Inbox.mbox to 0Inbox.mbox and 1Inbox.mbox.
    for (const char* expected : {"Inbox.mbox/", "0Inbox.mbox/", "1Inbox.mbox/"}) {
        const auto folder = MailboxOutputFolder(options, source);
        // Stops the test before the result is dereferenced, since a failed result holds an error
        // and no path.
        ASSERT_TRUE(folder.ok()) << folder.error();
        EXPECT_EQ(folder->string(), dir.path().string() + "/" + expected);
        EXPECT_TRUE(std::filesystem::is_directory(*folder));
    }
    options.keepFolderHierarchy = true;
    for (int run = 0; run < 2; ++run) {  // existing folders are used as they are
        const auto folder = MailboxOutputFolder(options, source);
        ASSERT_TRUE(folder.ok()) << folder.error();
        EXPECT_EQ(folder->string(), dir.path().string() + "/home/u/Mail/Inbox.mbox/");
    }
    // Puts a plain file where the mirrored path needs a folder. The error names that part of the
    // path, not the whole folder asked for.
    dir.Write("home/u/Other", "a file where a folder should go");
    const auto blocked = MailboxOutputFolder(options, "/home/u/Other/x.mbox");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error(), "cannot create the folder " + (dir / "home/u/Other").string() +
                                   ": a file of that name is in the way");
    // The destination itself is absent. Flat naming creates only the mailbox folder and not its
    // parents, so the system's own error comes back, whereas the hierarchy runs above created
    // home/u/Mail on the way.
    options.destinationFolder = dir / "missing";
    options.keepFolderHierarchy = false;
    const auto missing = MailboxOutputFolder(options, source);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "cannot create the folder " + (dir / "missing/Inbox.mbox").string() +
                                   ": No such file or directory");
}

}  // namespace
}  // namespace tarnwick
