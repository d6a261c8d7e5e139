/*
 * Works in two passes, first writing and closing every temporary and then renaming them; a failure
 * in the first deletes the temporaries, and one in the second also deletes the targets already
 * replaced.
 */
#include "output_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace idlc {

namespace {
std::string TempPath(const std::string& path) { return path + ".idlc-" + std::to_string(getpid()); }
}  // namespace

bool CommitOutputs(const std::vector<Output>& outputs, std::string& error) {
  std::vector<std::string> temps;
  auto fail = [&](const std::string& msg) {
    for (const std::string& t : temps) std::remove(t.c_str());
    error = msg;
    return false;
  };
  for (const Output& o : outputs) {
    std::string tmp = TempPath(o.path);
    temps.push_back(tmp);
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(o.content.data(), std::streamsize(o.content.size()));
    // Closing flushes what is still buffered, so a full disk shows up in the stream state tested
    // next.
    f.close();
    if (!f) return fail("cannot write " + o.path + ": " + std::strerror(errno));
  }
  for (size_t k = 0; k < outputs.size(); ++k) {
    if (std::rename(temps[k].c_str(), outputs[k].path.c_str()) != 0) {
      std::string msg = "cannot write " + outputs[k].path + ": " + std::strerror(errno);
      // The first k temporaries already carry their final names: with k = 2 of 5, outputs 0 and 1
      // are removed as targets and 2 to 4 as temporaries.
      temps.erase(temps.begin(), temps.begin() + long(k));
      std::vector<std::string> done;
      for (size_t j = 0; j < k; ++j) done.push_back(outputs[j].path);
      RemoveOutputs(done);
      return fail(msg);
    }
  }
  return true;
}

void RemoveOutputs(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) std::remove(p.c_str());
}

}  // namespace idlc
