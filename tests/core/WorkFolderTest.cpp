/*
 * Checks the private working folder and how it is emptied, on real folders with real permissions
 * and links. TempWorkFolder returns either the folder or a text saying why it was refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/WorkFolder.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::TempDir;

TEST(TempWorkFolder, IsAPrivateFolderUnderTheChosenPath) {
    TempDir dir;
    const auto folder = TempWorkFolder(dir.path());
    ASSERT_TRUE(folder) << folder.error();
    // The trailing empty part makes the path end in a separator.
    EXPECT_EQ(*folder, dir.path() / "VeltraneTarnboxCon" / "");
    struct stat info {};
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(TempWorkFolder(dir.path())) << "an existing private folder is fine";
}

TEST(TempWorkFolder, RefusesAFolderOthersCanReach) {
    TempDir dir;
    // The mode is set in a separate step because the process's umask could take bits away from a
    // newly created folder.
    std::filesystem::create_directory(dir / "VeltraneTarnboxCon");
    ::chmod((dir / "VeltraneTarnboxCon").c_str(), 0777);
    const auto folder = TempWorkFolder(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().find("can be reached by other users"), std::string::npos);
}

TEST(ClearFolder, EmptiesNestedFoldersButNeverFollowsLinks) {
    TempDir dir;
    const auto work = dir / "work";
    dir.Write("work/a.eml", "a");
    dir.Write("work/sub/deeper/b.eml", "b");
    dir.Write("outside/keep.txt", "keep");
    std::filesystem::create_directory_symlink(dir / "outside", work / "link-to-outside");
    std::filesystem::create_symlink(dir / "outside/keep.txt", work / "sub/link-to-file");

    // The links are removed as entries and their targets stay. The folder itself stays too, only
    // empty.
    ClearFolder(work / "");
    EXPECT_TRUE(std::filesystem::is_directory(work));
    EXPECT_TRUE(std::filesystem::is_empty(work));
    EXPECT_EQ(testing::ReadFileBytes(dir / "outside/keep.txt"), "keep");

    ClearFolder(dir / "does-not-exist");  // nothing to do, nothing thrown
}

}  // namespace
}  // namespace tarnwick
