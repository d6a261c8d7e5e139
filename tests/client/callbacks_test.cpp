// The Subversion callbacks, called from their source with a real client's relay as baton, and
// through GetStatus on a working copy: notification records, progress scaling, Idle with the
// cancel check, the log message, and cancellation of a running operation.
#include <gtest/gtest.h>

#include <atl.h>

#include <apr_general.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "client/callbacks.h"
#include "client_test_util.h"
#include "event_sink.h"
#include "rilo_fixture.h"
#include "support/svn_fixtures.h"

namespace client_test {
namespace {

using testing_support::SvnConfigDir;
using testing_support::SvnRepository;
using testing_support::SvnWorkingCopy;

class Callbacks : public rilo_test::RegisteredRilo {
 protected:
  void SetUp() override {
    RegisteredRilo::SetUp();
    ASSERT_EQ(apr_initialize(), APR_SUCCESS);  // the errors the cancel check makes need it
    c_ = EventClient::Create();
    ASSERT_TRUE(c_.relay);
    cookie_ = c_.Advise(&sink_);
  }
  void TearDown() override {
    if (c_.point) {
      EXPECT_EQ(c_.point->Unadvise(cookie_), S_OK);
    }
    c_ = EventClient();
    EXPECT_EQ(sink_.refs(), 0);
    apr_terminate();
    RegisteredRilo::TearDown();
  }

  RecordingSink sink_;  // declared first: outlives the client
  EventClient c_;
  DWORD cookie_ = 0;
};

std::string Utf8(BSTR text) { return text ? rilo_test::Utf8(text) : std::string("<null>"); }

TEST_F(Callbacks, ProgressIsScaledIntoThirtyTwoBits) {
  struct Row {
    int64_t progress, total;
    LONG expectedProgress, expectedTotal;
  };
  const Row rows[] = {
      {5, 10, 5, 10},
      {0, -1, 0, -1},                                   // an unknown total stays -1
      {-7, 0, -7, 0},                                   // negatives are never scaled
      {2147483647, 2147483648, 2147483647, -2147483647 - 1},
      {3000000000, 4294967295, -1294967296, -1},        // 32 bits kept, read as signed
      {4294967296, 5000000000, 429496729, 500000000},   // one division each
      {5000000000, 6000000000, 500000000, 600000000},
      {5000000000, 10, 500000000, 10},                  // each value by its own divisions
      {std::numeric_limits<int64_t>::max(), 42949672950, 922337203, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.progress) + " of " + std::to_string(row.total));
    sink_.Clear();
    tarvik::ProgressCallback(row.progress, row.total, c_.relay.p, nullptr);
    std::vector<SinkCall> calls = sink_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dispid, 3);
    ASSERT_EQ(calls[0].args.size(), 2u);
    EXPECT_EQ(calls[0].args[1].lVal, row.expectedProgress);
    EXPECT_EQ(calls[0].args[0].lVal, row.expectedTotal);
  }
  sink_.Clear();
  tarvik::ProgressCallback(1, 2, nullptr, nullptr);
  EXPECT_TRUE(sink_.Calls().empty());
}

struct NotifyRecordFields {
  std::string path, strError;
  LONG action = 0, kind = 0, codeError = 0, contState = 0, propState = 0, lockState = 0, revision = 0;
  bool lock = false;
};

NotifyRecordFields ReadRecord(IDispatch* dispatch) {
  NotifyRecordFields f;
  CComPtr<ISVNWcNotify> record;
  EXPECT_EQ(dispatch->QueryInterface(IID_ISVNWcNotify, reinterpret_cast<void**>(&record)), S_OK);
  if (!record) return f;
  CComBSTR path, strError;
  record->get_Path(&path);
  record->get_StrError(&strError);
  f.path = Utf8(path);
  f.strError = Utf8(strError);
  SvnWcNotifyAction action;
  SvnNodeKind kind;
  SvnWcNotifyState contState, propState;
  SvnWcNotifyLockState lockState;
  record->get_Action(&action);
  record->get_Kind(&kind);
  record->get_ContState(&contState);
  record->get_PropState(&propState);
  record->get_LockState(&lockState);
  f.action = action;
  f.kind = kind;
  f.contState = contState;
  f.propState = propState;
  f.lockState = lockState;
  record->get_CodeError(&f.codeError);
  record->get_Revision(&f.revision);
  CComPtr<ISVNLock> lock;
  record->get_Lock(&lock);
  f.lock = lock != nullptr;
  return f;
}

