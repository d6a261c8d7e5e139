// Late binding through ITypeInfo::Invoke against the same call through the vtable, and name
// lookup.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "widget_fixture.h"

using widget::RefPtr;

namespace {

// Writes the widget type library to a temporary directory, loads it and keeps the library and the
// widget's type info. A failed step aborts the process, because the benchmarks cannot run without
// the type info.
struct Loaded {
  RefPtr<ITypeLib> lib;
  RefPtr<ITypeInfo> info;
  Loaded() {
    char dir[] = "/tmp/typelib-bench-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::u16string path = widget::WriteLibrary(dir, widget::MakeLibrary());
    if (FAILED(LoadTypeLib(path.c_str(), lib.Receive()))) std::abort();
    if (FAILED(lib->GetTypeInfoOfGuid(widget::kIidWidget, info.Receive()))) std::abort();
    std::string file(path.begin(), path.end());
    // The file is needed only for loading. It has to go before the directory, since rmdir removes
    // only an empty one.
    std::remove(file.c_str());
    rmdir(dir);
  }
};

// Loads on the first call. The benchmarks call it before their timed loops, so loading is not
// measured.
Loaded& Lib() {
  static Loaded loaded;
  return loaded;
}

void BM_VtablePropertyGet(benchmark::State& state) {
  widget::Widget w(Lib().info.get());
  widget::IWidget* p = &w;
  VARIANT index;
  VariantInit(&index);
  index.vt = VT_I4;
  index.lVal = 1;
  // Gives the property a value to return. The same VT_I4 variant holding 1 serves here as the
  // stored value.
  p->put_Item(1, index);
  for (auto _ : state) {
    VARIANT v;
    VariantInit(&v);
    benchmark::DoNotOptimize(p->get_Item(1, &v));
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_VtablePropertyGet);

void BM_InvokePropertyGet(benchmark::State& state) {
  widget::Widget w(Lib().info.get());
  IDispatch* d = static_cast<widget::IWidget*>(&w);
  VARIANT index;
  VariantInit(&index);
  index.vt = VT_I4;
  index.lVal = 1;
  w.put_Item(1, index);
  // One positional argument and no named ones. The variant that was stored above now acts as the
  // index, so Invoke asks for item 1, just as the vtable benchmark does.
  DISPPARAMS dp = {&index, nullptr, 1, 0};
  for (auto _ : state) {
    VARIANT v;
    VariantInit(&v);
    benchmark::DoNotOptimize(d->Invoke(widget::kItem, IID_NULL, 0, DISPATCH_PROPERTYGET, &dp, &v, nullptr, nullptr));
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_InvokePropertyGet);

void BM_VtableNameGet(benchmark::State& state) {
  widget::Widget w(Lib().info.get());
  for (auto _ : state) {
    BSTR b = nullptr;
    benchmark::DoNotOptimize(w.get_Name(&b));
    // The returned string belongs to the caller, so each pass frees it. The late-bound counterpart
    // does the same with VariantClear, which keeps the two times comparable.
    SysFreeString(b);
  }
}
BENCHMARK(BM_VtableNameGet);

void BM_InvokeNameGet(benchmark::State& state) {
  widget::Widget w(Lib().info.get());
  IDispatch* d = static_cast<widget::IWidget*>(&w);
  // Name takes no arguments, so both counts are zero and the array pointers may be null.
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  for (auto _ : state) {
    VARIANT v;
    VariantInit(&v);
    benchmark::DoNotOptimize(d->Invoke(widget::kName, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr));
    VariantClear(&v);
  }
}
BENCHMARK(BM_InvokeNameGet);

void BM_GetIDsOfNames(benchmark::State& state) {
  widget::Widget w(Lib().info.get());
  IDispatch* d = static_cast<widget::IWidget*>(&w);
  // GetIDsOfNames takes an array of non-const strings, hence the cast. Passing the address of this
  // one pointer with a count of 1 makes it an array of one name.
  LPOLESTR name = const_cast<LPOLESTR>(u"describe");
  for (auto _ : state) {
    DISPID id;
    benchmark::DoNotOptimize(d->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_GetIDsOfNames);

}  // namespace
