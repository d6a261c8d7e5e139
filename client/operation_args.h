// What the operations share in reading their arguments: flags, revision texts and path vectors.
// The client's own members that install a log message or a notification collector, and that turn
// a path or URL into the form the library takes, are declared with the client (svn_client.h).
#pragma once

#include <atl.h>

#include <apr_pools.h>
#include <svn_opt.h>
#include <svn_types.h>

#include "TarvikSvn.h"

namespace tarvik {

// A flag counts as true only when it is VARIANT_TRUE; 1 is false.
inline bool IsTrue(VARIANT_BOOL flag) { return flag == VARIANT_TRUE; }

// A recursion flag: depth infinity when true, the operation's shallow depth otherwise.
inline svn_depth_t RecursionDepth(VARIANT_BOOL recurse, svn_depth_t shallow) {
  return IsTrue(recurse) ? svn_depth_infinity : shallow;
}

extern const char kBadRevision[];
extern const char kEmptyVector[];
extern const char kVariousLengths[];
// A result collection, or the records it takes, that cannot be made.
extern const char kNoResultCollection[];
// A URL where the library takes only a local path, and would end the process on a URL.
extern const char kLocalPathExpected[];

// The revision of a text; a text ParseRevision rejects is reported as an argument error, so that the
// library never sees a revision whose kind was never set.
HRESULT ConvertRevision(BSTR text, svn_opt_revision_t* revision);
// The single range start..end, as the one svn_opt_revision_range_t* of an array made in pool.
HRESULT ConvertRange(BSTR start, BSTR end, apr_pool_t* pool, apr_array_header_t** ranges);

// Count, read once; a Count that fails counts as empty.
LONG VectorCount(IStringVector* vector);
// Item index (from 1); an Item that fails gives a NULL text, which converts to the empty path.
CComBSTR VectorItem(IStringVector* vector, LONG index);
// Two vectors of one length, taken pair by pair: absent is the message for a NULL one, and the
// source's count is read first; a count that fails counts as empty.
HRESULT PairCount(IStringVector* sources, IStringVector* destinations, const char* absent, LONG* count);

// A UTF-8 path or URL in the canonical form the library takes, allocated in pool.
const char* Canonical(const char* pathOrUrl, apr_pool_t* pool);

}  // namespace tarvik