TEST_F(Callbacks, NotificationsBecomeRecords) {
  svn_error_t withMessage{};
  withMessage.apr_err = 155004;
  withMessage.message = "Working copy '/wc' locked";
  svn_error_t withoutMessage{};
  withoutMessage.apr_err = 200015;
  struct Row {
    const char* name;
    const char* path;
    int action, kind;
    svn_error_t* err;
    int contState, propState;
    long revision;
    std::string expectedPath, expectedStrError;
    LONG expectedCodeError;
  };
  const Row rows[] = {
      {"plain", "/wc/a.txt", svn_wc_notify_update_update, svn_node_file, nullptr, svn_wc_notify_state_changed,
       svn_wc_notify_state_unchanged, 7, "/wc/a.txt", "<null>", 0},
      {"with an error", "/wc", svn_wc_notify_failed_lock, svn_node_dir, &withMessage, 0, 0, -1, "/wc",
       "Working copy '/wc' locked", 155004},
      {"error without message", "/wc", svn_wc_notify_failed_unlock, svn_node_none, &withoutMessage, 0, 0, 0, "/wc",
       "<null>", 200015},
      {"no path, unknown action and kind", nullptr, 77, 7, nullptr, 12, 13, 2147483647, "<null>", "<null>", 0},
      {"non-ASCII path", "/wc/\xc3\xa9t\xc3\xa9", svn_wc_notify_add, svn_node_file, nullptr, 0, 0, 0,
       "/wc/\xc3\xa9t\xc3\xa9", "<null>", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sink_.Clear();
    svn_wc_notify_t notify{};
    notify.path = row.path;
    notify.action = static_cast<svn_wc_notify_action_t>(row.action);
    notify.kind = static_cast<svn_node_kind_t>(row.kind);
    notify.err = row.err;
    notify.content_state = static_cast<svn_wc_notify_state_t>(row.contState);
    notify.prop_state = static_cast<svn_wc_notify_state_t>(row.propState);
    notify.lock_state = svn_wc_notify_lock_state_locked;  // not carried
    notify.revision = row.revision;
    tarvik::NotifyBaton baton = {c_.relay.p, nullptr};
    tarvik::NotifyCallback(&baton, &notify, nullptr);

    std::vector<SinkCall> calls = sink_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dispid, 2);
    ASSERT_EQ(calls[0].args.size(), 1u);
    ASSERT_EQ(calls[0].args[0].vt, VT_DISPATCH);
    NotifyRecordFields f = ReadRecord(calls[0].args[0].pdispVal);
    EXPECT_EQ(f.path, row.expectedPath);
    EXPECT_EQ(f.action, row.action);
    EXPECT_EQ(f.kind, row.kind);
    EXPECT_EQ(f.codeError, row.expectedCodeError);
    EXPECT_EQ(f.strError, row.expectedStrError);
    EXPECT_EQ(f.contState, row.contState);
    EXPECT_EQ(f.propState, row.propState);
    EXPECT_EQ(f.revision, static_cast<LONG>(row.revision));
    EXPECT_EQ(f.lockState, 0);
    EXPECT_FALSE(f.lock);
  }
}

