// A client whose events a sink records, with a repository and a working copy of its trunk, and
// what the command line says about them afterwards.
#pragma once

#include <gtest/gtest.h>

#include <atl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client_test_util.h"
#include "event_sink.h"
#include "rilo_fixture.h"
#include "support/svn_fixtures.h"

namespace client_test {

namespace ts = testing_support;

// The WcNotify records a sink received, in order.
inline std::vector<Notification> NotifiedRecords(const RecordingSink& sink) {
  std::vector<Notification> out;
  for (const SinkCall& call : sink.Calls()) {
    if (call.dispid != 2 || call.args.size() != 1 || V_VT(&call.args[0]) != VT_DISPATCH) continue;
    CComQIPtr<ISVNWcNotify> record(V_DISPATCH(&call.args[0]));
    if (record) out.push_back(ReadNotification(record));
  }
  return out;
}

class WorkingCopyTest : public ClientTest {
 protected:
  // The tree imported at the repository's root; trunk is checked out. A fixture may change it.
  virtual ts::FileTree Tree() const {
    return {{"trunk/a.txt", "a\n"},
            {"trunk/b.txt", "b\n"},
            {"trunk/dir/c.txt", "c\n"},
            {"trunk/dir/sub/d.txt", "d\n"},
            {"branches/other/a.txt", "other a\n"},
            {"ext/e.txt", "external\n"}};
  }

  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_EQ(client_->SetOption(SvnClientOptionAuthNonInteractive, CComVariant(true)), S_OK);
    CComQIPtr<IConnectionPointContainer> container(client_);
    ASSERT_TRUE(container);
    ASSERT_EQ(container->FindConnectionPoint(DIID__ISVNClientEvents, &point_), S_OK);
    ASSERT_EQ(point_->Advise(&sink_, &cookie_), S_OK);
    repo_ = std::make_unique<ts::SvnRepository>(config_);
    repo_->Import(Tree());
    wc_ = std::make_unique<ts::SvnWorkingCopy>(config_, repo_->Url("trunk"));
  }

  void TearDown() override {
    if (point_) {
      EXPECT_EQ(point_->Unadvise(cookie_), S_OK);
    }
    point_.Release();
    client_.Release();
    EXPECT_EQ(sink_.refs(), 0);
    ClientTest::TearDown();
  }

  // item of every entry of `svn status -v --no-ignore`, by path below the working copy's root.
  static std::map<std::string, std::string> Items(const ts::SvnWorkingCopy& wc) {
    std::map<std::string, std::string> items;
    for (const ts::StatusEntry& e : wc.StatusXml()) {
      std::string rel = e.path.size() > wc.path().size() ? e.path.substr(wc.path().size() + 1) : "";
      items[rel] = e.item;
    }
    return items;
  }
  std::map<std::string, std::string> Items() const { return Items(*wc_); }

  // The log message of a revision, exactly as the repository keeps it.
  std::string LogMessage(long revision) const {
    return ts::RunSvn(config_, {"propget", "--no-newline", "--revprop", "-r", std::to_string(revision), "svn:log",
                                repo_->url()});
  }

  std::vector<Notification> Notified() const { return NotifiedRecords(sink_); }

  RecordingSink sink_;  // outlives its connection: TearDown ends it
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  std::unique_ptr<ts::SvnRepository> repo_;
  std::unique_ptr<ts::SvnWorkingCopy> wc_;
};

}  // namespace client_test
