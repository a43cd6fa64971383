/*
 * Keeps a run's log as UTF-16LE text on a raw descriptor and works out the log's name and folder.
 * OpenActivityLog joins the folder to a time-based name and hands the path to Open, which locks
 * the file and writes its opening bytes; later WriteLine calls convert and append. Both write
 * through WriteAll, which leaves the reason for a failure in error_. A descriptor_ of -1 means
 * closed, and WriteLine then drops its text without counting it.
 */
#include "log/ActivityLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/Unicode.h"

namespace tarnwick {
namespace {

// The length is given because the text holds NUL bytes; without it the string would end after the
// CR byte.
const std::string kNewLine("\r\0\n\0", 4);
const std::string kByteOrderMark("\xFF\xFE", 2);

std::string SeparatorLine() {
    std::string bytes;
    AppendUtf16Le(bytes, std::string(kLogSeparatorLength, '*'));
    return bytes + kNewLine;
}

std::filesystem::path HomeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::filesystem::path(home)
                                            : std::filesystem::path("/");
}

// XDG_DESKTOP_DIR="$HOME/Desktop" as the desktop's own settings file writes it.
std::filesystem::path DesktopFromUserDirs(const std::filesystem::path& home) {
    std::ifstream settings(home / ".config/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(settings, line)) {
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.rfind("$HOME", 0) == 0) {
            // Joined as strings, since the path operator / would let the absolute rest replace the
            // home folder: with home /home/ann, "$HOME/Desktop" gives "/home/ann" + "/Desktop".
            return home.string() + value.substr(5);
        }
        return value;
    }
    return {};
}

}  // namespace

ActivityLogFile::~ActivityLogFile() {
    Close();
}

void ActivityLogFile::Close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

// Loops because write may take only part of the bytes: done moves past what was taken, and a call
// interrupted by a signal is repeated from the same place.
bool ActivityLogFile::WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool ActivityLogFile::Open(const std::filesystem::path& path) {
    Close();
    bool created = true;
    // O_EXCL makes the create fail when the file exists, which is how created tells a new file
    // from one being continued.
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor_ < 0 && errno == EEXIST) {
        created = false;
        descriptor_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (descriptor_ < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    // Locked before the size is looked at or anything is written; LOCK_NB fails at once instead of
    // waiting. Closing the descriptor gives the lock up.
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        error_ = "the file is in use by another program";
        Close();
        return false;
    }
    // An empty file (made by `touch`, or left by a create that failed) gets the byte order
    // mark too, so that it reads as UTF-16 like every other log.
    const bool empty = ::lseek(descriptor_, 0, SEEK_END) == 0;
    // The seek above also left the write position at the end, so an existing log is continued, not
    // overwritten.
    if (((created || empty) && !WriteAll(kByteOrderMark)) || !WriteAll(SeparatorLine())) {
        Close();
        return false;
    }
    return true;
}

void ActivityLogFile::WriteLine(std::string_view text) {
    if (descriptor_ < 0) {
        return;
    }
    std::string bytes;
    AppendUtf16Le(bytes, text);
    if (!WriteAll(bytes + kNewLine)) {
        ++lostLines_;
    }
}

std::string ActivityLogFileName(std::time_t when) {
    // These values stand when the time cannot be converted; the name then ends in
    // log_0-0-0--1--1--1.txt.
    std::tm local{};
    int day = 0, month = 0, year = 0, hour = -1, minute = -1, second = -1;
    if (::localtime_r(&when, &local) != nullptr) {
        day = local.tm_mday;
        month = local.tm_mon + 1;
        year = local.tm_year + 1900;
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    }
    char name[96];
    std::snprintf(name, sizeof name, "VeltraneTarnboxConv_log_%d-%d-%d-%d-%d-%d.txt", day, month,
                  year, hour, minute, second);
    return name;
}

std::filesystem::path DesktopFolder() {
    if (const char* desktop = std::getenv("XDG_DESKTOP_DIR"); desktop != nullptr && *desktop) {
        return desktop;
    }
    const std::filesystem::path home = HomeFolder();
    // With an error code passed in, is_directory returns false on failure instead of throwing, so
    // the next choice is tried.
    std::error_code ignored;
    if (std::filesystem::path fromSettings = DesktopFromUserDirs(home);
        !fromSettings.empty() && std::filesystem::is_directory(fromSettings, ignored)) {
        return fromSettings;
    }
    if (std::filesystem::is_directory(home / "Desktop", ignored)) {
        return home / "Desktop";
    }
    return home;
}

std::filesystem::path OpenActivityLog(ActivityLogFile& log, const std::filesystem::path& folder,
                                      std::time_t when) {
    const std::filesystem::path path = folder / ActivityLogFileName(when);
    log.Open(path);
    return path;
}

}  // namespace tarnwick