TEST_F(Callbacks, TheCollectorGetsTheRecordAfterTheSinks) {
  CComPtr<ISVNWcNotifyVector> collector;
  ASSERT_EQ(CoCreateInstance(CLSID_SVNWcNotifyVector, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNWcNotifyVector,
                             reinterpret_cast<void**>(&collector)),
            S_OK);
  std::vector<LONG> countsSeen;
  sink_.onInvoke = [&](const SinkCall&) {
    LONG count = -1;
    collector->get_Count(&count);
    countsSeen.push_back(count);
  };
  tarvik::NotifyBaton baton = {c_.relay.p, collector.p};
  for (const char* path : {"/wc/one", "/wc/two"}) {
    svn_wc_notify_t notify{};
    notify.path = path;
    notify.action = svn_wc_notify_add;
    tarvik::NotifyCallback(&baton, &notify, nullptr);
  }
  EXPECT_EQ(countsSeen, (std::vector<LONG>{0, 1}));
  std::vector<SinkCall> calls = sink_.Calls();
  LONG count = 0;
  ASSERT_EQ(collector->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(calls.size(), 2u);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ISVNWcNotify> item;
    ASSERT_EQ(collector->get_Item(i, &item), S_OK);
    EXPECT_EQ(Identity(item), Identity(calls[i - 1].args[0].pdispVal)) << i;  // the same objects, in order
  }
  sink_.onInvoke = nullptr;

  // Without a relay the record is still collected; without a baton nothing happens.
  baton.pRelay = nullptr;
  svn_wc_notify_t notify{};
  notify.path = "/wc/three";
  tarvik::NotifyCallback(&baton, &notify, nullptr);
  tarvik::NotifyCallback(nullptr, &notify, nullptr);
  EXPECT_EQ(collector->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(sink_.Calls().size(), 2u);
}

// The error's code and message, then cleared; nullopt for no error.
std::optional<std::pair<int, std::string>> TakeError(svn_error_t* error) {
  if (!error) return std::nullopt;
  std::pair<int, std::string> out{error->apr_err, error->message ? error->message : ""};
  EXPECT_EQ(error->child, nullptr);
  svn_error_clear(error);
  return out;
}

TEST_F(Callbacks, TheCancelCheckFiresIdleThenReadsTheFlag) {
  const std::pair<int, std::string> cancelled{200015, "Client request cancel"};  // SVN_ERR_CANCELLED
  EXPECT_EQ(TakeError(tarvik::CancelCallback(c_.relay.p)), std::nullopt);
  std::vector<SinkCall> calls = sink_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].dispid, 1);
  EXPECT_EQ(Identity(calls[0].args[0].pdispVal), Identity(c_.client));

  LONG flag = 7;
  EXPECT_EQ(c_.relay->CancelRequested(nullptr), E_POINTER);
  EXPECT_EQ(c_.relay->CancelRequested(&flag), S_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(c_.client->RequestCancelation(), S_OK);  // before any start-up
  EXPECT_EQ(c_.relay->CancelRequested(&flag), S_OK);
  EXPECT_EQ(flag, 1);
  // The flag stays set: every later check answers with the error.
  EXPECT_EQ(TakeError(tarvik::CancelCallback(c_.relay.p)), cancelled);
  EXPECT_EQ(TakeError(tarvik::CancelCallback(c_.relay.p)), cancelled);
  EXPECT_EQ(sink_.Calls().size(), 3u);

  // GetOption clears it again; a request made inside Idle counts at the same check.
  CComVariant value;
  EXPECT_EQ(c_.client->GetOption(SvnClientOptionAppartReentrantEvents, &value), S_OK);
  EXPECT_EQ(TakeError(tarvik::CancelCallback(c_.relay.p)), std::nullopt);
  sink_.onInvoke = [this](const SinkCall&) { c_.client->RequestCancelation(); };
  EXPECT_EQ(TakeError(tarvik::CancelCallback(c_.relay.p)), cancelled);
  sink_.onInvoke = nullptr;

  EXPECT_EQ(tarvik::CancelCallback(nullptr), nullptr);
}

