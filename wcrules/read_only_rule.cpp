#include "wcrules/read_only_rule.h"

#include <platform.h>

#include <svn_dirent_uri.h>
#include <svn_error_codes.h>
#include <svn_io.h>

#include "base/reg_key.h"

namespace tarvik {

namespace {

constexpr char kSettingKey[] = "Software\\Tarvik Software\\KORVEX\\SVN";
constexpr char kSettingValue[] = "CHECKOUTREADONLY";

// The node facts the rule needs; a path that is no node of a working copy counts as no file.
svn_error_t* ReadNode(bool* eligible, svn_wc__db_t* db, const char* local_abspath, apr_pool_t* pool) {
  svn_wc__db_status_t status = svn_wc__db_status_normal;
  svn_node_kind_t kind = svn_node_none;
  svn_wc__db_lock_t* lock = nullptr;
  svn_error_t* error = svn_wc__db_read_info(
      &status, &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, &lock, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, db, local_abspath, pool, pool);
  *eligible = false;
  if (error && (error->apr_err == SVN_ERR_WC_PATH_NOT_FOUND || error->apr_err == SVN_ERR_WC_NOT_WORKING_COPY)) {
    svn_error_clear(error);
    return SVN_NO_ERROR;
  }
  if (error) return error;
  *eligible = kind == svn_node_file && status == svn_wc__db_status_normal && !lock;
  return SVN_NO_ERROR;
}

}  // namespace

bool ReadOnlyCheckoutIsOn() {
  platform::RegKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return false;
  BYTE data[4] = {};
  DWORD size = sizeof data;
  // The type is not asked for: a DWORD 49 is on, as its first byte is '1'.
  if (RegQueryValueExA(key.get(), kSettingValue, nullptr, nullptr, data, &size) != ERROR_SUCCESS) return false;
  return size > 0 && data[0] == '1';
}

svn_error_t* ApplyReadOnlyRule(svn_wc__db_t* db, const char* local_abspath, apr_pool_t* scratch_pool) {
  bool eligible = false;
  SVN_ERR(ReadNode(&eligible, db, local_abspath, scratch_pool));
  if (!eligible || !ReadOnlyCheckoutIsOn()) return SVN_NO_ERROR;
  svn_error_t* error = svn_io_set_file_read_only(local_abspath, FALSE, scratch_pool);
  if (!error) return SVN_NO_ERROR;
  // One text on every platform; the library words the failure differently where permissions are bits.
  const apr_status_t status = error->apr_err;
  svn_error_clear(error);
  return svn_error_wrap_apr(status, "Can't set file '%s' read-only",
                            svn_dirent_local_style(local_abspath, scratch_pool));
}

}  // namespace tarvik
