#include "client/svn_client.h"

// Not implemented yet.
STDMETHODIMP CSVNClient::SetOption(SvnClientOption eOption, VARIANT vVal) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::GetOption(SvnClientOption eOption, VARIANT* pVal) { return E_NOTIMPL; }
