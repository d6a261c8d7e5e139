// A small automation client: what a script does with the system, written in C++.
#include <platform.h>

#include <cstdio>
#include <string>

namespace {

std::string Narrow(const OLECHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s < 128 ? *s : '?');
  return out;
}

}  // namespace

int main() {
  GUID id;
  if (FAILED(CoCreateGuid(&id))) return 1;
  OLECHAR text[39];
  StringFromGUID2(id, text, 39);
  std::printf("platform ready, a fresh GUID: %s\n", Narrow(text).c_str());
  return 0;
}
