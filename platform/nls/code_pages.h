// The code pages this platform converts, and how CP_ACP and its kin resolve.
#pragma once

#include <platform/nls.h>

namespace platform::nls {

struct CodePage {
  UINT id;
  const char* icuName;   // nullptr for CP_UTF8, which has its own loops
  UINT maxCharSize;
  char16_t invalidChar;  // what an undecodable byte sequence becomes with flags 0
};

// CP_ACP, CP_OEMCP, CP_MACCP and CP_THREAD_ACP become the page they stand for; others stay.
UINT ResolveCodePage(UINT codePage);

// The entry of a resolved page, or nullptr when the page is not supported.
const CodePage* FindCodePage(UINT resolved);

}  // namespace platform::nls
