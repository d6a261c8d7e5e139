#include "auth/prompt_callbacks.h"

#include <atl.h>

#include <apr_strings.h>

#include <new>

#include "TarvikSvn.h"
#include "values/conversions.h"

namespace tarvik {
namespace {

constexpr char kNoProvider[] = "Error working with GIT";

// Choice answers of a server-certificate request.
constexpr LONG kAcceptOnce = 1;
constexpr LONG kAcceptAndRemember = 2;

// The provider named by the table cookie at the baton, as a pointer valid on this thread: the
// object itself in its own apartment, a proxy into that apartment from any other.
svn_error_t* FetchProvider(void* baton, CComPtr<ISVNAuthProvider>& provider) {
  const DWORD cookie = *static_cast<const DWORD*>(baton);
  CComPtr<IGlobalInterfaceTable> git;
  if (FAILED(AtlGetGITPtr(&git)) ||
      FAILED(git->GetInterfaceFromGlobal(cookie, IID_ISVNAuthProvider, reinterpret_cast<void**>(&provider))) ||
      !provider) {
    provider.Release();
    return svn_error_create(SVN_ERR_CANCELLED, nullptr, kNoProvider);
  }
  return SVN_NO_ERROR;
}

void PutText(ISVNAuthProvider* provider, HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*put)(BSTR), const char* utf8) {
  CComBSTR text;
  text.Attach(Utf8ToBstr(utf8));
  (provider->*put)(text);
}

// What the request shows the sinks before the event.
void PutRequest(ISVNAuthProvider* provider, const char* realm, svn_boolean_t may_save) {
  PutText(provider, &ISVNAuthProvider::put_RealM, realm);
  provider->put_MaySave(may_save ? VARIANT_TRUE : VARIANT_FALSE);
}

// A copy in pool of an answer; one that cannot be read counts as empty.
const char* ReadText(ISVNAuthProvider* provider, HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*get)(BSTR*),
                     apr_pool_t* pool) {
  CComBSTR text;
  (provider->*get)(&text);
  return apr_pstrdup(pool, BstrToUtf8(text).c_str());
}

// Only VARIANT_TRUE lets Subversion store the answer.
svn_boolean_t ReadMaySave(ISVNAuthProvider* provider) {
  VARIANT_BOOL maySave = VARIANT_FALSE;
  provider->get_MaySave(&maySave);
  return maySave == VARIANT_TRUE;
}

// No exception may cross Subversion's C frames.
template <class Body>
svn_error_t* Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return svn_error_create(APR_ENOMEM, nullptr, nullptr);
  } catch (...) {
    return svn_error_create(SVN_ERR_CANCELLED, nullptr, nullptr);
  }
}

// The common frame: fetch, write the request, let body raise the event and build the credential.
template <class Body>
svn_error_t* Prompt(void* baton, const char* realm, svn_boolean_t may_save, Body body) {
  return Guarded([&]() -> svn_error_t* {
    CComPtr<ISVNAuthProvider> provider;
    SVN_ERR(FetchProvider(baton, provider));
    PutRequest(provider, realm, may_save);
    body(provider.p);
    return SVN_NO_ERROR;
  });
}

}  // namespace

svn_error_t* SimplePromptCallback(svn_auth_cred_simple_t** cred, void* baton, const char* realm, const char* username,
                                  svn_boolean_t may_save, apr_pool_t* pool) {
  return Prompt(baton, realm, may_save, [&](ISVNAuthProvider* provider) {
    auto* answer = static_cast<svn_auth_cred_simple_t*>(apr_pcalloc(pool, sizeof(svn_auth_cred_simple_t)));
    if (username) {
      // The name Subversion asks about stays the answer, whatever a sink makes of DefUserName.
      answer->username = apr_pstrdup(pool, username);
      PutText(provider, &ISVNAuthProvider::put_DefUserName, username);
      provider->FireAskEvent(SVNAuthProviderAskPassword, provider);
    } else {
      provider->FireAskEvent(SVNAuthProviderAskUserAndPassword, provider);
      answer->username = ReadText(provider, &ISVNAuthProvider::get_DefUserName, pool);
    }
    answer->password = ReadText(provider, &ISVNAuthProvider::get_DefPassword, pool);
    answer->may_save = ReadMaySave(provider);
    *cred = answer;
  });
}

svn_error_t* UsernamePromptCallback(svn_auth_cred_username_t** cred, void* baton, const char* realm,
                                    svn_boolean_t may_save, apr_pool_t* pool) {
  return Prompt(baton, realm, may_save, [&](ISVNAuthProvider* provider) {
    provider->FireAskEvent(SVNAuthProviderAskUser, provider);
    auto* answer = static_cast<svn_auth_cred_username_t*>(apr_pcalloc(pool, sizeof(svn_auth_cred_username_t)));
    answer->username = ReadText(provider, &ISVNAuthProvider::get_DefUserName, pool);
    answer->may_save = ReadMaySave(provider);
    *cred = answer;
  });
}

