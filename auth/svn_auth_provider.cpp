/*
 * Answers the property accessors, FireAskEvent and the two initialisation calls with E_NOTIMPL.
 * The put methods keep nothing of what they are given, and the get methods leave *pVal as the
 * caller set it, so a result may be used only after the HRESULT has been checked. FireAskEvent
 * returns without calling the sinks connected to the object. No call changes the object, so the
 * order of calls makes no difference to what they return.
 */
#include "auth/svn_auth_provider.h"

// Not implemented yet.
STDMETHODIMP CSVNAuthProvider::get_SvnAuthBaton(void** pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::get_DefUserName(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::put_DefUserName(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::get_DefPassword(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::put_DefPassword(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::get_CertFileName(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::put_CertFileName(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::get_RealM(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::put_RealM(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::get_MaySave(VARIANT_BOOL* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::put_MaySave(VARIANT_BOOL newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::get_Choice(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::put_Choice(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::get_Cookie(LONG* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::put_Cookie(LONG newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::get_OptConfigDir(BSTR* pVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::put_OptConfigDir(BSTR newVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::FireAskEvent(SVNAuthProviderAsk ask, ISVNAuthProvider* pProvider) { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::Init() { return E_NOTIMPL; }
STDMETHODIMP CSVNAuthProvider::InitEnd(VARIANT_BOOL bInterActiv, VARIANT_BOOL bNonInterActiv) { return E_NOTIMPL; }
