// The interfaces and classes of the ATL test module, shared by the module and its tests.
#pragma once

#include <platform.h>

// {6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9F01}
DEFINE_GUID(IID_ITestCounter, 0x6A1E3F10, 0x0C2B, 0x4D7E, 0x9A, 0x51, 0x3B, 0x2C, 0x1D, 0x0E, 0x9F, 0x01);
DEFINE_GUID(IID_ITestOther, 0x6A1E3F10, 0x0C2B, 0x4D7E, 0x9A, 0x51, 0x3B, 0x2C, 0x1D, 0x0E, 0x9F, 0x02);
DEFINE_GUID(CLSID_AtlTestObject, 0x6A1E3F10, 0x0C2B, 0x4D7E, 0x9A, 0x51, 0x3B, 0x2C, 0x1D, 0x0E, 0x9F, 0x10);
DEFINE_GUID(CLSID_AtlTestSingleton, 0x6A1E3F10, 0x0C2B, 0x4D7E, 0x9A, 0x51, 0x3B, 0x2C, 0x1D, 0x0E, 0x9F, 0x11);

struct ITestCounter : public IUnknown {
  STDMETHOD(Increment)() PURE;
  STDMETHOD(get_Value)(LONG* pVal) PURE;
  // Reports an error through the class's Error helpers: 0 wide text, 1 ANSI text, 2 string id.
  STDMETHOD(Fail)(LONG how) PURE;
};
DECLARE_UUIDOF(ITestCounter, IID_ITestCounter);

struct ITestOther : public IUnknown {
  STDMETHOD(Ping)() PURE;
};
DECLARE_UUIDOF(ITestOther, IID_ITestOther);

// What the module saw in its DllMain(DLL_PROCESS_ATTACH); AtlTestAttachInfo() returns it.
struct AtlTestAttachInfo {
  int attachCount;
  HINSTANCE instance;
  bool globalsConstructed;  // a static object of the module was built before DllMain ran
  int moduleNameLength;     // LoadString of string 100 inside DllMain
};
typedef const AtlTestAttachInfo*(STDAPICALLTYPE* AtlTestAttachInfoFn)();

// String ids of the module's string table.
#define IDS_ATLTEST_NAME 100
#define IDS_ATLTEST_ERROR 0x201
