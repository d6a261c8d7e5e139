// Error information: AtlReportError and ISupportErrorInfoImpl.
#pragma once

#include <platform.h>

#include "com_bstr.h"
#include "com_ptr.h"
#include "module_base.h"

namespace ATL {

// Sets the thread's error information (description, the interface as GUID, the ProgID of the
// class as source, help file and context) and returns hRes, DISP_E_EXCEPTION when it is 0.
inline HRESULT WINAPI AtlSetErrorInfo(const CLSID& clsid, LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                                      const IID& iid, HRESULT hRes) {
  if (hRes == 0) hRes = DISP_E_EXCEPTION;
  CComPtr<ICreateErrorInfo> pICEI;
  if (SUCCEEDED(CreateErrorInfo(&pICEI))) {
    pICEI->SetGUID(iid);
    LPOLESTR lpsz = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &lpsz)) && lpsz) pICEI->SetSource(lpsz);
    CoTaskMemFree(lpsz);
    pICEI->SetDescription(const_cast<LPOLESTR>(lpszDesc));
    if (dwHelpID != 0 && lpszHelpFile) {
      pICEI->SetHelpContext(dwHelpID);
      pICEI->SetHelpFile(const_cast<LPOLESTR>(lpszHelpFile));
    }
    CComPtr<IErrorInfo> pErrorInfo;
    if (SUCCEEDED(pICEI->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&pErrorInfo))))
      SetErrorInfo(0, pErrorInfo);
  }
  return hRes;
}

inline HRESULT WINAPI AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid = GUID_NULL,
                                     HRESULT hRes = 0) {
  return AtlSetErrorInfo(clsid, lpszDesc, 0, nullptr, iid, hRes);
}

inline HRESULT WINAPI AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                                     const IID& iid = GUID_NULL, HRESULT hRes = 0) {
  return AtlSetErrorInfo(clsid, lpszDesc, dwHelpID, lpszHelpFile, iid, hRes);
}

// ANSI texts are in the calling thread's code page.
inline HRESULT WINAPI AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, const IID& iid = GUID_NULL,
                                     HRESULT hRes = 0) {
  CComBSTR desc(lpszDesc);
  return AtlSetErrorInfo(clsid, desc, 0, nullptr, iid, hRes);
}

inline HRESULT WINAPI AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, DWORD dwHelpID, LPCSTR lpszHelpFile,
                                     const IID& iid = GUID_NULL, HRESULT hRes = 0) {
  CComBSTR desc(lpszDesc), file(lpszHelpFile);
  return AtlSetErrorInfo(clsid, desc, dwHelpID, file, iid, hRes);
}

// The description is string nID of hInst's string table; with hRes 0 an id in 0x200..0xFFFF
// gives the HRESULT FACILITY_ITF with that code.
inline HRESULT WINAPI AtlReportError(const CLSID& clsid, UINT nID, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                                     const IID& iid = GUID_NULL, HRESULT hRes = 0,
                                     HINSTANCE hInst = _AtlGetModuleInstance()) {
  if (hRes == 0 && nID >= 0x200 && nID <= 0xFFFF) hRes = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, nID);
  CComBSTR desc;
  desc.LoadString(hInst, nID);
  return AtlSetErrorInfo(clsid, desc, dwHelpID, lpszHelpFile, iid, hRes);
}

inline HRESULT WINAPI AtlReportError(const CLSID& clsid, UINT nID, const IID& iid = GUID_NULL, HRESULT hRes = 0,
                                     HINSTANCE hInst = _AtlGetModuleInstance()) {
  return AtlReportError(clsid, nID, 0, nullptr, iid, hRes, hInst);
}

// Error information is available for exactly the one interface *piid.
template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }
};

}  // namespace ATL
