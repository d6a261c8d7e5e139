#include "nls/collators.h"

#include <memory>
#include <vector>

#include "nls/locales.h"

namespace platform::nls {
namespace {

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

struct CachedCollator {
  LCID lcid;
  DWORD key;
  std::unique_ptr<UCollator, CollatorCloser> collator;
};

// Owned by the thread; the last hit is kept apart because callers compare many strings in a row
// with one locale.
struct ThreadCollators {
  std::vector<CachedCollator> entries;
  const CachedCollator* last = nullptr;
};
thread_local ThreadCollators t_collators;

// The flags that lead to the same collator collapse to one key.
DWORD KeyOf(DWORD flags) {
  DWORD key = flags & (NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | SORT_DIGITSASNUMBERS |
                       NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH);
  if (flags & LINGUISTIC_IGNORECASE) key |= NORM_IGNORECASE;
  if (flags & LINGUISTIC_IGNOREDIACRITIC) key |= NORM_IGNORENONSPACE;
  return key;
}

void Configure(UCollator* c, DWORD key, UErrorCode* status) {
  const bool ignoreCase = key & NORM_IGNORECASE;
  const bool ignoreMarks = key & NORM_IGNORENONSPACE;
  // Width and kana type are tertiary differences; case alone is kept through the case level.
  const bool ignoreTertiary = key & (NORM_IGNOREWIDTH | NORM_IGNOREKANATYPE);
  UColAttributeValue strength = UCOL_TERTIARY;
  if (ignoreMarks) strength = UCOL_PRIMARY;
  else if (ignoreCase || ignoreTertiary) strength = UCOL_SECONDARY;
  ucol_setStrength(c, strength);
  if (!ignoreCase && strength != UCOL_TERTIARY) ucol_setAttribute(c, UCOL_CASE_LEVEL, UCOL_ON, status);
  if (key & NORM_IGNORESYMBOLS) {
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, status);
    ucol_setMaxVariable(c, UCOL_REORDER_CODE_CURRENCY, status);
  }
  if (key & SORT_DIGITSASNUMBERS) ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

}  // namespace

UCollator* CollatorFor(LCID lcid, DWORD flags) {
  const DWORD key = KeyOf(flags);
  ThreadCollators& cache = t_collators;
  if (cache.last && cache.last->lcid == lcid && cache.last->key == key) return cache.last->collator.get();
  for (const auto& e : cache.entries) {
    if (e.lcid == lcid && e.key == key) {
      cache.last = &e;
      return e.collator.get();
    }
  }
  LocaleInfo info;
  if (!LookupLocale(lcid, &info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open(info.icuId.c_str(), &status));
  if (U_SUCCESS(status)) Configure(collator.get(), key, &status);
  if (U_FAILURE(status)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  cache.last = nullptr;  // the vector may move its elements
  cache.entries.push_back(CachedCollator{lcid, key, std::move(collator)});
  cache.last = &cache.entries.back();
  return cache.last->collator.get();
}

}  // namespace platform::nls
