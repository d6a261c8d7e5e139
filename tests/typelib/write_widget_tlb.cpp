// Writes the test library's binary form for the test module's TYPELIB resources: widget.tlb
// (version 1.3) and widget2.tlb (the same library as version 2.0).
#include <cstdio>

#include "widget_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  platform::tlb::TypeLib lib = widget::MakeLibrary();
  widget::WriteLibrary(argv[1], lib, "widget.tlb");
  lib.majorVersion = 2;
  lib.minorVersion = 0;
  widget::WriteLibrary(argv[1], lib, "widget2.tlb");
  return 0;
}
