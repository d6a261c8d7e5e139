/*
 * Answers error-information queries for ISVNAdmin alone; creating a repository returns E_NOTIMPL.
 */
#include "client/svn_admin.h"

STDMETHODIMP CSVNAdmin::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNAdmin) ? S_OK : S_FALSE;
}

// Not implemented yet.
STDMETHODIMP CSVNAdmin::CreateRepository(BSTR sReposPath, BSTR nReposType) { return E_NOTIMPL; }