TEST_F(Callbacks, TheLogMessageIsTheBaton) {
  const char* message = "commit message \xc3\xa9";
  const char* logMsg = "unset";
  const char* tmpFile = "unset";
  EXPECT_EQ(tarvik::LogMessageCallback(&logMsg, &tmpFile, nullptr, const_cast<char*>(message), nullptr), nullptr);
  EXPECT_EQ(logMsg, message);
  EXPECT_EQ(tmpFile, nullptr);
  logMsg = tmpFile = "unset";
  EXPECT_EQ(tarvik::LogMessageCallback(&logMsg, &tmpFile, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(logMsg, nullptr);
  EXPECT_EQ(tmpFile, nullptr);
}

// ---- Through GetStatus on a working copy ----

// A checked-out working copy whose trunk holds an external, so that a status walk notifies.
class StatusCallbacks : public Callbacks {
 protected:
  void SetUp() override {
    Callbacks::SetUp();
    repo_.Import({{"a.txt", "a\n"}, {"lib/b.txt", "b\n"}, {"trunk/c.txt", "c\n"}, {"trunk/d/e.txt", "e\n"}});
    wc_.emplace(config_, repo_.url());
    wc_->MakeExternal("trunk", "ext", repo_.Url("lib"));
    CComVariant configDir(config_.path().c_str());
    ASSERT_EQ(c_.client->SetOption(SvnClientOptionConfigDir, configDir), S_OK);
  }
  void TearDown() override {
    sink_.onInvoke = nullptr;
    Callbacks::TearDown();
  }

  HRESULT Status(ISVNClient6* client, ISVNWcStatusInfo** info) {
    CComBSTR path(std::u16string(wc_->path().begin(), wc_->path().end()).c_str());
    CComBSTR rev(u"HEAD");
    return client->GetStatus(path, VARIANT_TRUE, rev, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                             info);
  }

  SvnConfigDir config_;
  SvnRepository repo_{config_};
  std::optional<SvnWorkingCopy> wc_;
};

std::string ErrorDescription() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return std::string();
  CComBSTR text;
  info->GetDescription(&text);
  return Utf8(text);
}

TEST_F(StatusCallbacks, AWalkRaisesIdleAndNotifiesTheExternal) {
  CComPtr<ISVNWcStatusInfo> info;
  ASSERT_EQ(Status(c_.client, &info), S_OK);
  EXPECT_TRUE(info);
  std::vector<SinkCall> calls = sink_.Calls();
  size_t idles = 0;
  std::vector<NotifyRecordFields> notes;
  for (const SinkCall& call : calls) {
    EXPECT_EQ(call.thread, GetCurrentThreadId());
    if (call.dispid == 1) ++idles;
    if (call.dispid == 2) notes.push_back(ReadRecord(call.args[0].pdispVal));
  }
  EXPECT_GT(idles, 1u);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].action, svn_wc_notify_status_external);
  EXPECT_EQ(notes[0].path, wc_->Path("trunk/ext"));
  EXPECT_EQ(notes[0].codeError, 0);
}

TEST_F(StatusCallbacks, ACancellationBeforeTheOperationHasNoEffect) {
  ASSERT_EQ(c_.client->RequestCancelation(), S_OK);
  CComPtr<ISVNWcStatusInfo> info;
  EXPECT_EQ(Status(c_.client, &info), S_OK);
  EXPECT_TRUE(info);
}

TEST_F(StatusCallbacks, CancellingFromIdleEndsTheOperation) {
  int idles = 0;
  sink_.onInvoke = [&](const SinkCall& call) {
    if (call.dispid == 1 && ++idles == 2) c_.client->RequestCancelation();
  };
  CComPtr<ISVNWcStatusInfo> info;
  EXPECT_EQ(Status(c_.client, &info), DISP_E_EXCEPTION);
  EXPECT_FALSE(info);
  EXPECT_NE(ErrorDescription().find("Client request cancel"), std::string::npos) << ErrorDescription();
  EXPECT_EQ(idles, 2);  // the flag answers at the check that follows the request

  // A request taken back by GetOption before the next check is lost.
  idles = 0;
  sink_.onInvoke = [&](const SinkCall& call) {
    if (call.dispid != 1 || ++idles != 1) return;
    c_.client->RequestCancelation();
    CComVariant value;
    c_.client->GetOption(SvnClientOptionAppartReentrantEvents, &value);
  };
  info.Release();
  EXPECT_EQ(Status(c_.client, &info), S_OK);
  EXPECT_TRUE(info);
  EXPECT_GT(idles, 1);
}

TEST_F(StatusCallbacks, ASinkOfAnotherApartmentHearsOnItsOwnThreadUnlessCalledDirectly) {
  StaSinkThread sta(c_.point);
  for (bool reentrant : {false, true}) {
    SCOPED_TRACE(reentrant ? "direct calls" : "through the table");
    ASSERT_EQ(c_.SetReentrant(reentrant), S_OK);
    sta.sink().Clear();
    CComPtr<ISVNWcStatusInfo> info;
    // This thread is in the multithreaded apartment.
    ASSERT_EQ(Status(c_.client, &info), S_OK);
    std::vector<SinkCall> calls = sta.sink().Calls();
    size_t notes = 0;
    for (const SinkCall& call : calls) {
      EXPECT_EQ(call.thread, reentrant ? GetCurrentThreadId() : sta.threadId()) << call.dispid;
      if (call.dispid == 2) ++notes;
    }
    EXPECT_EQ(notes, 1u);
    EXPECT_GT(calls.size(), notes);  // Idle too
  }
}

