// Version and SvnTimeToHumanString.
#include <svn_ra.h>
#include <svn_string.h>
#include <svn_time.h>
#include <svn_version.h>

#include <string>

#include "client/operation_frame.h"
#include "client/svn_error_report.h"
#include "server/resource.h"
#include "values/conversions.h"

namespace {

// Both numbers that Version reports: 0x11C0.
constexpr LONG kComSvnVersion = 4544;

// The linked library's number; a release library reports no revision itself, so the revision tag
// of the headers is added when they describe that same release.
std::string SubversionVersionText() {
  const svn_version_t* v = svn_subr_version();
  std::string text =
      std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch) + v->tag;
  if (v->major == SVN_VER_MAJOR && v->minor == SVN_VER_MINOR && v->patch == SVN_VER_PATCH && !*v->tag)
    text += SVN_VER_TAG;
  return text;
}

}  // namespace

STDMETHODIMP CSVNClient::Version(LONG* nComSvnVersion, LONG* nSvnVersion, BSTR* sVal) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    if (!nComSvnVersion || !nSvnVersion) return E_POINTER;
    *nComSvnVersion = kComSvnVersion;
    *nSvnVersion = kComSvnVersion;

    std::string text = "TarvikSvn automation server, version " RILO_VERSION_TEXT "\n";
    text += "Copyright (C) Tarvik Software. All rights reserved.\n\n";
    text += "svn, version " + SubversionVersionText() + "\n   compiled " __DATE__ ", " __TIME__ "\n\n";
    text += svn_version_ext_copyright(svn_version_extended(FALSE, pool));
    text += "\n";
    svn_stringbuf_t* modules =
        svn_stringbuf_create("The following repository access (RA) modules are available:\n\n", pool);
    svn_error_t* error = svn_ra_print_modules(modules, pool);
    if (error) return tarvik::ReportSvnError(error);
    text.append(modules->data, modules->len);

    CComBSTR result;
    result.Attach(tarvik::CodePageToBstr(CP_THREAD_ACP, text.data(), static_cast<int>(text.size())));
    if (!result) result = u"";
    if (sVal) *sVal = result.Detach();
    return S_OK;
  });
}

STDMETHODIMP CSVNClient::SvnTimeToHumanString(CURRENCY cyTime, BSTR* sTime) {
  return InOperationFrame([&](apr_pool_t* pool) -> HRESULT {
    const char* human = svn_time_to_human_cstring(static_cast<apr_time_t>(cyTime.int64), pool);
    CComBSTR result;
    result.Attach(tarvik::Utf8ToBstr(human));
    if (sTime) *sTime = result.Detach();
    return S_OK;
  });
}
