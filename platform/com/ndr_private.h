// The proxy/stub class object that NdrDllGetClassObject hands out, as the runtime sees it.
#pragma once

#include <platform/rpcproxy.h>

namespace platform::com {

// The proxy table of a module's proxy/stub class object; null for any other object.
const ProxyFileInfo* const* ProxyFileListOf(IUnknown* classObject);

}  // namespace platform::com
