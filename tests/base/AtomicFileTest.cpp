/*
 * Takes an AtomicFile from Create through its writes to Commit in a temporary folder, once to
 * success and once with an injected disk-full error. Both runs first put an earlier file at the
 * target, then compare its bytes and count the folder's entries, so a target changed too soon or a
 * leftover temporary file shows. The write fault is set outside the AtomicFile object, so the
 * failing test clears it again before its checks.
 */
#include "base/AtomicFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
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
