// The one kind of failure idlc reports: a message tied to a line of the input.
#pragma once

#include <stdexcept>
#include <string>

namespace idlc {

class CompileError : public std::runtime_error {
 public:
  CompileError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

[[noreturn]] inline void Fail(int line, const std::string& message) { throw CompileError(line, message); }

}  // namespace idlc
