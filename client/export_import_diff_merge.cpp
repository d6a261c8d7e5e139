#include "client/svn_client.h"

// Not implemented yet.
STDMETHODIMP CSVNClient::ExportFiles(IStringVector* arFilesSrc, IStringVector* arFilesDst, BSTR sPegRevision, BSTR sRevision, VARIANT_BOOL bRecurse, VARIANT_BOOL bOverwrite, VARIANT_BOOL bIgnoreExternals) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::ImportFiles(IStringVector* arFilesSrc, IStringVector* arFilesDst, BSTR sComment, VARIANT_BOOL bNonRecursive, VARIANT_BOOL bNoIgnore) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Diff(BSTR sOptions, BSTR sPath1, BSTR sRevision1, BSTR sPath2, BSTR sRevision2, BSTR sOutFile, BSTR sErrFile, BSTR sHeaderEncoding, VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreAncestry, VARIANT_BOOL bNoDiffDeleted, VARIANT_BOOL bIgnoreContentType) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::DiffPeg(BSTR sOptions, BSTR sPath, BSTR sPegRevision, BSTR sStartRevision, BSTR sEndRevision, BSTR sOutFile, BSTR sErrFile, BSTR sHeaderEncoding, VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreAncestry, VARIANT_BOOL bNoDiffDeleted, VARIANT_BOOL bIgnoreContentType) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::Merge(BSTR sSource1, BSTR sRevision1, BSTR sSource2, BSTR sRevision2, BSTR sTargetWCPath, VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreAncestry, VARIANT_BOOL bForce, VARIANT_BOOL bDryRun) { return E_NOTIMPL; }
STDMETHODIMP CSVNClient::MergePeg(BSTR sSource, BSTR sPegRevision, BSTR sStartRevision, BSTR sEndRevision, BSTR sTargetWCPath, VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreAncestry, VARIANT_BOOL bForce, VARIANT_BOOL bDryRun) { return E_NOTIMPL; }
