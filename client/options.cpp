// SetOption and GetOption: settings a host gives a client, most of them read at its start-up or
// when it creates an authentication provider.
#include <svn_wc.h>

#include <string>

#include "client/operation_frame.h"
#include "client/process/svn_process.h"
#include "values/conversions.h"

namespace {

constexpr char kUnknownOption[] = "Unknown option";
constexpr char kNoResultVariable[] = "Can not found variable for result return.";

struct OptionRow {
  const char* name;  // without the prefix SvnClientOption
  VARTYPE type;
};

// Indexed by SvnClientOption.
constexpr OptionRow kOptions[] = {
    {"AdmDir", VT_BSTR},     {"AppartReentrantEvents", VT_BOOL}, {"DefUserName", VT_BSTR},
    {"DefPassword", VT_BSTR}, {"ConfigDir", VT_BSTR},           {"AuthInteractiveOnly", VT_BOOL},
    {"AuthNonInteractive", VT_BOOL}};

const OptionRow* FindOption(SvnClientOption option) {
  const auto index = static_cast<long>(option);
  if (index < 0 || index >= static_cast<long>(sizeof kOptions / sizeof kOptions[0])) return nullptr;
  return &kOptions[index];
}

// A pool for the one call, before any client of the process may have started APR.
tarvik::AprPool ShortLivedPool() {
  if (!tarvik::StartApr()) return nullptr;
  return tarvik::MakeRootPool();
}

HRESULT SetAdmDir(BSTR name) {
  // A pool of the call even once the client has its own: the error text of every refused name
  // would otherwise pile up in the client's pool.
  tarvik::AprPool pool = ShortLivedPool();
  if (!pool) return E_OUTOFMEMORY;
  svn_error_t* error = svn_wc_set_adm_dir(tarvik::BstrToUtf8(name).c_str(), pool.get());
  if (error) return tarvik::ReportSvnError(error);
  return S_OK;
}

HRESULT StringResult(const char* utf8, VARIANT* result) {
  CComBSTR text;
  text.Attach(tarvik::Utf8ToBstr(utf8));
  if (!text) return E_OUTOFMEMORY;
  V_VT(result) = VT_BSTR;
  V_BSTR(result) = text.Detach();
  return S_OK;
}

void BoolResult(bool flag, VARIANT* result) {
  V_VT(result) = VT_BOOL;
  V_BOOL(result) = flag ? VARIANT_TRUE : VARIANT_FALSE;
}

}  // namespace

STDMETHODIMP CSVNClient::SetOption(SvnClientOption eOption, VARIANT vVal) {
  tarvik::LockedCall lock(m_objectLock);
  if (!lock) return lock.Refusal();
  m_bCancelRequested = false;
  try {
    const OptionRow* option = FindOption(eOption);
    if (!option) return tarvik::ReportMessage(kUnknownOption, E_INVALIDARG);
    if (V_VT(&vVal) != option->type) {
      std::string message = std::string("Option \"") + option->name + "\" requires " +
                            (option->type == VT_BSTR ? "string" : "boolean") + " value";
      return tarvik::ReportMessage(message.c_str(), E_INVALIDARG);
    }
    const bool flag = option->type == VT_BOOL && V_BOOL(&vVal) == VARIANT_TRUE;
    switch (eOption) {
      case SvnClientOptionAdmDir: return SetAdmDir(V_BSTR(&vVal));
      case SvnClientOptionAppartReentrantEvents: m_bAppartReentrantEvents = flag; break;
      case SvnClientOptionDefUserName: m_strDefUserName = tarvik::BstrToUtf8(V_BSTR(&vVal)); break;
      case SvnClientOptionDefPassword: m_strDefPassword = tarvik::BstrToUtf8(V_BSTR(&vVal)); break;
      case SvnClientOptionConfigDir: m_strConfigDir = tarvik::BstrToUtf8(V_BSTR(&vVal)); break;
      case SvnClientOptionAuthInteractiveOnly: m_bAuthInteractiveOnly = flag; break;
      case SvnClientOptionAuthNonInteractive: m_bAuthNonInteractive = flag; break;
    }
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

STDMETHODIMP CSVNClient::GetOption(SvnClientOption eOption, VARIANT* pVal) {
  tarvik::LockedCall lock(m_objectLock);
  if (!lock) return lock.Refusal();
  m_bCancelRequested = false;
  try {
    if (!pVal) return tarvik::ReportMessage(kNoResultVariable, E_INVALIDARG);
    if (!FindOption(eOption)) return tarvik::ReportMessage(kUnknownOption, E_INVALIDARG);
    switch (eOption) {
      case SvnClientOptionAdmDir: {
        tarvik::AprPool pool = ShortLivedPool();
        if (!pool) return E_OUTOFMEMORY;
        return StringResult(svn_wc_get_adm_dir(pool.get()), pVal);
      }
      case SvnClientOptionAppartReentrantEvents: BoolResult(m_bAppartReentrantEvents, pVal); break;
      case SvnClientOptionDefUserName: return StringResult(m_strDefUserName.c_str(), pVal);
      case SvnClientOptionDefPassword: return StringResult(m_strDefPassword.c_str(), pVal);
      case SvnClientOptionConfigDir: return StringResult(m_strConfigDir.c_str(), pVal);
      case SvnClientOptionAuthInteractiveOnly: BoolResult(m_bAuthInteractiveOnly, pVal); break;
      case SvnClientOptionAuthNonInteractive: BoolResult(m_bAuthNonInteractive, pVal); break;
    }
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}
