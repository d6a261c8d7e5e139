// The five credential prompts a provider hands to Subversion. Each finds its provider through the
// Global Interface Table cookie at its baton, writes the request into the provider's properties,
// raises AskEvent once and builds Subversion's credential from the answers.
#pragma once

#include <svn_auth.h>

#include <string>

namespace tarvik {

// Implements svn_auth_simple_prompt_func_t.
svn_error_t* SimplePromptCallback(svn_auth_cred_simple_t** cred, void* baton, const char* realm, const char* username,
                                  svn_boolean_t may_save, apr_pool_t* pool);
// Implements svn_auth_username_prompt_func_t.
svn_error_t* UsernamePromptCallback(svn_auth_cred_username_t** cred, void* baton, const char* realm,
                                    svn_boolean_t may_save, apr_pool_t* pool);
// Implements svn_auth_ssl_server_trust_prompt_func_t.
svn_error_t* ServerTrustPromptCallback(svn_auth_cred_ssl_server_trust_t** cred, void* baton, const char* realm,
                                       apr_uint32_t failures, const svn_auth_ssl_server_cert_info_t* cert_info,
                                       svn_boolean_t may_save, apr_pool_t* pool);
// Implements svn_auth_ssl_client_cert_prompt_func_t.
svn_error_t* ClientCertPromptCallback(svn_auth_cred_ssl_client_cert_t** cred, void* baton, const char* realm,
                                      svn_boolean_t may_save, apr_pool_t* pool);
// Implements svn_auth_ssl_client_cert_pw_prompt_func_t.
svn_error_t* ClientCertPasswordPromptCallback(svn_auth_cred_ssl_client_cert_pw_t** cred, void* baton,
                                              const char* realm, svn_boolean_t may_save, apr_pool_t* pool);

// The question a server-certificate request puts into RealM (UTF-8).
std::string ServerTrustQuestion(const char* realm, apr_uint32_t failures,
                                const svn_auth_ssl_server_cert_info_t* cert_info, svn_boolean_t may_save);

}  // namespace tarvik
