// The manager's own answers to the credential requests of the providers it creates: the login
// dialog for names, passwords, certificate files and passphrases, a message box for server
// certificates. Whatever the person does, the dialog's strings are the answer: Cancel leaves the
// pre-filled values (or empty ones), and Subversion's retry limit ends the attempts.
#include <algorithm>

#include "auth/login_dlg.h"
#include "auth/svn_auth_manager.h"
#include "values/conversions.h"

namespace {

std::string AnsiOf(ISVNAuthProvider* provider, HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*get)(BSTR*)) {
  CComBSTR value;
  (provider->*get)(&value);
  return tarvik::BstrToAnsi(value);
}

void PutAnsi(ISVNAuthProvider* provider, HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*put)(BSTR),
             const std::string& text) {
  CComBSTR value;
  value.Attach(tarvik::AnsiToBstr(text.c_str(), -1));
  (provider->*put)(value);
}

// OK and Yes accept this time, No accepts for good; anything else, a box that could not be shown
// included, rejects.
LONG TrustChoice(const std::string& question, bool maySave) {
  UINT type = maySave ? MB_YESNOCANCEL : MB_OKCANCEL | MB_ICONWARNING;
  switch (MessageBoxA(nullptr, question.c_str(), "Warning!", type)) {
    case IDOK:
    case IDYES: return 1;
    case IDNO: return 2;
    default: return 0;
  }
}

}  // namespace

STDMETHODIMP CSVNAuthManager::AskEvent(SVNAuthProviderAsk nAsk, ISVNAuthProvider* pProvider) {
  if (!pProvider) return S_OK;
  try {
    CComPtr<ISVNAuthProvider> provider(pProvider);
    std::string realm = AnsiOf(provider, &ISVNAuthProvider::get_RealM);
    CLoginDlg dlg;
    dlg.m_nAskType = nAsk;
    LONG cookie = 0;
    provider->get_Cookie(&cookie);
    dlg.m_sRealm = tarvik::FormatString("%s -=%d=-", realm.c_str(), static_cast<int>(cookie));
    VARIANT_BOOL maySave = VARIANT_FALSE;
    provider->get_MaySave(&maySave);
    dlg.m_bMaySave = maySave == VARIANT_TRUE ? 1 : 0;

    switch (nAsk) {
      case SVNAuthProviderAskUser:
      case SVNAuthProviderAskPassword:
      case SVNAuthProviderAskUserAndPassword:
        dlg.m_sCaption = nAsk == SVNAuthProviderAskUser       ? "Please type your login (username)"
                         : nAsk == SVNAuthProviderAskPassword ? "Please type your password"
                                                              : "Please type user name (login) and password";
        dlg.m_sLoginLabel = "Username :";
        if (nAsk != SVNAuthProviderAskUser) dlg.m_sPasswordLabel = "Password :";
        dlg.m_sUserName = AnsiOf(provider, &ISVNAuthProvider::get_DefUserName);
        dlg.m_sPassword = AnsiOf(provider, &ISVNAuthProvider::get_DefPassword);
        dlg.DoModal(::GetActiveWindow());
        if (nAsk != SVNAuthProviderAskPassword) PutAnsi(provider, &ISVNAuthProvider::put_DefUserName, dlg.m_sUserName);
        if (nAsk != SVNAuthProviderAskUser) PutAnsi(provider, &ISVNAuthProvider::put_DefPassword, dlg.m_sPassword);
        break;
      case SVNAuthProviderAskSslServerTrust:
        provider->put_Choice(TrustChoice(realm, dlg.m_bMaySave != 0));
        break;
      case SVNAuthProviderAskSslClientCert:
        dlg.m_sCaption = "Please enter your Sertificate file name.";
        dlg.m_sLoginLabel = "File name :";
        dlg.DoModal(::GetActiveWindow());
        std::replace(dlg.m_sUserName.begin(), dlg.m_sUserName.end(), '\\', '/');
        PutAnsi(provider, &ISVNAuthProvider::put_CertFileName, dlg.m_sUserName);
        break;
      case SVNAuthProviderAskSslClientCertPw:
        dlg.m_sCaption = "Please enter Passphrase.";
        dlg.m_sPasswordLabel = "Passphrase :";
        dlg.DoModal(::GetActiveWindow());
        PutAnsi(provider, &ISVNAuthProvider::put_DefPassword, dlg.m_sPassword);
        break;
      default:
        return S_OK;
    }
    provider->put_MaySave(dlg.m_bMaySave ? VARIANT_TRUE : VARIANT_FALSE);
  } catch (...) {
    // No error leaves the built-in prompts: the request counts as unanswered.
  }
  return S_OK;
}
