// Free-threaded collections filled from several threads at once while another reads them, as a
// status walk fills them on the operation's thread while a host reads on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "values_fixture.h"

namespace values_test {
namespace {

using Concurrency = Values;

constexpr int kThreads = 4;
constexpr int kPerThread = 500;

// Runs fill(thread, i) on kThreads threads while read() runs on one more until they are done.
template <class Fill, class Read>
void Race(Fill fill, Read read) {
  std::atomic<bool> done{false};
  std::thread reader([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (!done) read();
    CoUninitialize();
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int i = 0; i < kPerThread; ++i) fill(t, i);
      CoUninitialize();
    });
  }
  for (std::thread& w : writers) w.join();
  done = true;
  reader.join();
}

CComBSTR PathOf(int t, int i) {
  std::string path = "wc/dir" + std::to_string(t) + "/file" + std::to_string(i);
  return CComBSTR(path.c_str());
}

TEST_F(Concurrency, KeyedCollectionsStayConsistent) {
  CComPtr<IStringMap> map = Create<IStringMap>(CLSID_StringMap);
  CComPtr<ISVNWcStatusCollection> statuses = Create<ISVNWcStatusCollection>(CLSID_SVNWcStatusCollection);
  CComPtr<ISVNWcStatus> status = Create<ISVNWcStatus>(CLSID_SVNWcStatus);
  const ULONG alone = RefCount(status);
  Race(
      [&](int t, int i) {
        CComBSTR path = PathOf(t, i);
        EXPECT_EQ(map->Add(path, path), S_OK);
        EXPECT_EQ(statuses->Add(path, status), S_OK);
      },
      [&] {
        LONG count = 0;
        map->get_Count(&count);
        CComPtr<IUnknown> e;
        if (statuses->get__NewEnum(&e) == S_OK) Drain(e);
        CComBSTR value;
        map->get_Item(PathOf(0, 0), &value);
      });
  LONG count = 0;
  EXPECT_EQ(map->get_Count(&count), S_OK);
  EXPECT_EQ(count, kThreads * kPerThread);
  EXPECT_EQ(statuses->get_Count(&count), S_OK);
  EXPECT_EQ(count, kThreads * kPerThread);
  EXPECT_EQ(RefCount(status), alone + kThreads * kPerThread);
}

TEST_F(Concurrency, VectorsStayConsistent) {
  CComPtr<IStringVector> strings = Create<IStringVector>(CLSID_StringVector);
  CComPtr<ISVNWcNotifyVector> notes = Create<ISVNWcNotifyVector>(CLSID_SVNWcNotifyVector);
  CComPtr<ISVNWcNotify> notify = Create<ISVNWcNotify>(CLSID_SVNWcNotify);
  Race(
      [&](int t, int i) {
        EXPECT_EQ(strings->Add(PathOf(t, i)), S_OK);
        EXPECT_EQ(notes->Add(notify), S_OK);
      },
      [&] {
        LONG count = 0;
        notes->get_Count(&count);
        CComPtr<ISVNWcNotify> last;
        if (count > 0) notes->get_Item(count, &last);
        CComBSTR first;
        strings->get_Item(1, &first);
        // The live enumerators read the vectors while the writers make them grow.
        CComPtr<IUnknown> e;
        if (strings->get__NewEnum(&e) == S_OK) Drain(e);
        e.Release();
        if (notes->get__NewEnum(&e) == S_OK) Drain(e);
      });
  LONG count = 0;
  EXPECT_EQ(strings->get_Count(&count), S_OK);
  EXPECT_EQ(count, kThreads * kPerThread);
  EXPECT_EQ(notes->get_Count(&count), S_OK);
  EXPECT_EQ(count, kThreads * kPerThread);
}

}  // namespace
}  // namespace values_test
