// The store service over the native engine: folders found and made as the writers expect, items
// filled from .eml files and saved, the file complete only after CloseSession, nothing left by
// a store given up; and the retry rule.

#include <gtest/gtest.h>

#include "store/service/RetryOnce.h"
#include "store/service/StoreSession.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace tarnwick::store::service {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(StoreSessionTest, FoldersItemsAndTheFinishedFile) {
    TempDir dir;
    const auto session = CreateStoreSession(dir.path());
    // A new session reports readiness text before any store is open, while RootFolder gives an
    // empty result until then; the dereference of RootFolder below is valid only after
    // OpenPstStore.
    EXPECT_FALSE(session->ReadinessText().empty());
    EXPECT_FALSE(session->IsSessionOpen());
    EXPECT_FALSE(session->RootFolder());
    const fs::path pst = dir / "out.pst";
    session->OpenPstStore(pst, kUnicodePstFormat, kPersonalFoldersName);
    EXPECT_TRUE(session->IsSessionOpen());
    EXPECT_FALSE(fs::exists(pst)) << "the file keeps its temporary name until it is complete";

    const Folder top = *session->RootFolder();
    // Each escaped pair in the literal is one backslash, so the path text reads \\Personal
    // Folders, and deeper folders are joined to it with single backslashes.
    EXPECT_EQ(session->FolderPathText(top), "\\\\Personal Folders");
    const Folder mail = session->AddFolder(session->SubFolders(top), "Mail");
    const Folder inbox = session->AddFolder(session->SubFolders(mail), "Inbox.mbox");
    EXPECT_EQ(session->FolderPathText(inbox), "\\\\Personal Folders\\Mail\\Inbox.mbox");
    EXPECT_EQ(session->FolderByPath("\\\\Personal Folders\\Mail\\Inbox.mbox"), inbox);
    // FolderByPath needs the complete path: the same last name without the Mail level finds
    // nothing.
    EXPECT_FALSE(session->FolderByPath("\\\\Personal Folders\\Inbox.mbox"));
    // Names compare as Outlook compares them: a second "INBOX.MBOX" is the same folder.
    EXPECT_EQ(session->ChildFolder(session->SubFolders(mail), "INBOX.MBOX"), inbox);
    // ChildFolder searches one level only, so a grandchild of the top folder is not found here.
    EXPECT_FALSE(session->ChildFolder(session->SubFolders(top), "Inbox.mbox"));
    // Adding a name that differs only in case throws instead of handing back the existing folder;
    // callers look with ChildFolder first.
    EXPECT_THROW(session->AddFolder(session->SubFolders(mail), "inbox.mbox"), StoreError);

    const fs::path eml = dir.Write("one.eml",
                                   "From: Ann <ann@example.com>\r\nSubject: from a file\r\nDate: "
                                   "Tue, 14 Nov 2023 22:13:20 +0000\r\n\r\nbody\r\n");
    Item item = session->NewItem(session->FolderItems(inbox));
    EXPECT_THROW(session->SaveItem(item), StoreError) << "an item never filled";
    session->ImportFile(item, eml);
    session->SetItemFlag(item, ItemFlag::Sent, true);
    session->SetItemFlag(item, ItemFlag::Unmodified, true);
    // The mask keeps two bits and ignores the rest: 0x02 must be set and mfUnsent clear, so
    // marking the item Sent has to remove the unsent bit.
    EXPECT_EQ(item.message.props.Integer(mapi::PidTagMessageFlags) & (mapi::mfUnsent | 0x02), 0x02);
    session->SaveItem(item);
    // A failed import after the save must not disturb the store, which the single message counted
    // below confirms.
    EXPECT_THROW(session->ImportFile(item, dir / "missing.eml"), StoreError);
    session->CloseSession();
    EXPECT_FALSE(session->IsSessionOpen());

    const nlohmann::json tree = testing::ReadWithLibpff(pst);
    // The libpff tree carries the level "Top of Personal Folders", where the session's own path
    // text says "Personal Folders".
    const nlohmann::json* folder =
        testing::FindFolder(tree, {"Top of Personal Folders", "Mail", "Inbox.mbox"});
    // Asserted because the pointer is dereferenced on the next line.
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ((*folder)["messages"].size(), 1U);
    EXPECT_EQ((*folder)["messages"][0]["subject"], "from a file");
    // readpst's list covers the whole store, so equality with one subject also rules out a stray
    // item in another folder.
    EXPECT_EQ(testing::ReadWithReadpst(pst), std::vector<std::string>{"from a file"});
}

