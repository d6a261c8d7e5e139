// What the tests of the working-copy rules share: the library started once and a working-copy
// context of their own.
#pragma once

#include <gtest/gtest.h>
#include <platform.h>

#include <apr_pools.h>
#include <svn_error.h>
#include <svn_wc.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/read_only_setting.h"
#include "support/svn_fixtures.h"
#include "wcrules/svn_internals.h"

namespace wcrules_test {

namespace ts = testing_support;

using ts::DeleteReadOnlySetting;
using ts::DeleteReadOnlySettingKey;
using ts::SetReadOnlySetting;
using ts::Writable;

// The text of an error chain, cleared afterwards; empty for none.
std::string TakeText(svn_error_t* error);

// A repository with a trunk checked out, and a working-copy context of the library's own.
class WcRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  svn_wc__db_t* db() const { return tarvik::WcDb(wc_ctx_); }
  // The rule's own write lock on path's directory, taken and given back around fn.
  svn_error_t* UnderLock(const std::string& path, const std::function<svn_error_t*()>& fn);

  ts::SvnConfigDir config_;
  std::unique_ptr<ts::SvnRepository> repo_;
  std::unique_ptr<ts::SvnWorkingCopy> wc_;
  apr_pool_t* pool_ = nullptr;
  svn_wc_context_t* wc_ctx_ = nullptr;
};

}  // namespace wcrules_test
