// What the tests of the working-copy rules share: the library started once, a working-copy context
// of their own, the read-only setting in the test process's registry and file-mode probes.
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

#include "support/svn_fixtures.h"
#include "wcrules/svn_internals.h"

namespace wcrules_test {

namespace ts = testing_support;

// Writes "CHECKOUTREADONLY" with the given type and bytes (the key is made when missing).
void SetSetting(DWORD type, const std::vector<BYTE>& data);
void SetSettingString(const std::string& text);  // REG_SZ with its terminator
void DeleteSetting();                             // the value alone
void DeleteSettingKey();                          // the key with everything in it

// Whether anyone may write the file, from its mode bits (a test run as root writes anything).
bool Writable(const std::string& path);
void MakeWritable(const std::string& path);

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
