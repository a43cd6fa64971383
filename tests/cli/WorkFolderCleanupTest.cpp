// The private working folders of killed runs: the next run removes those nobody holds, and
// only those.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::TempDir;

std::string Quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

TEST(WorkFolderCleanup, FoldersOfKilledRunsGoAndOthersStay) {
    TempDir dir;
    const auto temp = dir / "tmp";
    const auto lockIn = [&](const std::string& folder) {
        return dir.Write("tmp/" + folder + "/.tarnwick-lock", "");
    };
    lockIn("tarnwick-stale1");
    dir.Write("tmp/tarnwick-stale1/work/1.eml", "left behind");
    const int held = ::open(lockIn("tarnwick-held01").c_str(), O_RDWR);
    ASSERT_EQ(::flock(held, LOCK_EX), 0) << "a run that still works there";
    dir.Write("tmp/tarnwick-nolock/x", "cannot be told from a folder being made");
    lockIn("tarnwick-toolongname");
    dir.Write("elsewhere/.tarnwick-lock", "");
    dir.Write("elsewhere/keep", "not ours");
    std::filesystem::create_directory_symlink(dir / "elsewhere", temp / "tarnwick-link01");

    const auto mbox = dir.Write("box.mbox", "From a\nx\n");
    const std::string command = "TMPDIR=" + Quote(temp.string()) + " " +
                                Quote(std::getenv("TARNWICK_CLI")) + " --quiet scan " +
                                Quote(mbox.string()) + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(held);

    const struct {
        const char* name;
        bool stays;
    } cases[] = {{"tarnwick-stale1", false},
                 {"tarnwick-held01", true},
                 {"tarnwick-nolock", true},
                 {"tarnwick-toolongname", true},
                 {"tarnwick-link01", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(temp / c.name)), c.stays)
            << c.name;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "elsewhere" / "keep"));
    std::size_t folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp)) {
        folders += entry.path().filename().string().starts_with("tarnwick-") ? 1 : 0;
    }
    EXPECT_EQ(folders, 4u) << "the run removed its own folder too";
}

}  // namespace
}  // namespace tarnwick
