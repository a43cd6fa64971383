#pragma once
// One converter per machine: an advisory lock on a lock file named after the guard, in a
// folder every user can reach. The operating system drops the lock when the process ends,
// however it ends, so a crashed or killed converter never blocks the next start.

#include <filesystem>
#include <string>

namespace tarnwick::ui {

inline constexpr const char* kGuardName = "{ZOVUVEREREDOVUVURODOZAVE_ZAZ}";
inline constexpr const char* kAnotherInstanceMessage =
    "Another instance of application is already running";

// The machine-wide folder of the lock file: $TARNWICK_LOCK_DIR when set (a test or a
// packager's choice), else /tmp.
std::filesystem::path GuardFolder();

class SingleInstanceGuard {
  public:
    explicit SingleInstanceGuard(std::filesystem::path folder = GuardFolder());
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    enum class Outcome { First, AnotherRuns, Unusable };
    // Takes the lock. Unusable: the lock file could not be opened (Error() says why), so
    // nothing can be told about other instances.
    Outcome Acquire();
    const std::string& Error() const { return error_; }
    const std::filesystem::path& LockPath() const { return path_; }

  private:
    std::filesystem::path path_;
    int descriptor_ = -1;
    std::string error_;
};

}  // namespace tarnwick::ui
