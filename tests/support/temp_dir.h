// A temporary directory removed with everything in it when the object goes.
#pragma once

#include <string>

namespace testing_support {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tarvik-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Removes a file or directory tree; missing paths are fine.
void RemoveTree(const std::string& path);

}  // namespace testing_support
