#pragma once
// The activity log file: every logged line of a run, appended as it happens.
//
// Format (UTF-16LE throughout):
//   FF FE                       byte order mark, when the file is created (or found empty)
//   "*" x 149, CR LF            separator, written at every opening (302 bytes)
//   <line> CR LF                one per logged line; no time stamp, level or prefix
// Name: VeltraneTarnboxConv_log_<d>-<m>-<yyyy>-<H>-<M>-<S>.txt (no leading zeros) on the
// user's desktop. A second run within the same second appends to the same file.
// Every line goes straight to the operating system (no buffer of our own), so the file is
// complete up to the last line even if the process ends abruptly. The file is held under an
// exclusive lock so that two converters never interleave their lines in one file.

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick {

inline constexpr int kLogSeparatorLength = 149;

class ActivityLogFile {
  public:
    ActivityLogFile() = default;
    ~ActivityLogFile();
    ActivityLogFile(const ActivityLogFile&) = delete;
    ActivityLogFile& operator=(const ActivityLogFile&) = delete;

    // Opens `path` for appending (creating it with a byte order mark when missing) and writes
    // the separator line. On failure the file stays closed and Error() says why.
    bool Open(const std::filesystem::path& path);
    bool IsOpen() const { return descriptor_ >= 0; }
    const std::string& Error() const { return error_; }

    // Appends `text` (UTF-8) and CR LF, as UTF-16LE. Does nothing when the file is not open.
    // A line the system refuses (a full disk, say) is counted and Error() says why.
    void WriteLine(std::string_view text);
    std::size_t LostLines() const { return lostLines_; }

  private:
    void Close();
    bool WriteAll(const std::string& bytes);

    int descriptor_ = -1;
    std::string error_;
    std::size_t lostLines_ = 0;
};

// "VeltraneTarnboxConv_log_5-3-2024-14-7-9.txt" for 5 March 2024, 14:07:09 local time.
std::string ActivityLogFileName(std::time_t when);

// The user's desktop: $XDG_DESKTOP_DIR, else XDG_DESKTOP_DIR from ~/.config/user-dirs.dirs,
// else ~/Desktop when it exists, else the home folder.
std::filesystem::path DesktopFolder();

// Opens the log of this run in `folder` (the desktop for the converter) and returns its path,
// the LogFilePath that the program reports to the user; the path is returned even when the
// open failed (log.Error() then says why).
std::filesystem::path OpenActivityLog(ActivityLogFile& log, const std::filesystem::path& folder,
                                      std::time_t when);

}  // namespace tarnwick
