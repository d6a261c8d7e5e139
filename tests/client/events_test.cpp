// The client's connection point: cookies and growth, its errors, the three events and their
// arguments, sinks that leave or join during an event, the enumeration, and delivery to a sink
// that lives in a single-threaded apartment.
#include <gtest/gtest.h>

#include <atl.h>

#include "event_sink.h"
#include "rilo_fixture.h"

namespace client_test {
namespace {

using Events = rilo_test::RegisteredRilo;

CComPtr<ISVNWcNotify> NewNotifyRecord() {
  CComPtr<ISVNWcNotify> record;
  EXPECT_EQ(CoCreateInstance(CLSID_SVNWcNotify, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNWcNotify,
                             reinterpret_cast<void**>(&record)),
            S_OK);
  return record;
}

// (cookie, identity) of every connection that EnumConnections lists, in its order.
std::vector<std::pair<DWORD, CComPtr<IUnknown>>> Connections(IConnectionPoint* point) {
  std::vector<std::pair<DWORD, CComPtr<IUnknown>>> out;
  CComPtr<IEnumConnections> connections;
  EXPECT_EQ(point->EnumConnections(&connections), S_OK);
  if (!connections) return out;
  CONNECTDATA data[16];
  ULONG fetched = 0;
  EXPECT_EQ(connections->Next(16, data, &fetched), S_FALSE);
  for (ULONG i = 0; i < fetched; ++i) {
    CComPtr<IUnknown> sink;
    sink.Attach(data[i].pUnk);  // the caller owns the reference it is given
    out.emplace_back(data[i].dwCookie, Identity(sink));
  }
  return out;
}

TEST_F(Events, CookiesTakeTheLowestFreeSlotAndTheArrayDoubles) {
  EventClient c = EventClient::Create();
  RecordingSink sinks[6];
  EXPECT_EQ(c.Advise(&sinks[0]), 1u);
  EXPECT_EQ(c.Advise(&sinks[1]), 2u);
  EXPECT_EQ(sinks[0].refs(), 2);  // the array's and the table's
  EXPECT_EQ(c.point->Unadvise(1), S_OK);
  EXPECT_EQ(sinks[0].refs(), 0);
  EXPECT_EQ(c.Advise(&sinks[2]), 1u);
  EXPECT_EQ(c.Advise(&sinks[3]), 3u);
  EXPECT_EQ(c.Advise(&sinks[4]), 4u);
  EXPECT_EQ(c.Advise(&sinks[5]), 5u);  // the fifth sink makes 8 slots

  EXPECT_EQ(c.relay->RelayWcProgress(1, 2), S_OK);
  EXPECT_TRUE(sinks[0].Calls().empty());
  for (int i = 1; i < 6; ++i) EXPECT_EQ(sinks[i].Dispids(), std::vector<DISPID>{3}) << i;

  for (DWORD cookie = 1; cookie <= 5; ++cookie) EXPECT_EQ(c.point->Unadvise(cookie), S_OK);
  for (const RecordingSink& sink : sinks) EXPECT_EQ(sink.refs(), 0);
}

TEST_F(Events, AdviseRefusals) {
  EventClient c = EventClient::Create();
  PlainUnknown onlyUnknown;
  PlainUnknown failingQuery(E_FAIL);
  RecordingSink sink;
  struct Row {
    const char* name;
    IUnknown* sink;
    bool cookiePointer;
    HRESULT expected;
  };
  const Row rows[] = {
      {"null sink", nullptr, true, E_POINTER},
      {"null cookie pointer", &sink, false, E_POINTER},
      {"no events interface", &onlyUnknown, true, CONNECT_E_CANNOTCONNECT},
      {"query fails otherwise", &failingQuery, true, E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DWORD cookie = 0xdeadbeef;
    EXPECT_EQ(c.point->Advise(row.sink, row.cookiePointer ? &cookie : nullptr), row.expected);
    if (row.cookiePointer) {
      EXPECT_EQ(cookie, 0u);
    }
  }
  EXPECT_EQ(onlyUnknown.refs(), 0);
  EXPECT_EQ(failingQuery.refs(), 0);
  EXPECT_EQ(sink.refs(), 0);
  EXPECT_TRUE(Connections(c.point).empty());
  // Nothing was left behind: the next connection still gets the first cookie.
  EXPECT_EQ(c.Advise(&sink), 1u);
  EXPECT_EQ(c.point->Unadvise(1), S_OK);
}

TEST_F(Events, UnadviseOfNoConnection) {
  EventClient c = EventClient::Create();
  RecordingSink sink;
  EXPECT_EQ(c.point->Unadvise(1), CONNECT_E_NOCONNECTION);  // before any connection
  ASSERT_EQ(c.Advise(&sink), 1u);
  for (DWORD cookie : {0u, 3u, 4u, 5u, 77u, 0xFFFFFFFFu})
    EXPECT_EQ(c.point->Unadvise(cookie), CONNECT_E_NOCONNECTION) << cookie;
  EXPECT_EQ(sink.refs(), 2);
  EXPECT_EQ(c.point->Unadvise(1), S_OK);
  EXPECT_EQ(c.point->Unadvise(1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(sink.refs(), 0);
}

TEST_F(Events, ThePointNamesItsInterfaceAndItsContainer) {
  EventClient c = EventClient::Create();
  EXPECT_EQ(c.point->GetConnectionInterface(nullptr), E_POINTER);
  IID iid = IID_NULL;
  EXPECT_EQ(c.point->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(iid == DIID__ISVNClientEvents);

  CComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(c.point->GetConnectionPointContainer(&container), S_OK);
  EXPECT_EQ(Identity(container), Identity(c.client));

  CComPtr<IConnectionPoint> again;
  EXPECT_EQ(c.point->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(again.p, c.point.p);
  CComPtr<IDispatch> none;
  EXPECT_EQ(c.point->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  EXPECT_EQ(none.p, nullptr);
}

TEST_F(Events, EachEventReachesEverySinkWithItsArguments) {
  for (bool reentrant : {false, true}) {
    SCOPED_TRACE(reentrant ? "direct calls" : "through the table");
    EventClient c = EventClient::Create();
    ASSERT_EQ(c.SetReentrant(reentrant), S_OK);
    CComPtr<ISVNWcNotify> record = NewNotifyRecord();
    RecordingSink sinks[2];
    c.Advise(&sinks[0]);
    c.Advise(&sinks[1]);

    EXPECT_EQ(c.relay->RelayIdle(), S_OK);
    EXPECT_EQ(c.relay->RelayWcNotify(record), S_OK);
    EXPECT_EQ(c.relay->RelayWcProgress(5, 10), S_OK);

    for (const RecordingSink& sink : sinks) {
      std::vector<SinkCall> calls = sink.Calls();
      ASSERT_EQ(calls.size(), 3u);
      for (const SinkCall& call : calls) {
        EXPECT_TRUE(call.iidNull);
        EXPECT_EQ(call.lcid, static_cast<LCID>(LOCALE_USER_DEFAULT));
        EXPECT_EQ(call.flags, DISPATCH_METHOD);
        EXPECT_EQ(call.namedArgs, 0u);
        EXPECT_TRUE(call.hasResult);
        EXPECT_EQ(call.thread, GetCurrentThreadId());
      }
      EXPECT_EQ(calls[0].dispid, 1);
      ASSERT_EQ(calls[0].args.size(), 1u);
      ASSERT_EQ(calls[0].args[0].vt, VT_DISPATCH);
      EXPECT_EQ(Identity(calls[0].args[0].pdispVal), Identity(c.client));  // Idle hands over the client

      EXPECT_EQ(calls[1].dispid, 2);
      ASSERT_EQ(calls[1].args.size(), 1u);
      ASSERT_EQ(calls[1].args[0].vt, VT_DISPATCH);
      EXPECT_EQ(Identity(calls[1].args[0].pdispVal), Identity(record));

      EXPECT_EQ(calls[2].dispid, 3);
      ASSERT_EQ(calls[2].args.size(), 2u);
      EXPECT_EQ(calls[2].args[0].vt, VT_I4);
      EXPECT_EQ(calls[2].args[0].lVal, 10);  // total comes first: the last argument
      EXPECT_EQ(calls[2].args[1].vt, VT_I4);
      EXPECT_EQ(calls[2].args[1].lVal, 5);
    }
    for (RecordingSink& sink : sinks) sink.Clear();  // drops the recorded arguments' references
    EXPECT_EQ(sinks[0].refs(), 2);  // every fetched pointer was given back
    EXPECT_EQ(c.point->Unadvise(1), S_OK);
    EXPECT_EQ(c.point->Unadvise(2), S_OK);
  }
}

TEST_F(Events, WithoutSinksEventsSucceedAndCallNobody) {
  EventClient c = EventClient::Create();
  CComPtr<ISVNWcNotify> record = NewNotifyRecord();
  EXPECT_EQ(c.relay->RelayIdle(), S_OK);
  EXPECT_EQ(c.relay->RelayWcNotify(record), S_OK);
  EXPECT_EQ(c.relay->RelayWcProgress(1, 1), S_OK);

  RecordingSink gone;
  ASSERT_EQ(c.Advise(&gone), 1u);
  ASSERT_EQ(c.point->Unadvise(1), S_OK);
  EXPECT_EQ(c.relay->RelayIdle(), S_OK);
  EXPECT_TRUE(gone.Calls().empty());
}

TEST_F(Events, AFailingSinkStopsNeitherTheOthersNorTheRelay) {
  EventClient c = EventClient::Create();
  RecordingSink failing, after;
  failing.result = E_FAIL;
  c.Advise(&failing);
  c.Advise(&after);
  EXPECT_EQ(c.relay->RelayWcProgress(1, 2), S_OK);
  EXPECT_EQ(failing.Dispids(), std::vector<DISPID>{3});
  EXPECT_EQ(after.Dispids(), std::vector<DISPID>{3});
}

TEST_F(Events, SinksLeavingOrJoiningDuringAnEvent) {
  for (bool reentrant : {false, true}) {
    SCOPED_TRACE(reentrant ? "direct calls" : "through the table");
    EventClient c = EventClient::Create();
    ASSERT_EQ(c.SetReentrant(reentrant), S_OK);
    CComPtr<ISVNWcNotify> record = NewNotifyRecord();
    RecordingSink leaver, stayers[3], late;
    // Fills the four slots; from inside its first WcNotify the leaver connects a fifth sink, beyond
    // the slots that the running event walks, and then disconnects itself.
    leaver.onInvoke = [&](const SinkCall& call) {
      if (call.dispid == 2 && late.refs() == 0) {
        EXPECT_EQ(c.Advise(&late), 5u);
        EXPECT_EQ(c.point->Unadvise(1), S_OK);
      }
    };
    ASSERT_EQ(c.Advise(&leaver), 1u);
    for (RecordingSink& sink : stayers) c.Advise(&sink);

    EXPECT_EQ(c.relay->RelayWcNotify(record), S_OK);
    EXPECT_EQ(c.relay->RelayWcNotify(record), S_OK);
    EXPECT_EQ(leaver.Calls().size(), 1u);
    for (const RecordingSink& sink : stayers) EXPECT_EQ(sink.Calls().size(), 2u);
    EXPECT_EQ(late.Calls().size(), 1u);  // only the second event
    EXPECT_EQ(leaver.refs(), 0);
    for (DWORD cookie : {2u, 3u, 4u, 5u}) EXPECT_EQ(c.point->Unadvise(cookie), S_OK);
  }
}

TEST_F(Events, EnumConnectionsListsTheSinksInCookieOrder) {
  for (bool reentrant : {false, true}) {
    SCOPED_TRACE(reentrant ? "direct pointers" : "from the table");
    EventClient c = EventClient::Create();
    ASSERT_EQ(c.SetReentrant(reentrant), S_OK);
    EXPECT_EQ(c.point->EnumConnections(nullptr), E_POINTER);
    EXPECT_TRUE(Connections(c.point).empty());

    RecordingSink a, b, gone;
    ASSERT_EQ(c.Advise(&a), 1u);
    ASSERT_EQ(c.Advise(&gone), 2u);
    ASSERT_EQ(c.Advise(&b), 3u);
    ASSERT_EQ(c.point->Unadvise(2), S_OK);
    auto listed = Connections(c.point);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].first, 1u);
    EXPECT_EQ(listed[0].second, Identity(&a));
    EXPECT_EQ(listed[1].first, 3u);
    EXPECT_EQ(listed[1].second, Identity(&b));
    listed.clear();
    EXPECT_EQ(a.refs(), 2);  // the enumerator gave back what it took
    EXPECT_EQ(b.refs(), 2);
    EXPECT_EQ(gone.refs(), 0);
    EXPECT_EQ(c.point->Unadvise(1), S_OK);
    EXPECT_EQ(c.point->Unadvise(3), S_OK);
  }
}

TEST_F(Events, ReleasingTheClientLetsGoOfItsSinks) {
  RecordingSink sinks[2];
  {
    EventClient c = EventClient::Create();
    c.Advise(&sinks[0]);
    c.Advise(&sinks[1]);
    EXPECT_EQ(sinks[1].refs(), 2);
  }
  EXPECT_EQ(sinks[0].refs(), 0);
  EXPECT_EQ(sinks[1].refs(), 0);
}

TEST_F(Events, ASinkInASingleThreadedApartmentHearsOnItsOwnThreadUnlessCalledDirectly) {
  EventClient c = EventClient::Create();
  CComPtr<ISVNWcNotify> record = NewNotifyRecord();
  StaSinkThread sta(c.point);
  ASSERT_EQ(sta.cookie(), 1u);

  // This thread is in the multithreaded apartment, as an operation's thread would be.
  EXPECT_EQ(c.relay->RelayWcNotify(record), S_OK);
  ASSERT_EQ(c.SetReentrant(true), S_OK);
  EXPECT_EQ(c.relay->RelayWcNotify(record), S_OK);
  ASSERT_EQ(c.SetReentrant(false), S_OK);
  EXPECT_EQ(c.relay->RelayWcProgress(7, 8), S_OK);

  std::vector<SinkCall> calls = sta.sink().Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].thread, sta.threadId());
  EXPECT_EQ(calls[1].thread, GetCurrentThreadId());
  EXPECT_EQ(calls[2].thread, sta.threadId());
  ASSERT_EQ(calls[0].args.size(), 1u);
  ASSERT_EQ(calls[0].args[0].vt, VT_DISPATCH);
  EXPECT_EQ(Identity(calls[0].args[0].pdispVal), Identity(record));  // the record is free-threaded
  ASSERT_EQ(calls[2].args.size(), 2u);
  EXPECT_EQ(calls[2].args[0].lVal, 8);
  EXPECT_EQ(calls[2].args[1].lVal, 7);
}

}  // namespace
}  // namespace client_test
