#pragma once
// A fresh folder under the system temporary folder, removed with everything in it at the end
// of the test; helpers to write and read whole files.

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::testing {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes `bytes` to `name` inside the folder (creating parent folders) and returns its path.
    std::filesystem::path Write(std::string_view name, std::string_view bytes) const;

  private:
    std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// The shared corpus of real mail beside the checkout, or empty when it is absent.
std::filesystem::path CorpusFolder();

}  // namespace tarnwick::testing
