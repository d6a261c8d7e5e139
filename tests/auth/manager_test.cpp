// The authentication manager: cookies, holder counts, revocation, its place as every provider's
// first sink, the singleton under concurrent first use, and the end of providers nobody holds.
#include <gtest/gtest.h>

#include <atl.h>

#include <thread>
#include <vector>

#include "auth_test_util.h"
#include "rilo_fixture.h"

namespace auth_test {
namespace {

class ManagerTest : public ManagerFixture {
 protected:
  LONG Create(CComPtr<ISVNAuthProvider>& provider) {
    LONG cookie = -7;
    EXPECT_EQ(manager_->CreateAuthProvider(&provider, &cookie), S_OK);
    EXPECT_TRUE(provider);
    return cookie;
  }
  LONG Create() {
    CComPtr<ISVNAuthProvider> provider;
    return Create(provider);
  }
};

TEST_F(ManagerTest, CookiesStartAtOneAndTheLowestFreeComesFirst) {
  CComPtr<ISVNAuthProvider> first, second;
  EXPECT_EQ(Create(first), 1);
  EXPECT_EQ(Create(second), 2);
  EXPECT_NE(first.p, second.p);

  // The provider knows its cookie and has the manager as its first connection.
  for (auto [provider, cookie] : {std::pair<ISVNAuthProvider*, LONG>{first, 1}, {second, 2}}) {
    LONG known = 0;
    EXPECT_EQ(provider->get_Cookie(&known), S_OK);
    EXPECT_EQ(known, cookie);
    auto connections = Connections(provider);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].first, 1u);
    EXPECT_EQ(connections[0].second, Identity(manager_));
  }

  EXPECT_EQ(manager_->ReleaseAuthProvider(1), S_OK);
  EXPECT_TRUE(Connections(first).empty());  // the manager let go of the provider it no longer holds
  EXPECT_EQ(Create(), 1);
  EXPECT_EQ(Create(), 3);
  for (LONG cookie : {1, 2, 3}) EXPECT_EQ(manager_->ReleaseAuthProvider(cookie), S_OK);
}

TEST_F(ManagerTest, AFullTableRefusesAndLeavesTheResultsAlone) {
  for (LONG expected = 1; expected <= 100; ++expected) ASSERT_EQ(Create(), expected);
  ISVNAuthProvider* provider = reinterpret_cast<ISVNAuthProvider*>(0xdeadbeef);
  LONG cookie = 0xdead;
  EXPECT_EQ(manager_->CreateAuthProvider(&provider, &cookie), E_FAIL);
  EXPECT_EQ(provider, reinterpret_cast<ISVNAuthProvider*>(0xdeadbeef));
  EXPECT_EQ(cookie, 0xdead);

  EXPECT_EQ(manager_->ReleaseAuthProvider(57), S_OK);
  EXPECT_EQ(Create(), 57);
  for (LONG c = 1; c <= 100; ++c) EXPECT_EQ(manager_->ReleaseAuthProvider(c), S_OK);
  EXPECT_EQ(Create(), 1);
  EXPECT_EQ(manager_->ReleaseAuthProvider(1), S_OK);
}

TEST_F(ManagerTest, NullResultPointers) {
  CComPtr<ISVNAuthProvider> provider;
  LONG cookie = 0;
  EXPECT_EQ(manager_->CreateAuthProvider(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(manager_->CreateAuthProvider(&provider, nullptr), E_POINTER);
  EXPECT_FALSE(provider);
  EXPECT_EQ(Create(), 1);  // nothing was taken
  // A retrieval without a place for its result still counts one more holder.
  EXPECT_EQ(manager_->RetrieveAuthProvider(1, nullptr), E_POINTER);
  EXPECT_EQ(manager_->ReleaseAuthProvider(1), S_OK);
  EXPECT_EQ(manager_->ReleaseAuthProvider(1), S_OK);
  EXPECT_EQ(manager_->ReleaseAuthProvider(1), E_INVALIDARG);
}

TEST_F(ManagerTest, EveryHolderReleasesOnce) {
  CComPtr<ISVNAuthProvider> created;
  const LONG cookie = Create(created);
  for (int i = 0; i < 2; ++i) {
    CComPtr<ISVNAuthProvider> retrieved;
    EXPECT_EQ(manager_->RetrieveAuthProvider(cookie, &retrieved), S_OK);
    EXPECT_EQ(retrieved.p, created.p);
  }
  EXPECT_EQ(manager_->AddRefAuthProvider(cookie), S_OK);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(manager_->ReleaseAuthProvider(cookie), S_OK) << i;
  EXPECT_EQ(manager_->ReleaseAuthProvider(cookie), E_INVALIDARG);
  CComPtr<ISVNAuthProvider> gone;
  EXPECT_EQ(manager_->RetrieveAuthProvider(cookie, &gone), E_INVALIDARG);
}

TEST_F(ManagerTest, CookiesThatNameNoProvider) {
  EXPECT_EQ(Create(), 1);
  for (LONG cookie : {0, -1, 101, 2, 0x7fffffff}) {
    SCOPED_TRACE(cookie);
    ISVNAuthProvider* provider = reinterpret_cast<ISVNAuthProvider*>(0xdeadbeef);
    EXPECT_EQ(manager_->RetrieveAuthProvider(cookie, &provider), E_INVALIDARG);
    EXPECT_EQ(provider, reinterpret_cast<ISVNAuthProvider*>(0xdeadbeef));
    EXPECT_EQ(manager_->AddRefAuthProvider(cookie), E_INVALIDARG);
    EXPECT_EQ(manager_->ReleaseAuthProvider(cookie), E_INVALIDARG);
    EXPECT_EQ(manager_->RevokeAuthProvider(cookie), S_OK);
  }
  EXPECT_EQ(manager_->ReleaseAuthProvider(1), S_OK);
}

TEST_F(ManagerTest, RevocationFreesTheCookieButNotTheProvider) {
  CComPtr<ISVNAuthProvider> revoked;
  const LONG cookie = Create(revoked);
  EXPECT_EQ(manager_->AddRefAuthProvider(cookie), S_OK);
  EXPECT_EQ(manager_->RevokeAuthProvider(cookie), S_OK);  // whatever its count
  EXPECT_EQ(manager_->RevokeAuthProvider(cookie), S_OK);
  EXPECT_EQ(manager_->ReleaseAuthProvider(cookie), E_INVALIDARG);
  CComPtr<ISVNAuthProvider> none;
  EXPECT_EQ(manager_->RetrieveAuthProvider(cookie, &none), E_INVALIDARG);

  // The cookie goes to the next provider; the revoked one keeps the manager as its first sink, so
  // the manager still answers it ahead of a host's sink.
  CComPtr<ISVNAuthProvider> next;
  EXPECT_EQ(Create(next), cookie);
  EXPECT_NE(next.p, revoked.p);
  auto connections = Connections(revoked);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].second, Identity(manager_));
  AuthSink host;
  DWORD advise = 0;
  ASSERT_EQ(PointOf(revoked)->Advise(&host, &advise), S_OK);
  EXPECT_EQ(advise, 2u);
  EXPECT_EQ(revoked->FireAskEvent(SVNAuthProviderAskUser, revoked), S_OK);
  EXPECT_EQ(host.Asks(), std::vector<SVNAuthProviderAsk>{SVNAuthProviderAskUser});
  EXPECT_EQ(manager_->ReleaseAuthProvider(cookie), S_OK);
  revoked.Release();
  EXPECT_EQ(host.refs(), 0);  // the revoked provider ended with its last holder
}

