#include "base/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

std::size_t EntriesIn(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Runs the test body with files that start unnamed where the folder allows it (linked in by
// descriptor, then through /proc), and with temporary names only, as on a file system that
// cannot make unnamed files.
class UnnamedOrNamed : public ::testing::TestWithParam<UnnamedFilesForTesting> {
  protected:
    void SetUp() override { SetUnnamedFilesForTesting(GetParam()); }
    void TearDown() override {
        SetUnnamedFilesForTesting(UnnamedFilesForTesting::AsTheFolderAllows);
    }
    bool Unnamed() const { return GetParam() != UnnamedFilesForTesting::Never; }
};

INSTANTIATE_TEST_SUITE_P(Ways, UnnamedOrNamed,
                         ::testing::Values(UnnamedFilesForTesting::AsTheFolderAllows,
                                           UnnamedFilesForTesting::LinkedThroughProc,
                                           UnnamedFilesForTesting::Never),
                         [](const ::testing::TestParamInfo<UnnamedFilesForTesting>& param) {
                             switch (param.param) {
                                 case UnnamedFilesForTesting::AsTheFolderAllows:
                                     return "Unnamed";
                                 case UnnamedFilesForTesting::LinkedThroughProc:
                                     return "UnnamedThroughProc";
                                 case UnnamedFilesForTesting::Never:
                                     break;
                             }
                             return "TemporaryName";
                         });

// A file written by name into an open folder: whatever held the name before, the name shows
// the old content until Commit and the whole new content after it, the mode the umask allows
// and the time asked for, and nothing else is left in the folder.
TEST_P(UnnamedOrNamed, AFileInAnOpenFolderReplacesWhateverHeldItsName) {
    const ::mode_t mask = ::umask(0);
    ::umask(mask);
    const struct {
        const char* what;
        std::string before;  // the target's content beforehand; empty: no file of that name
        bool link = false;   // the name is a symbolic link to a file outside
    } cases[] = {
        {"a free name", ""},
        {"a taken name", "the earlier file"},
        {"a symbolic link", "", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir / "out");
        const auto outside = dir.Write("outside", "not to be written through");
        if (c.link) {
            std::filesystem::create_symlink(outside, dir / "out" / "1.eml");
        } else if (!c.before.empty()) {
            WriteFileBytes(dir / "out" / "1.eml", c.before);
        }
        const std::set<std::string> namesBefore = NamesIn(dir / "out");
        Result<FolderHandle> folder = FolderHandle::Open(dir / "out");
        ASSERT_TRUE(folder) << folder.error();
        AtomicFile file;
        ASSERT_TRUE(file.Create(*folder, "1.eml")) << c.what << ": " << file.Error();
        ASSERT_TRUE(file.Write("Subject: new\r\n\r\nbody\r\n"));
        file.SetModificationTime(1'500'000'000);
        if (Unnamed()) {
            EXPECT_TRUE(file.TemporaryPath().empty()) << c.what << ": a name was made early";
            EXPECT_EQ(NamesIn(dir / "out"), namesBefore) << c.what;
        } else {
            EXPECT_FALSE(file.TemporaryPath().empty()) << c.what;
        }
        if (!c.before.empty()) {
            EXPECT_EQ(ReadFileBytes(dir / "out" / "1.eml"), c.before) << c.what;
        }
        ASSERT_TRUE(file.Commit()) << c.what << ": " << file.Error();
        EXPECT_EQ(NamesIn(dir / "out"), std::set<std::string>{"1.eml"}) << c.what;
        const auto target = dir / "out" / "1.eml";
        EXPECT_EQ(ReadFileBytes(target), "Subject: new\r\n\r\nbody\r\n") << c.what;
        struct stat info {};
        ASSERT_EQ(::lstat(target.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.what;
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask) << c.what;
        EXPECT_EQ(info.st_mtime, 1'500'000'000) << c.what;
        EXPECT_EQ(ReadFileBytes(outside), "not to be written through") << c.what;
    }
}

// Stop, a full disk or a killed process before Commit: the name keeps what it had, and no
// half-written file is left under any name (a killed run's temporary name is one a later run
// removes, see RemoveStaleTemporaryFiles; an unnamed file leaves nothing at all).
TEST_P(UnnamedOrNamed, AFileNotCommittedLeavesTheFolderAsItWas) {
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    WriteFileBytes(dir / "out" / "2.eml", "kept");
    Result<FolderHandle> folder = FolderHandle::Open(dir / "out");
    ASSERT_TRUE(folder) << folder.error();
    const std::set<std::string> before = NamesIn(dir / "out");
    {
        AtomicFile abandoned;
        ASSERT_TRUE(abandoned.Create(*folder, "1.eml"));
        ASSERT_TRUE(abandoned.Write("half"));
        AtomicFile replacing;
        ASSERT_TRUE(replacing.Create(*folder, "2.eml"));
        ASSERT_TRUE(replacing.Write("half"));
        replacing.Abandon();
        EXPECT_FALSE(replacing.Commit());
    }
    EXPECT_EQ(NamesIn(dir / "out"), before) << "after Stop";

    SetWriteFaultForTesting([](const std::filesystem::path& target, std::uint64_t) {
        return target.filename() == "2.eml" ? ENOSPC : 0;
    });
    AtomicFile full;
    EXPECT_TRUE(full.Create(*folder, "2.eml"));
    EXPECT_FALSE(full.Write("more than fits"));
    SetWriteFaultForTesting({});
    EXPECT_FALSE(full.Commit());
    EXPECT_NE(full.Error().find("No space left"), std::string::npos) << full.Error();
    EXPECT_EQ(NamesIn(dir / "out"), before) << "after a full disk";
    EXPECT_EQ(ReadFileBytes(dir / "out" / "2.eml"), "kept");

    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFile killed;
        const bool made = killed.Create(*folder, "2.eml") && killed.Write("half");
        ::_exit(made ? 0 : 1);  // no destructor runs, as when the process is killed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (Unnamed()) {
        EXPECT_EQ(NamesIn(dir / "out"), before) << "after a killed run";
    } else {
        EXPECT_EQ(EntriesIn(dir / "out"), before.size() + 1) << "the killed run's temporary file";
        RemoveStaleTemporaryFiles(*folder);
        EXPECT_EQ(NamesIn(dir / "out"), before) << "after the clean-up of a killed run";
    }
    EXPECT_EQ(ReadFileBytes(dir / "out" / "2.eml"), "kept");
}

// A format that writes a placeholder header, the body, then comes back for the header.
TEST(AtomicFile, WritesAtOffsetsAndResizesBeforeTheFileAppears) {
    TempDir dir;
    const auto target = dir / "out.bin";
    WriteFileBytes(target, "the earlier file");
    AtomicFile file;
    ASSERT_TRUE(file.Create(target)) << file.Error();
    EXPECT_EQ(file.TemporaryPath().parent_path(), dir.path());
    ASSERT_TRUE(file.Write("----body"));
    ASSERT_TRUE(file.WriteAt(0, "HEAD"));
    ASSERT_TRUE(file.WriteAt(10, "tail"));  // past the end: the gap reads as zeros
    ASSERT_TRUE(file.Resize(16));
    EXPECT_EQ(ReadFileBytes(target), "the earlier file") << "visible before Commit";
    ASSERT_TRUE(file.Commit()) << file.Error();
    // "HEAD" replaces the four dashes, bytes 8 and 9 are the gap before "tail" at 10, and Resize
    // adds bytes 14 and 15. The length is given because the literal holds zeros.
    EXPECT_EQ(ReadFileBytes(target), std::string("HEADbody\0\0tail\0\0", 16));
    EXPECT_EQ(EntriesIn(dir.path()), 1U) << "the temporary file was left behind";
}

TEST(AtomicFile, AFailedWriteAtLeavesTheTargetAsItWas) {
    TempDir dir;
    const auto target = dir / "out.bin";
    WriteFileBytes(target, "kept");
    // The first four bytes pass; once they are written, the next write gets ENOSPC.
    SetWriteFaultForTesting([](const std::filesystem::path&, std::uint64_t written) {
        return written >= 4 ? ENOSPC : 0;
    });
    AtomicFile file;
    ASSERT_TRUE(file.Create(target));
    EXPECT_TRUE(file.WriteAt(0, "four"));
    EXPECT_FALSE(file.WriteAt(4, "more"));
    SetWriteFaultForTesting({});
    EXPECT_NE(file.Error().find("cannot write " + target.string()), std::string::npos)
        << file.Error();
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(ReadFileBytes(target), "kept");
    // The AtomicFile is still in scope here, so the temporary file must be gone before its
    // destructor runs.
    EXPECT_EQ(EntriesIn(dir.path()), 1U);
}

}  // namespace
}  // namespace tarnwick
