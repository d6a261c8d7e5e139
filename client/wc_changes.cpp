#include "client/svn_client.h"

// Not implemented yet.
STDMETHODIMP CSVNClient::AddFiles(IStringVector* arPathsToAdd, VARIANT_BOOL bRecurse, VARIANT_BOOL bForce, VARIANT_BOOL bNoIgnore, ISVNWcNotifyVector** ppNotifyResult) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::GetFiles(IStringVector* arPathsToUpdate, BSTR sRev, VARIANT_BOOL bRecurse, VARIANT_BOOL bIgnoreExternals, ISVNWcNotifyVector** ppNotifyResult) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::LockFiles(IStringVector* arPathsToLock, BSTR sComment, VARIANT_BOOL bStealLock) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::UnLockFiles(IStringVector* arPathToUnlock, VARIANT_BOOL bStealLock) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Revert(IStringVector* arPathsToRevert, VARIANT_BOOL bRecursive) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Delete(IStringVector* arPathsToDelete, BSTR sComment, VARIANT_BOOL bForce) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::MkDir(IStringVector* arPathsToCreate, BSTR sComment) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::CleanUp(IStringVector* arPathsToClean) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Move(IStringVector* arPathsSrc, IStringVector* arPathsDst, VARIANT_BOOL bForce, BSTR sComment) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Resolved(IStringVector* arPathsToResolve, VARIANT_BOOL bRecursive) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Commit(IStringVector* arPathsToCommit, BSTR sComment, VARIANT_BOOL bRecursive, VARIANT_BOOL bKeepLock) { return E_NOTIMPL; }
