#include "wcrules_fixture.h"

#include <apr_general.h>
#include <svn_dirent_uri.h>
#include <svn_pools.h>
#include <svn_utf.h>

namespace wcrules_test {

std::string TakeText(svn_error_t* error) {
  std::string text;
  for (svn_error_t* link = error; link; link = link->child) {
    if (!link->message) continue;
    if (!text.empty()) text += '\n';
    text += link->message;
  }
  svn_error_clear(error);
  return text;
}

void WcRules::SetUpTestSuite() {
  // As the server's process start-up does: paths reach the library as UTF-8 whatever the locale.
  static const bool started = [] {
    if (apr_initialize() != APR_SUCCESS) return false;
    svn_utf_initialize2(TRUE, svn_pool_create(nullptr));
    return true;
  }();
  ASSERT_TRUE(started);
}

void WcRules::SetUp() {
  DeleteReadOnlySettingKey();
  repo_ = std::make_unique<ts::SvnRepository>(config_);
  repo_->Import({{"trunk/a.txt", "alpha $Rev$\n"},
                 {"trunk/b.txt", "first line\nsecond line\n"},
                 {"trunk/dir/c.txt", "gamma\n"},
                 {"trunk/\xc5\x81\xc3\xb3" "d\xc5\xba.txt", "non-ASCII name\n"}});
  repo_->PropSet("trunk/a.txt", "svn:keywords", "Rev");
  wc_ = std::make_unique<ts::SvnWorkingCopy>(config_, repo_->Url("trunk"));
  pool_ = svn_pool_create(nullptr);
  svn_error_t* error = svn_wc_context_create(&wc_ctx_, nullptr, pool_, pool_);
  ASSERT_EQ(TakeText(error), "");
}

void WcRules::TearDown() {
  if (wc_ctx_) svn_error_clear(svn_wc_context_destroy(wc_ctx_));
  wc_ctx_ = nullptr;
  if (pool_) svn_pool_destroy(pool_);
  pool_ = nullptr;
  DeleteReadOnlySettingKey();
}

svn_error_t* WcRules::UnderLock(const std::string& path, const std::function<svn_error_t*()>& fn) {
  const char* dir = svn_dirent_dirname(path.c_str(), pool_);
  SVN_ERR(svn_wc__db_wclock_obtain(db(), dir, 0, FALSE, pool_));
  svn_error_t* error = fn();
  return svn_error_compose_create(error, svn_wc__db_wclock_release(db(), dir, pool_));
}

}  // namespace wcrules_test
