// The manager's own answers to the credential requests of the providers it creates.
#include "auth/svn_auth_manager.h"

// Answers nothing yet: every answer comes from the sinks a host connects after the manager.
STDMETHODIMP CSVNAuthManager::AskEvent(SVNAuthProviderAsk /*nAsk*/, ISVNAuthProvider* /*pProvider*/) { return S_OK; }
