// Runs the idlc executable as a child process, as the build does.
#pragma once

#include <string>
#include <vector>

namespace idlc_test {

struct RunResult {
  int exitCode = -1;
  std::string err;  // everything written to stderr
};

RunResult RunIdlc(const std::vector<std::string>& args);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Names of the entries of a directory, sorted.
std::vector<std::string> ListDir(const std::string& dir);

}  // namespace idlc_test