svn_error_t* ServerTrustPromptCallback(svn_auth_cred_ssl_server_trust_t** cred, void* baton, const char* realm,
                                       apr_uint32_t failures, const svn_auth_ssl_server_cert_info_t* cert_info,
                                       svn_boolean_t may_save, apr_pool_t* pool) {
  return Guarded([&]() -> svn_error_t* {
    const std::string question = ServerTrustQuestion(realm, failures, cert_info, may_save);
    return Prompt(baton, question.c_str(), may_save, [&](ISVNAuthProvider* provider) {
      provider->put_Choice(0);
      provider->FireAskEvent(SVNAuthProviderAskSslServerTrust, provider);
      LONG choice = 0;
      provider->get_Choice(&choice);
      // Remembering is only an answer when Subversion offered to store the trust.
      const bool remember = choice == kAcceptAndRemember && may_save;
      if (choice != kAcceptOnce && !remember) {
        *cred = nullptr;
        return;
      }
      auto* answer = static_cast<svn_auth_cred_ssl_server_trust_t*>(
          apr_pcalloc(pool, sizeof(svn_auth_cred_ssl_server_trust_t)));
      answer->may_save = remember;
      answer->accepted_failures = failures;
      *cred = answer;
    });
  });
}

svn_error_t* ClientCertPromptCallback(svn_auth_cred_ssl_client_cert_t** cred, void* baton, const char* realm,
                                      svn_boolean_t may_save, apr_pool_t* pool) {
  return Prompt(baton, realm, may_save, [&](ISVNAuthProvider* provider) {
    provider->FireAskEvent(SVNAuthProviderAskSslClientCert, provider);
    auto* answer =
        static_cast<svn_auth_cred_ssl_client_cert_t*>(apr_pcalloc(pool, sizeof(svn_auth_cred_ssl_client_cert_t)));
    answer->cert_file = ReadText(provider, &ISVNAuthProvider::get_CertFileName, pool);
    answer->may_save = ReadMaySave(provider);
    *cred = answer;
  });
}

svn_error_t* ClientCertPasswordPromptCallback(svn_auth_cred_ssl_client_cert_pw_t** cred, void* baton,
                                              const char* realm, svn_boolean_t may_save, apr_pool_t* pool) {
  return Prompt(baton, realm, may_save, [&](ISVNAuthProvider* provider) {
    provider->FireAskEvent(SVNAuthProviderAskSslClientCertPw, provider);
    auto* answer = static_cast<svn_auth_cred_ssl_client_cert_pw_t*>(
        apr_pcalloc(pool, sizeof(svn_auth_cred_ssl_client_cert_pw_t)));
    answer->password = ReadText(provider, &ISVNAuthProvider::get_DefPassword, pool);
    answer->may_save = ReadMaySave(provider);
    *cred = answer;
  });
}

std::string ServerTrustQuestion(const char* realm, apr_uint32_t failures,
                                const svn_auth_ssl_server_cert_info_t* cert_info, svn_boolean_t may_save) {
  // The lines go by how much each failure matters, not by the bits' values.
  static const struct {
    apr_uint32_t bit;
    const char* line;
  } kFailures[] = {
      {SVN_AUTH_SSL_UNKNOWNCA,
       " - The certificate is not issued by a trusted authority. Use the\n"
       "   fingerprint to validate the certificate manually!\n"},
      {SVN_AUTH_SSL_CNMISMATCH, " - The certificate hostname does not match.\n"},
      {SVN_AUTH_SSL_NOTYETVALID, " - The certificate is not yet valid.\n"},
      {SVN_AUTH_SSL_EXPIRED, " - The certificate has expired.\n"},
      {SVN_AUTH_SSL_OTHER, " - The certificate has an unknown error.\n"},
  };
  auto text = [](const char* s) { return s ? s : ""; };

  std::string question = "Error validating server certificate for ";
  question += text(realm);
  question += ":\n";
  for (const auto& failure : kFailures)
    if (failures & failure.bit) question += failure.line;
  question += "Certificate information:\n - Hostname: ";
  question += text(cert_info ? cert_info->hostname : nullptr);
  question += "\n - Valid: from ";
  question += text(cert_info ? cert_info->valid_from : nullptr);
  question += " until ";
  question += text(cert_info ? cert_info->valid_until : nullptr);
  question += "\n - Issuer: ";
  question += text(cert_info ? cert_info->issuer_dname : nullptr);
  question += "\n - Fingerprint: ";
  question += text(cert_info ? cert_info->fingerprint : nullptr);
  question += "\n";
  question += may_save ? "\"Cansel\"-Reject, accept \"Yes\"-temporarily or accept \"No\"-permanently? "
                       : "\"Cansel\"-Reject or accept \"Ok\"-temporarily? ";
  return question;
}

}  // namespace tarvik
