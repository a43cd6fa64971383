/*
 * Checks how the paths of loaded Thunderbird-style mailboxes turn into chains of folder names to
 * save into. A folder "X.sbd" holds the sub-folders of mailbox "X", so a chain is read from the
 * path alone. The root is worked out first, from all the mailboxes loaded together, and each
 * mailbox is then named relative to that root. The last tests take the two steps apart: the root
 * of a single mailbox, and a chain asked for with a root that does not fit.
 */
#include "output/MailFolderTree.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using Chain = std::vector<std::string>;

const fs::path kLocal = "/home/u/.thunderbird/p.default/Mail/Local Folders";

// Each row: the mailboxes loaded, and the folders each of them is saved into, in order.
struct TreeCase {
    const char* name;
    std::vector<fs::path> loaded;
    // chains[k] is the result for loaded[k], with the outermost folder first.
    std::vector<Chain> chains;
};

TEST(MailFolderTree, ChainsBelowTheRootOfTheLoadedMailboxes) {
    const std::vector<TreeCase> cases = {
        {"one account, three deep",
         {kLocal / "Inbox", kLocal / "Inbox.sbd/Work", kLocal / "Inbox.sbd/Work.sbd/2019",
          kLocal / "Trash"},
         {{"Inbox"}, {"Inbox", "Work"}, {"Inbox", "Work", "2019"}, {"Trash"}}},
        {"only a sub-folder chosen: the tree still starts at the account",
         {kLocal / "Inbox.sbd/Work.sbd/2019"},
         {{"Inbox", "Work", "2019"}}},
        {"two accounts keep the folders that tell them apart",
         {kLocal / "Inbox", "/home/u/.thunderbird/p.default/ImapMail/imap.example.com/INBOX.sbd/a"},
         {{"Mail", "Local Folders", "Inbox"}, {"ImapMail", "imap.example.com", "INBOX", "a"}}},
        {"mailboxes outside any tree are top folders named after their files",
         {"/data/Inbox.mbox", "/data/Sent.mbox"},
         {{"Inbox.mbox"}, {"Sent.mbox"}}},
        {"a file with an extension inside a tree keeps its name",
         {kLocal / "Inbox.sbd/old.mbox"},
         {{"Inbox", "old.mbox"}}},
        {"only the folder part of a name loses .sbd",
         {kLocal / "Notes.sbd", kLocal / "Notes.sbd.sbd/x"},
         {{"Notes.sbd"}, {"Notes.sbd", "x"}}},
        {"names that would climb out are left out of the chain",
         {"/m/Local/...sbd/x", "/m/Local/..sbd/y"},
         {{"x"}, {"y"}}},
        {"a folder named just .sbd is an ordinary folder", {"/m/.sbd/Inbox"}, {{"Inbox"}}},
        {"dot-dot in a given path is resolved before the tree is read",
         {"/m/Local/Inbox.sbd/x/../Work"},
         {{"Inbox", "Work"}}},
        {"a mailbox at the root of the file system", {"/Inbox"}, {{"Inbox"}}},
    };
    for (const TreeCase& c : cases) {
        // One root serves the whole row. With two accounts it moves up to "p.default", so the
        // chains start with "Mail" and "ImapMail"; either mailbox alone would start at its own
        // account.
        const fs::path root = MailFolderTreeRoot(c.loaded);
        // Guards the indexing of `chains` below.
        ASSERT_EQ(c.loaded.size(), c.chains.size()) << c.name;
        for (std::size_t k = 0; k < c.loaded.size(); ++k) {
            EXPECT_EQ(MailFolderChain(root, c.loaded[k]), c.chains[k])
                << c.name << ": " << c.loaded[k] << " below " << root;
        }
    }
}

TEST(MailFolderTree, OwnRootIsTheFolderAboveTheSbdChain) {
    EXPECT_EQ(OwnTreeRoot(kLocal / "Inbox"), kLocal);
    EXPECT_EQ(OwnTreeRoot(kLocal / "Inbox.sbd/Work.sbd/2019"), kLocal);
    // The climb stops at the first parent without .sbd: "plain" ends it, although "X.sbd" stands
    // above.
    EXPECT_EQ(OwnTreeRoot("/a/X.sbd/plain/Inbox"), fs::path("/a/X.sbd/plain"));
    EXPECT_EQ(MailFolderTreeRoot({kLocal / "Inbox.sbd/Work", kLocal / "Trash"}), kLocal);
}

// A mailbox that is not below the root it is given (another save's) still gets a folder of
// its own name, never a name that climbs out of the destination.
TEST(MailFolderTree, AMailboxNotBelowTheRootIsATopFolder) {
    // The "Inbox" level is lost here: only the file's own name is used.
    EXPECT_EQ(MailFolderChain("/elsewhere", kLocal / "Inbox.sbd/Work"), Chain{"Work"});
    EXPECT_EQ(MailFolderChain("relative", "/abs/Inbox"), Chain{"Inbox"});
    // A path ending in a slash has no file name, so a fixed name stands in.
    EXPECT_EQ(MailFolderChain("/m", "/m/"), Chain{"Mailbox"});
}

}  // namespace
}  // namespace tarnwick
