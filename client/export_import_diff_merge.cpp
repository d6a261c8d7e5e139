// ExportFiles, ImportFiles, Diff, DiffPeg, Merge and MergePeg: trees in and out of a repository,
// differences into the caller's files, differences applied to a working copy.
#include <apr_file_io.h>
#include <apr_strings.h>
#include <apr_xlate.h>
#include <svn_path.h>
#include <svn_string.h>

#include "client/operation_args.h"
#include "client/operation_frame.h"
#include "values/conversions.h"

namespace {

constexpr char kExportVectorAbsent[] = "Vector(s) is Absent";
constexpr char kImportVectorAbsent[] = "Vector(s) is absent";
constexpr char kCommentAbsent[] = "Coment is absent.";
constexpr char kOutFileAbsent[] = "Out file is absent.";
constexpr char kOutFileOpen[] = "Error open output file.";
constexpr char kErrFileOpen[] = "Error open errfile file.";

// A false recursion flag gives depth files, except for Diff.
svn_depth_t Depth(VARIANT_BOOL recursive) {
  return tarvik::IsTrue(recursive) ? svn_depth_infinity : svn_depth_files;
}

// Written, created when missing and truncated; the call's pool closes it.
apr_file_t* OpenForWriting(BSTR path, apr_pool_t* pool) {
  apr_file_t* file = nullptr;
  const std::string name = tarvik::BstrToSvnPath(path, pool);
  if (apr_file_open(&file, name.c_str(), APR_FOPEN_WRITE | APR_FOPEN_CREATE | APR_FOPEN_TRUNCATE, APR_OS_DEFAULT,
                    pool) != APR_SUCCESS)
    return nullptr;
  return file;
}

// What Diff and DiffPeg share: the two files, the diff options and the header encoding.
struct DiffOutput {
  apr_file_t* out = nullptr;
  apr_file_t* err = nullptr;  // NULL: no error file
  apr_array_header_t* options = nullptr;
  const char* headerEncoding = nullptr;
};

// The output file is opened, and so created or truncated, before the error file is tried.
HRESULT OpenDiffOutput(BSTR options, BSTR outFile, BSTR errFile, BSTR headerEncoding, apr_pool_t* pool,
                       DiffOutput* output) {
  if (!outFile) return tarvik::ReportMessage(kOutFileAbsent);
  output->out = OpenForWriting(outFile, pool);
  if (!output->out) return tarvik::ReportMessage(kOutFileOpen);
  if (errFile) {
    output->err = OpenForWriting(errFile, pool);
    if (!output->err) return tarvik::ReportMessage(kErrFileOpen);
  }
  output->options = svn_cstring_split(tarvik::BstrToUtf8(options).c_str(), " \t\n\r", TRUE, pool);
  output->headerEncoding =
      headerEncoding ? apr_pstrdup(pool, tarvik::BstrToUtf8(headerEncoding).c_str()) : APR_LOCALE_CHARSET;
  return S_OK;
}

}  // namespace

