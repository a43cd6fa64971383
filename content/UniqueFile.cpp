/*
 * Claims a name by creating the empty file itself, then closes it and hands back the path; the
 * file is the caller's from then on, and nothing here removes it.
 */
#include "content/UniqueFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace tarnwick {

Result<std::filesystem::path> CreateUniqueFile(const std::filesystem::path& folder,
                                               std::string_view extension) {
    // Starts at a random point so that processes sharing a folder rarely try the same names.
    static std::atomic<unsigned> counter{static_cast<unsigned>(std::random_device{}())};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // Masked to four hex digits: 0x1FFFF gives TmpFFFF and the next value gives Tmp0.
        std::snprintf(name, sizeof name, "Tmp%X", counter.fetch_add(1) & 0xFFFFu);
        std::filesystem::path path = folder / (std::string(name) + std::string(extension));
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            return Error{"cannot create a file in " + folder.string() + ": " +
                         std::strerror(errno)};
        }
    }
    return Error{"no free temporary file name in " + folder.string()};
}

}  // namespace tarnwick