TEST(StoreSessionTest, AStoreGivenUpLeavesNothing) {
    TempDir dir;
    const auto session = CreateStoreSession(dir.path());
    const fs::path earlier = dir.Write("out.pst", "an earlier file");
    // The target name is already taken by an older file, whose bytes must survive the abandoned
    // store.
    session->OpenPstStore(dir / "out.pst", kUnicodePstFormat, kPersonalFoldersName);
    session->AbandonStore();
    EXPECT_FALSE(session->IsSessionOpen());
    EXPECT_EQ(testing::ReadFileBytes(earlier), "an earlier file");
    session->OpenPstStore(dir / "other.pst", kUnicodePstFormat, kPersonalFoldersName);
    // Opened without closing other.pst, which must still appear in the folder as a finished file.
    session->OpenPstStore(dir / "third.pst", kUnicodePstFormat, kPersonalFoldersName);
    session->CloseSession();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    // The folder is also the session's work folder, so the exact list would show any leftover
    // temporary file.
    EXPECT_EQ(names, (std::vector<std::string>{"other.pst", "out.pst", "third.pst"}))
        << "a store still open when the next is opened is completed, not lost";
    EXPECT_THROW(session->OpenPstStore(dir / "ansi.pst", 2, kPersonalFoldersName), StoreError);
    EXPECT_THROW(session->OpenPstStore(dir / "no" / "such.pst", kUnicodePstFormat, "x"),
                 StoreError);
    EXPECT_THROW(CreateStoreSession(dir / "no-such-work-folder"), StoreError);
}

TEST(StoreSessionTest, RetryOnceTriesAgainOnlyWhereItCanHelp) {
    struct Case {
        const char* name;
        // Indexed by attempt number, so a row needs an entry for each attempt made. The 0 after
        // the 2 in "store lost" is there to expose a wrong retry: it would succeed, and the
        // expected throw would be missing.
        std::vector<int> failures;  // per attempt: 0 succeeds, 1 StoreError, 2 StoreFileError
        int expectedAttempts;
        bool expectThrow;
    };
    const std::vector<Case> cases = {
        {"first attempt works", {0}, 1, false},
        {"passing fault", {1, 0}, 2, false},
        {"lasting fault", {1, 1}, 2, true},
        {"store lost", {2, 0}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int attempts = 0;
        auto operation = [&] {
            // The attempt is counted before anything is thrown, so failed attempts are in the
            // total. For {1, 0} the first call throws, the second returns 7, and attempts ends at
            // 2.
            const int failure = c.failures[static_cast<std::size_t>(attempts++)];
            if (failure == 1)
                throw StoreError("cannot open: Interrupted system call");
            if (failure == 2)
                throw StoreFileError("cannot write: No space left on device");
            return 7;
        };
        if (c.expectThrow) {
            // This accepts StoreFileError too, provided it derives from StoreError; the attempt
            // count below is what tells a lasting fault from a lost store.
            EXPECT_THROW(RetryOnce(operation), StoreError);
        } else {
            EXPECT_EQ(RetryOnce(operation), 7);
        }
        EXPECT_EQ(attempts, c.expectedAttempts);
    }
}

}  // namespace
}  // namespace tarnwick::store::service
