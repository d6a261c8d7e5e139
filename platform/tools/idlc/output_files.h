// Writes the outputs all or nothing: each goes to a temporary beside its target, and only when
// every one is written are they renamed into place.
#pragma once

#include <string>
#include <vector>

namespace idlc {

struct Output {
  std::string path;
  std::string content;
};

// Returns false (with a message) when a file cannot be written; nothing is left behind then.
bool CommitOutputs(const std::vector<Output>& outputs, std::string& error);
// Removes stale outputs of an earlier run, so that a failed compile leaves none.
void RemoveOutputs(const std::vector<std::string>& paths);

}  // namespace idlc
