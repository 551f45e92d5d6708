// A fresh directory for one test's files, removed with everything in it.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class TempDirectory {
 public:
  TempDirectory() {
    std::random_device random;
    std::error_code error;
    auto base = std::filesystem::temp_directory_path(error);
    do {
      dir = base / ("animux-qt-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(dir, error));
  }
  ~TempDirectory() {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }
  TempDirectory(const TempDirectory &) = delete;
  TempDirectory &operator=(const TempDirectory &) = delete;

  // `name` inside the directory, as a narrow path.
  std::string Path(const std::string &name) const { return (dir / name).string(); }

 private:
  std::filesystem::path dir;
};