TEST_F(StatusCallbacks, ASinkOfAnotherApartmentCancelsFromIdle) {
  StaSinkThread sta(c_.point, [this](const SinkCall& call) {
    if (call.dispid == 1) c_.client->RequestCancelation();  // takes no lock: the operation holds it
  });
  CComPtr<ISVNWcStatusInfo> info;
  EXPECT_EQ(Status(c_.client, &info), DISP_E_EXCEPTION);
  EXPECT_NE(ErrorDescription().find("Client request cancel"), std::string::npos) << ErrorDescription();
  std::vector<SinkCall> calls = sta.sink().Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].thread, sta.threadId());
}

// An STA sink reached through the table, its thread waited on by the operation: from inside
// WcNotify it lists the connections, connects and disconnects another sink, and disconnects
// itself. Each call returns at once, the sink hears nothing after it left, and the walk completes.
TEST_F(StatusCallbacks, AnStaSinkChangesTheConnectionsFromInsideAnEvent) {
  StaSinkThread* self = nullptr;
  RecordingSink other;
  std::vector<HRESULT> results;  // the sink's thread only, until the walk is over
  StaSinkThread sta(c_.point, [&](const SinkCall& call) {
    if (call.dispid != 2) return;
    CComPtr<IEnumConnections> connections;
    results.push_back(c_.point->EnumConnections(&connections));
    DWORD cookie = 0;
    results.push_back(c_.point->Advise(&other, &cookie));
    results.push_back(c_.point->Unadvise(cookie));
    results.push_back(self->UnadviseNow());
  });
  self = &sta;
  CComPtr<ISVNWcStatusInfo> info;
  EXPECT_EQ(CallWithDeadline([&] { return Status(c_.client, &info); }), S_OK);
  EXPECT_TRUE(info);
  EXPECT_EQ(results, std::vector<HRESULT>(4, S_OK));
  std::vector<SinkCall> calls = sta.sink().Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().dispid, 2);  // nothing after the sink left
  for (const SinkCall& call : calls) EXPECT_EQ(call.thread, sta.threadId());
  EXPECT_TRUE(other.Calls().empty());
  EXPECT_EQ(other.refs(), 0);
}

// A locked method called by an STA sink whose apartment the operation waits on fails at once; a
// call from an unrelated thread still waits for the operation to end, and then succeeds.
TEST_F(StatusCallbacks, ALockedMethodFromTheApartmentTheOperationWaitsOnIsRefused) {
  std::vector<HRESULT> refused;   // the sink's thread only, until the walk is over
  std::vector<ErrorText> errors;  // likewise
  std::atomic<bool> unrelatedReturned{false};
  std::vector<bool> seenDuringTheWalk;  // likewise
  std::thread unrelated;
  HRESULT unrelatedResult = E_PENDING;
  StaSinkThread sta(c_.point, [&](const SinkCall& call) {
    seenDuringTheWalk.push_back(unrelatedReturned);
    if (call.dispid == 2) {
      VARIANT value;
      VariantInit(&value);
      refused.push_back(c_.client->GetOption(SvnClientOptionAppartReentrantEvents, &value));
      errors.push_back(client_test::TakeError());
      refused.push_back(c_.client->ReleaseClient());
      errors.push_back(client_test::TakeError());
    }
    if (call.dispid == 1 && !unrelated.joinable()) {
      unrelated = std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        VARIANT value;
        VariantInit(&value);
        unrelatedResult = c_.client->GetOption(SvnClientOptionAppartReentrantEvents, &value);
        unrelatedReturned = true;
        CoUninitialize();
      });
    }
  });
  CComPtr<ISVNWcStatusInfo> info;
  EXPECT_EQ(CallWithDeadline([&] { return Status(c_.client, &info); }), S_OK);
  EXPECT_TRUE(info);
  ASSERT_TRUE(unrelated.joinable());
  unrelated.join();
  EXPECT_EQ(unrelatedResult, S_OK);
  EXPECT_EQ(seenDuringTheWalk, std::vector<bool>(seenDuringTheWalk.size(), false));

  EXPECT_EQ(refused, std::vector<HRESULT>(2, RPC_E_CALL_REJECTED));
  ASSERT_EQ(errors.size(), 2u);
  for (const ErrorText& error : errors) {
    EXPECT_EQ(error.description, "The client is running an operation that is waiting for this apartment");
    EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
    EXPECT_EQ(error.guid, IID_ISVNClient);
  }
}

}  // namespace
}  // namespace client_test
