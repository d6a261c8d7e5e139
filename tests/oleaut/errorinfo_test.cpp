#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "oleaut_test_util.h"

using oleaut_test::Text;
using oleaut_test::UniqueBstr;

namespace {

// Releases an interface pointer at the end of the scope.
template <class T>
struct Ref {
  T* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
};

// An IErrorInfo that only counts its references (atomically: the slot of another thread may
// release it).
class CountingErrorInfo final : public IErrorInfo {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetGUID(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetSource(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDescription(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetHelpFile(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetHelpContext(DWORD*) override { return E_NOTIMPL; }
  std::atomic<ULONG> refs{1};
};

const GUID kSomeGuid = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(ErrorInfo, ObjectHoldsWhatIsSet) {
  Ref<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(&create.p), S_OK);
  Ref<IErrorInfo> info;
  ASSERT_EQ(create.p->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info.p)), S_OK);

  // A fresh object is empty.
  GUID guid = kSomeGuid;
  ASSERT_EQ(info.p->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, GUID_NULL);
  BSTR text = reinterpret_cast<BSTR>(1);
  ASSERT_EQ(info.p->GetDescription(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  DWORD context = 99;
  ASSERT_EQ(info.p->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 0u);

  OLECHAR source[] = u"Lib.Class.1";
  OLECHAR description[] = u"It failed";
  OLECHAR help[] = u"help.chm";
  ASSERT_EQ(create.p->SetGUID(kSomeGuid), S_OK);
  ASSERT_EQ(create.p->SetSource(source), S_OK);
  ASSERT_EQ(create.p->SetDescription(description), S_OK);
  ASSERT_EQ(create.p->SetHelpFile(help), S_OK);
  ASSERT_EQ(create.p->SetHelpContext(42), S_OK);

  struct Case {
    HRESULT (STDMETHODCALLTYPE IErrorInfo::*get)(BSTR*);
    const char16_t* expect;
  };
  const Case cases[] = {{&IErrorInfo::GetSource, u"Lib.Class.1"},
                        {&IErrorInfo::GetDescription, u"It failed"},
                        {&IErrorInfo::GetHelpFile, u"help.chm"}};
  for (const Case& c : cases) {
    BSTR raw = nullptr;
    ASSERT_EQ((info.p->*c.get)(&raw), S_OK);
    UniqueBstr owner(raw);
    EXPECT_EQ(Text(raw), c.expect);
    EXPECT_EQ((info.p->*c.get)(nullptr), E_INVALIDARG);
  }
  ASSERT_EQ(info.p->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, kSomeGuid);
  ASSERT_EQ(info.p->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 42u);

  // Setting NULL clears a string again.
  ASSERT_EQ(create.p->SetDescription(nullptr), S_OK);
  ASSERT_EQ(info.p->GetDescription(&text), S_OK);
  EXPECT_EQ(text, nullptr);
}

TEST(ErrorInfo, ObjectIdentityAndInterfaces) {
  Ref<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(&create.p), S_OK);
  Ref<IUnknown> from_create, from_info;
  Ref<IErrorInfo> info;
  ASSERT_EQ(create.p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&from_create.p)), S_OK);
  ASSERT_EQ(create.p->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info.p)), S_OK);
  ASSERT_EQ(info.p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&from_info.p)), S_OK);
  EXPECT_EQ(from_create.p, from_info.p);
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(info.p->QueryInterface(IID_ISupportErrorInfo, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(info.p->QueryInterface(IID_IErrorInfo, nullptr), E_POINTER);
  EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
  EXPECT_EQ(__uuidof(IErrorInfo), IID_IErrorInfo);
  EXPECT_EQ(__uuidof(ICreateErrorInfo), IID_ICreateErrorInfo);
  EXPECT_EQ(__uuidof(ISupportErrorInfo), IID_ISupportErrorInfo);
  const GUID expected = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
  EXPECT_EQ(IID_IErrorInfo, expected);
}

TEST(ErrorInfo, SlotHoldsAReferenceAndGetClearsIt) {
  CountingErrorInfo error;
  IErrorInfo* got = reinterpret_cast<IErrorInfo*>(1);
  EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
  EXPECT_EQ(got, nullptr);

  ASSERT_EQ(SetErrorInfo(0, &error), S_OK);
  EXPECT_EQ(error.refs, 2u);
  ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
  EXPECT_EQ(got, &error);
  EXPECT_EQ(error.refs, 2u);  // handed over, not added
  got->Release();
  EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
  EXPECT_EQ(got, nullptr);

  // Setting again replaces and releases; NULL clears.
  CountingErrorInfo second;
  ASSERT_EQ(SetErrorInfo(0, &error), S_OK);
  ASSERT_EQ(SetErrorInfo(0, &second), S_OK);
  EXPECT_EQ(error.refs, 1u);
  EXPECT_EQ(second.refs, 2u);
  ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(second.refs, 1u);
  EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);

  EXPECT_EQ(SetErrorInfo(1, &error), E_INVALIDARG);
  EXPECT_EQ(error.refs, 1u);
  EXPECT_EQ(GetErrorInfo(1, &got), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST(ErrorInfo, SlotIsPerThreadAndGoesWithTheThread) {
  CountingErrorInfo mine, theirs;
  ASSERT_EQ(SetErrorInfo(0, &mine), S_OK);
  HRESULT seen_there = E_FAIL;
  std::thread other([&] {
    IErrorInfo* got = nullptr;
    seen_there = GetErrorInfo(0, &got);
    // Left in the slot: the thread's end releases it.
    SetErrorInfo(0, &theirs);
  });
  other.join();
  EXPECT_EQ(seen_there, S_FALSE);
  EXPECT_EQ(theirs.refs, 1u);
  IErrorInfo* got = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
  EXPECT_EQ(got, &mine);
  got->Release();
  EXPECT_EQ(mine.refs, 1u);
}

TEST(ErrorInfo, ObjectIsSafeAcrossThreads) {
  Ref<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(&create.p), S_OK);
  Ref<IErrorInfo> info;
  ASSERT_EQ(create.p->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info.p)), S_OK);
  std::vector<std::thread> threads;
  OLECHAR a[] = u"first text", b[] = u"second, longer text";
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        info.p->AddRef();
        if (t % 2) {
          create.p->SetDescription(i % 2 ? a : b);
        } else {
          BSTR raw = nullptr;
          info.p->GetDescription(&raw);
          UniqueBstr owner(raw);
          std::u16string text = Text(raw);
          if (text != a && text != b && !text.empty()) ++bad;
        }
        info.p->Release();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  // One reference from CreateErrorInfo, one from the QueryInterface above: this makes three.
  EXPECT_EQ(info.p->AddRef(), 3u);
  info.p->Release();
}

}  // namespace
