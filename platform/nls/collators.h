// Per-thread ICU collators, one per locale and set of comparison flags.
#pragma once

#include <unicode/ucol.h>

#include <platform/nls.h>

namespace platform::nls {

// Every flag CompareStringW accepts.
constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | SORT_DIGITSASNUMBERS |
                                LINGUISTIC_IGNORECASE | LINGUISTIC_IGNOREDIACRITIC | SORT_STRINGSORT |
                                NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | NORM_LINGUISTIC_CASING;

// This thread's collator for a concrete LCID (after ResolveLcid) and valid flags; nullptr with the
// last error set when the locale is unknown. ICU collators are not safe for concurrent use, so
// each thread keeps its own; the pointer stays valid for the thread's life.
UCollator* CollatorFor(LCID lcid, DWORD flags);

}  // namespace platform::nls
