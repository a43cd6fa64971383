// The private working folders of killed runs: the next run that makes its own folder in the
// same place (--temp, or the system's temporary folder) removes those nobody holds, and only
// those.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

namespace tarnwick {
namespace {

using testing::TempDir;

// Sets an environment variable for the life of the object (the started program inherits it).
class EnvironmentValue {
  public:
    // The old value is copied before setenv runs, because the pointer from getenv need not stay
    // valid after it. The name is kept as a bare pointer and must outlive the object, as a string
    // literal does.
    EnvironmentValue(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // An old value that was set but empty is put back as empty, since the optional tells it apart
    // from a variable that was not set.
    ~EnvironmentValue() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, at the end of its own life.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(WorkFolderCleanup, FoldersOfKilledRunsGoAndOthersStay) {
    for (const bool viaTempOption : {true, false}) {
        SCOPED_TRACE(viaTempOption ? "--temp" : "TMPDIR");
        TempDir dir;
        const auto temp = dir / "tmp";
        // Makes a folder under tmp with an empty lock file in it and returns the path of that
        // file. Nobody holds the lock until someone calls flock on it.
        const auto lockIn = [&](const std::string& folder) {
            return dir.Write("tmp/" + folder + "/.tarnwick-lock", "");
        };
        lockIn("tarnwick-stale1");
        dir.Write("tmp/tarnwick-stale1/work/1.eml", "left behind");
        // The lock belongs to this open file and lasts until it is closed, so the descriptor has
        // to stay open during the run. O_CLOEXEC keeps a program started with exec from inheriting
        // it.
        const int held = ::open(lockIn("tarnwick-held01").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0) << "a run that still works there";
        dir.Write("tmp/tarnwick-nolock/x", "cannot be told from a folder being made");
        // Has a free lock like the stale folder, but eleven characters after "tarnwick-" where the
        // others have six. It stays, so a free lock alone is not enough for removal.
        lockIn("tarnwick-toolongname");
        dir.Write("elsewhere/.tarnwick-lock", "");
        dir.Write("elsewhere/keep", "not ours");
        // The link has a fitting name and leads to a folder with a free lock file. Cleaning up
        // through it would delete "elsewhere/keep", which is checked below.
        std::filesystem::create_directory_symlink(dir / "elsewhere", temp / "tarnwick-link01");
        const auto mbox = dir.Write("box.mbox", "From a\nx\n");

        testing::CommandResult run;
        if (viaTempOption) {
            run = testing::RunTarnwick({"--quiet", "--temp", temp.string(), "scan", mbox.string()});
        } else {
            // Must be alive when the program starts, which then inherits the value. The end of
            // this block restores the old one.
            const EnvironmentValue tmpdir("TMPDIR", temp.string());
            run = testing::RunTarnwick({"--quiet", "scan", mbox.string()});
        }
        EXPECT_EQ(run.exitStatus, 0) << run.err;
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
            // symlink_status looks at the link itself. A plain exists would follow it and report
            // on the target instead.
            EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(temp / c.name)),
                      c.stays)
                << c.name;
        }
        EXPECT_TRUE(std::filesystem::exists(dir / "elsewhere" / "keep"));
        std::size_t folders = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temp)) {
            folders += entry.path().filename().string().starts_with("tarnwick-") ? 1 : 0;
        }
        // Five folders or links were planted and one is removed, which leaves 4. A fifth would be
        // the run's own folder.
        EXPECT_EQ(folders, 4u) << "the run removed its own folder too";
    }
}

}  // namespace
}  // namespace tarnwick