TEST_F(ManagerTest, OneManagerForConcurrentFirstRequests) {
  constexpr int kThreads = 8;
  std::vector<CComPtr<IUnknown>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&seen, i] {
      ASSERT_EQ(CoInitializeEx(nullptr, i % 2 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED), S_OK);
      CComPtr<ISVNAuthManager> manager = Manager();
      seen[i] = Identity(manager);
      CoUninitialize();
    });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& identity : seen) EXPECT_EQ(identity.p, Identity(manager_).p);

  // IDispatch is no way in, although ISVNAuthManager answers its methods.
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(manager_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), E_NOINTERFACE);
  UINT count = 0;
  EXPECT_EQ(manager_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
}

TEST_F(ManagerTest, ConcurrentHoldersNeverShareACookie) {
  constexpr int kThreads = 8, kRounds = 40;
  std::vector<std::vector<LONG>> cookies(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([this, &cookies, i] {
      ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
      for (int round = 0; round < kRounds; ++round) {
        CComPtr<ISVNAuthProvider> provider;
        LONG cookie = 0;
        ASSERT_EQ(manager_->CreateAuthProvider(&provider, &cookie), S_OK);
        LONG known = 0;
        provider->get_Cookie(&known);
        EXPECT_EQ(known, cookie);  // nobody else was handed this cookie meanwhile
        CComPtr<ISVNAuthProvider> again;
        EXPECT_EQ(manager_->RetrieveAuthProvider(cookie, &again), S_OK);
        EXPECT_EQ(again.p, provider.p);
        EXPECT_EQ(manager_->ReleaseAuthProvider(cookie), S_OK);
        EXPECT_EQ(manager_->ReleaseAuthProvider(cookie), S_OK);
        cookies[i].push_back(cookie);
      }
      CoUninitialize();
    });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& list : cookies)
    for (LONG cookie : list) EXPECT_TRUE(cookie >= 1 && cookie <= kThreads) << cookie;
  EXPECT_EQ(Create(), 1);  // every cookie came back
  EXPECT_EQ(manager_->ReleaseAuthProvider(1), S_OK);
}

// A provider nobody holds any more ends: its sinks are let go and the module may unload.
TEST_F(ManagerTest, AProviderEndsWithItsLastHolder) {
  struct Row {
    const char* name;
    bool revoke;      // the cookie is revoked instead of released
    bool madeInSta;   // the provider is made on a thread of its own apartment, which has ended
  };
  const Row rows[] = {{"released", false, false}, {"revoked", true, false}, {"made in an ended apartment", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AuthSink host;
    CComPtr<ISVNAuthProvider> provider;
    LONG cookie = 0;
    auto make = [&] {
      ASSERT_EQ(manager_->CreateAuthProvider(&provider, &cookie), S_OK);
      ASSERT_EQ(provider->InitEnd(VARIANT_FALSE, VARIANT_FALSE), S_OK);
      DWORD advise = 0;
      ASSERT_EQ(PointOf(provider)->Advise(&host, &advise), S_OK);
    };
    if (row.madeInSta) {
      std::thread sta([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        make();
        CoUninitialize();
      });
      sta.join();
    } else {
      make();
    }
    ASSERT_TRUE(provider);
    EXPECT_EQ(host.refs(), 1);
    EXPECT_EQ(row.revoke ? manager_->RevokeAuthProvider(cookie) : manager_->ReleaseAuthProvider(cookie), S_OK);
    EXPECT_EQ(host.refs(), 1);  // still held here
    provider.Release();
    EXPECT_EQ(host.refs(), 0);
    manager_.Release();
    EXPECT_EQ(rilo_test::CallExport("DllCanUnloadNow"), S_OK);
    manager_ = Manager();
  }
}

}  // namespace
}  // namespace auth_test
