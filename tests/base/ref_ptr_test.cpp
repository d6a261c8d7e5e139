#include <gtest/gtest.h>
#include <platform.h>

#include <utility>

#include "base/ref_ptr.h"

namespace {

// Counts its references; the test owns the object, so a Release to zero does not free it.
struct Counted : IUnknown {
  ULONG refs = 1;
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

using platform::RefPtr;

TEST(RefPtr, TakesAndGivesBackExactlyTheReferencesItOwns) {
  Counted obj;
  {
    RefPtr<Counted> p(&obj);
    EXPECT_EQ(2u, obj.refs);
    RefPtr<Counted> copy = p;
    EXPECT_EQ(3u, obj.refs);
    RefPtr<Counted> moved = std::move(copy);
    EXPECT_EQ(3u, obj.refs);
    EXPECT_FALSE(copy);
    p = moved;  // the same object: one reference taken, one given up
    EXPECT_EQ(3u, obj.refs);
    p = nullptr;
    EXPECT_EQ(2u, obj.refs);
  }
  EXPECT_EQ(1u, obj.refs);
}

TEST(RefPtr, AdoptDetachAndReceiveTransferWithoutCounting) {
  Counted obj;
  {
    RefPtr<Counted> p = RefPtr<Counted>::Adopt(&obj);
    EXPECT_EQ(1u, obj.refs);
    EXPECT_EQ(&obj, p.Detach());
    EXPECT_FALSE(p);
    EXPECT_EQ(1u, obj.refs);
  }
  EXPECT_EQ(1u, obj.refs);

  Counted other;
  RefPtr<Counted> p(&obj);
  EXPECT_EQ(2u, obj.refs);
  // An out-parameter slot: what was held goes first, what the callee writes is adopted.
  Counted** slot = p.Receive();
  EXPECT_EQ(1u, obj.refs);
  EXPECT_EQ(nullptr, *slot);
  *slot = &other;
  EXPECT_EQ(&other, p.get());
  EXPECT_EQ(1u, other.refs);
  p.Reset();
  EXPECT_EQ(0u, other.refs);
  p.Reset();  // twice is harmless
  EXPECT_EQ(0u, other.refs);
}

}  // namespace
