// The hot paths of the status walk: VarBstrCmp and sort keys of paths, and UTF-8 -> UTF-16.
#include <benchmark/benchmark.h>

#include <platform.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr own a BSTR, which must go back through SysFreeString because its length prefix
// lies in front of the pointer.
struct BstrFree {
  void operator()(BSTR s) const { SysFreeString(s); }
};
using UniqueBstr = std::unique_ptr<OLECHAR, BstrFree>;

// Paths of about 40 characters that share long prefixes, as a working copy's status gives them.
std::vector<UniqueBstr> Paths(size_t count) {
  std::vector<UniqueBstr> out;
  char buf[96];
  for (size_t i = 0; i < count; ++i) {
    // 7919 shares no factor with 10000, so the file numbers do not repeat for the first 10000
    // paths and come out unsorted: i = 1 gives module01/sub1/file7919.cpp, i = 18 gives
    // module01/sub0/file2542.cpp.
    std::snprintf(buf, sizeof(buf), "trunk/src/module%02zu/sub%zu/file%04zu.cpp", i % 17, i % 3, (i * 7919) % 10000);
    std::u16string s(buf, buf + std::char_traits<char>::length(buf));
    out.emplace_back(SysAllocStringLen(s.data(), static_cast<UINT>(s.size())));
  }
  return out;
}

void BM_VarBstrCmp_Paths(benchmark::State& state) {
  const auto paths = Paths(1024);
  size_t i = 0;
  for (auto _ : state) {
    const auto& a = paths[i & 1023];
    // The mask wraps the index because 1024 is a power of two. The two indices differ by 30 * i +
    // 7, which is odd, so a path is never compared with itself: i = 0 pairs 0 with 7, i = 100
    // pairs 100 with 35.
    const auto& b = paths[(i * 31 + 7) & 1023];
    benchmark::DoNotOptimize(VarBstrCmp(a.get(), b.get(), LOCALE_USER_DEFAULT, 0));
    ++i;
  }
}
// Runs with 1, 2, 4 and 8 threads, each with its own paths. Real time shows whether the
// comparisons hold each other up.
BENCHMARK(BM_VarBstrCmp_Paths)->ThreadRange(1, 8)->UseRealTime();

// The worst case of a sorted map: neighbours that differ only near their ends.
void BM_VarBstrCmp_Neighbours(benchmark::State& state) {
  UniqueBstr a(SysAllocString(u"trunk/src/module07/sub1/file0123.cpp"));
  UniqueBstr b(SysAllocString(u"trunk/src/module07/sub1/file0124.cpp"));
  for (auto _ : state) benchmark::DoNotOptimize(VarBstrCmp(a.get(), b.get(), LOCALE_USER_DEFAULT, 0));
}
BENCHMARK(BM_VarBstrCmp_Neighbours);

void BM_SortKeyForUserLocale(benchmark::State& state) {
  const auto paths = Paths(1024);
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = paths[i++ & 1023];
    benchmark::DoNotOptimize(platform::SortKeyForUserLocale(p.get(), SysStringLen(p.get())));
  }
}
BENCHMARK(BM_SortKeyForUserLocale);

void BM_Utf8ToUtf16(benchmark::State& state, const std::string& text) {
  // UTF-8 never yields more UTF-16 units than it has bytes, so this buffer is large enough for any
  // text.
  std::u16string out(text.size() + 1, u'\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                                 static_cast<int>(out.size())));
  }
  // Throughput is counted in input bytes, not in the units written.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

std::string Text4k() {
  std::string s;
  while (s.size() < 4096) s += "Line of text with a few accents: caf\xC3\xA9, na\xC3\xAFve, \xE2\x82\xAC 12.\n";
  s.resize(4096);
  // The cut at 4096 can fall inside a multi-byte character. Trailing continuation bytes (10xxxxxx)
  // and lead bytes (0xC0 and above) are dropped until the text ends in ASCII. A complete character
  // at the end goes too: for C3 A9, first A9 and then C3 is removed.
  while ((static_cast<unsigned char>(s.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(s.back()) >= 0xC0)
    s.pop_back();
  return s;
}

BENCHMARK_CAPTURE(BM_Utf8ToUtf16, path40, std::string("trunk/src/module07/sub1/file0123.cppxx"));
BENCHMARK_CAPTURE(BM_Utf8ToUtf16, text4k, Text4k());
// Plain ASCII of about the same size as text4k, which shows what the accented characters cost.
BENCHMARK_CAPTURE(BM_Utf8ToUtf16, ascii4k, std::string(4096, 'x'));

void BM_Utf16ToUtf8_Path(benchmark::State& state) {
  const std::u16string path = u"trunk/src/module07/sub1/file0123.cppxx";
  char out[128];
  for (auto _ : state) {
    // The last two arguments have to be null for CP_UTF8, which accepts no default character.
    benchmark::DoNotOptimize(WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), out,
                                                 sizeof(out), nullptr, nullptr));
  }
}
BENCHMARK(BM_Utf16ToUtf8_Path);

void BM_Cp1252ToUtf16_Path(benchmark::State& state) {
  const std::string path = "trunk/src/module07/sub1/file0123.cppxx";
  WCHAR out[128];
  for (auto _ : state) {
    benchmark::DoNotOptimize(MultiByteToWideChar(1252, 0, path.data(), static_cast<int>(path.size()), out, 128));
  }
}
BENCHMARK(BM_Cp1252ToUtf16_Path);

}  // namespace