STDMETHODIMP CSVNClient::ExportFiles(IStringVector* arFilesSrc, IStringVector* arFilesDst, BSTR sPegRevision,
                                     BSTR sRevision, VARIANT_BOOL bRecurse, VARIANT_BOOL bOverwrite,
                                     VARIANT_BOOL bIgnoreExternals) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    LONG count = 0;
    HRESULT hr = tarvik::PairCount(arFilesSrc, arFilesDst, kExportVectorAbsent, &count);
    if (FAILED(hr)) return hr;
    svn_opt_revision_t peg, revision;
    hr = tarvik::ConvertRevision(sPegRevision, &peg);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sRevision, &revision);
    if (FAILED(hr)) return hr;
    for (LONG i = 1; i <= count; ++i) {
      // The source is the caller's text as it stands, the destination a path of ours.
      const char* source = PlainTarget(tarvik::VectorItem(arFilesSrc, i), pool);
      const char* destination = Target(tarvik::VectorItem(arFilesDst, i), pool);
      svn_revnum_t exported = SVN_INVALID_REVNUM;
      svn_error_t* error =
          svn_client_export4(&exported, source, destination, &peg, &revision, tarvik::IsTrue(bOverwrite),
                             tarvik::IsTrue(bIgnoreExternals), Depth(bRecurse), nullptr, m_pCtx, pool);
      if (error) return tarvik::ReportSvnError(error);
    }
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::ImportFiles(IStringVector* arFilesSrc, IStringVector* arFilesDst, BSTR sComment,
                                     VARIANT_BOOL bNonRecursive, VARIANT_BOOL bNoIgnore) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    LONG count = 0;
    HRESULT hr = tarvik::PairCount(arFilesSrc, arFilesDst, kImportVectorAbsent, &count);
    if (FAILED(hr)) return hr;
    if (!sComment) return tarvik::ReportMessage(kCommentAbsent);
    SetLogMessage(tarvik::CommentToUtf8(sComment), pool);
    const svn_depth_t depth = tarvik::IsTrue(bNonRecursive) ? svn_depth_files : svn_depth_infinity;
    for (LONG i = 1; i <= count; ++i) {
      // Each pair is a commit of its own, with the same message.
      const char* url = Target(tarvik::VectorItem(arFilesDst, i), pool);
      const char* path = Target(tarvik::VectorItem(arFilesSrc, i), pool);
      svn_commit_info_t* commitInfo = nullptr;
      svn_error_t* error = svn_client_import3(&commitInfo, path, url, depth, tarvik::IsTrue(bNoIgnore), FALSE,
                                              nullptr, m_pCtx, pool);
      if (error) return tarvik::ReportSvnError(error);
    }
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::Diff(BSTR sOptions, BSTR sPath1, BSTR sRevision1, BSTR sPath2, BSTR sRevision2,
                              BSTR sOutFile, BSTR sErrFile, BSTR sHeaderEncoding, VARIANT_BOOL bRecursive,
                              VARIANT_BOOL bIgnoreAncestry, VARIANT_BOOL bNoDiffDeleted,
                              VARIANT_BOOL bIgnoreContentType) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    DiffOutput output;
    HRESULT hr = OpenDiffOutput(sOptions, sOutFile, sErrFile, sHeaderEncoding, pool, &output);
    if (FAILED(hr)) return hr;
    svn_opt_revision_t revision1, revision2;
    hr = tarvik::ConvertRevision(sRevision1, &revision1);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sRevision2, &revision2);
    if (FAILED(hr)) return hr;
    const char* path1 = Target(sPath1, pool);
    const char* path2 = Target(sPath2, pool);
    // Base against the working copy, or against head when the second side is in the repository.
    if (revision1.kind == svn_opt_revision_unspecified) revision1.kind = svn_opt_revision_base;
    if (revision2.kind == svn_opt_revision_unspecified)
      revision2.kind = svn_path_is_url(path2) ? svn_opt_revision_head : svn_opt_revision_working;

    svn_error_t* error = svn_client_diff4(
        output.options, path1, &revision1, path2, &revision2, nullptr,
        tarvik::IsTrue(bRecursive) ? svn_depth_infinity : svn_depth_empty, tarvik::IsTrue(bIgnoreAncestry),
        tarvik::IsTrue(bNoDiffDeleted), tarvik::IsTrue(bIgnoreContentType), output.headerEncoding, output.out,
        output.err, nullptr, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::DiffPeg(BSTR sOptions, BSTR sPath, BSTR sPegRevision, BSTR sStartRevision,
                                 BSTR sEndRevision, BSTR sOutFile, BSTR sErrFile, BSTR sHeaderEncoding,
                                 VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreAncestry, VARIANT_BOOL bNoDiffDeleted,
                                 VARIANT_BOOL bIgnoreContentType) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    DiffOutput output;
    HRESULT hr = OpenDiffOutput(sOptions, sOutFile, sErrFile, sHeaderEncoding, pool, &output);
    if (FAILED(hr)) return hr;
    svn_opt_revision_t peg, start, end;
    hr = tarvik::ConvertRevision(sPegRevision, &peg);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sStartRevision, &start);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sEndRevision, &end);
    if (FAILED(hr)) return hr;

    svn_error_t* error = svn_client_diff_peg4(
        output.options, Target(sPath, pool), &peg, &start, &end, nullptr, Depth(bRecursive),
        tarvik::IsTrue(bIgnoreAncestry), tarvik::IsTrue(bNoDiffDeleted), tarvik::IsTrue(bIgnoreContentType),
        output.headerEncoding, output.out, output.err, nullptr, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::Merge(BSTR sSource1, BSTR sRevision1, BSTR sSource2, BSTR sRevision2, BSTR sTargetWCPath,
                               VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreAncestry, VARIANT_BOOL bForce,
                               VARIANT_BOOL bDryRun) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    svn_opt_revision_t revision1, revision2;
    HRESULT hr = tarvik::ConvertRevision(sRevision1, &revision1);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRevision(sRevision2, &revision2);
    if (FAILED(hr)) return hr;
    const char* source1 = Target(sSource1, pool);
    const char* source2 = Target(sSource2, pool);
    const char* target = Target(sTargetWCPath, pool);
    if (svn_path_is_url(target)) return tarvik::ReportMessage(tarvik::kLocalPathExpected);
    if (!tarvik::IsTrue(bDryRun)) FollowReadOnlyRule();

    svn_error_t* error = svn_client_merge3(source1, &revision1, source2, &revision2, target,
                                           Depth(bRecursive), tarvik::IsTrue(bIgnoreAncestry), tarvik::IsTrue(bForce),
                                           FALSE, tarvik::IsTrue(bDryRun), nullptr, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::MergePeg(BSTR sSource, BSTR sPegRevision, BSTR sStartRevision, BSTR sEndRevision,
                                  BSTR sTargetWCPath, VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreAncestry,
                                  VARIANT_BOOL bForce, VARIANT_BOOL bDryRun) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    svn_opt_revision_t peg;
    apr_array_header_t* ranges = nullptr;
    HRESULT hr = tarvik::ConvertRevision(sPegRevision, &peg);
    if (SUCCEEDED(hr)) hr = tarvik::ConvertRange(sStartRevision, sEndRevision, pool, &ranges);
    if (FAILED(hr)) return hr;
    const char* source = Target(sSource, pool);
    const char* target = Target(sTargetWCPath, pool);
    if (svn_path_is_url(target)) return tarvik::ReportMessage(tarvik::kLocalPathExpected);
    if (!tarvik::IsTrue(bDryRun)) FollowReadOnlyRule();

    svn_error_t* error = svn_client_merge_peg3(source, ranges, &peg, target, Depth(bRecursive),
                                               tarvik::IsTrue(bIgnoreAncestry), tarvik::IsTrue(bForce), FALSE,
                                               tarvik::IsTrue(bDryRun), nullptr, m_pCtx, pool);
    if (error) return tarvik::ReportSvnError(error);
    return S_OK;
  });
}
