/*
 * Times basic operations on Automation values: allocating and freeing a BSTR, copying a string
 * variant, and turning an integer into text. The variant benchmarks reuse one destination, so from
 * the second pass on the time includes freeing the previous string.
 */
#include <benchmark/benchmark.h>
#include <platform/oleauto.h>

namespace {

// 10 digits, 26 small letters and 4 capitals make the 40 characters that the callers pass as the
// length.
const OLECHAR kForty[] = u"0123456789abcdefghijklmnopqrstuvwxyzABCD";

void BM_SysAllocStringLenFree40(benchmark::State& state) {
  for (auto _ : state) {
    BSTR b = SysAllocStringLen(kForty, 40);
    benchmark::DoNotOptimize(b);
    SysFreeString(b);
  }
}
BENCHMARK(BM_SysAllocStringLenFree40);

void BM_VariantCopyBstr(benchmark::State& state) {
  VARIANT src;
  V_VT(&src) = VT_BSTR;
  V_BSTR(&src) = SysAllocStringLen(kForty, 40);
  VARIANT dest;
  VariantInit(&dest);
  for (auto _ : state) {
    benchmark::DoNotOptimize(VariantCopy(&dest, &src));
  }
  VariantClear(&dest);
  VariantClear(&src);
}
BENCHMARK(BM_VariantCopyBstr);

void BM_VariantChangeTypeI4ToBstr(benchmark::State& state) {
  VARIANT src;
  V_VT(&src) = VT_I4;
  V_I4(&src) = 123456789;
  VARIANT dest;
  VariantInit(&dest);
  for (auto _ : state) {
    benchmark::DoNotOptimize(VariantChangeType(&dest, &src, 0, VT_BSTR));
  }
  VariantClear(&dest);
}
BENCHMARK(BM_VariantChangeTypeI4ToBstr);

}  // namespace
