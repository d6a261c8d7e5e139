// What the receivers that Subversion calls during an operation share: records made through a class
// factory taken once, the conversions of the values they carry, the lock record, and the guard that
// keeps exceptions out of the library's C frames.
#pragma once

#include <atl.h>

#include <apr_time.h>
#include <svn_error.h>
#include <svn_types.h>

#include <new>
#include <type_traits>
#include <utility>

#include "TarvikSvn.h"
#include "values/record_fill.h"

namespace tarvik {

// A class factory taken once per operation, so that each record costs one CreateInstance and not
// a registry lookup.
class RecordFactory {
 public:
  HRESULT Open(REFCLSID clsid);
  template <class I>
  HRESULT Create(CComPtr<I>& object) {
    object.Release();
    if (!m_factory) return REGDB_E_CLASSNOTREG;
    return m_factory->CreateInstance(nullptr, __uuidof(I), reinterpret_cast<void**>(&object.p));
  }

 private:
  CComPtr<IClassFactory> m_factory;
};

// The error that ends the walk when a record cannot be made: a record that cannot be made is never
// used, and the operation reports that it could not be made.
svn_error_t* RecordError(const char* what, HRESULT hr);

// A record of the factory, or the error that ends the walk.
template <class I>
svn_error_t* CreateRecord(RecordFactory& factory, CComPtr<I>& record, const char* what) {
  HRESULT hr = factory.Create(record);
  if (SUCCEEDED(hr) && record) return SVN_NO_ERROR;
  return RecordError(what, hr);
}

// Gives record all its properties at once, from values; a record that cannot take them ends the
// walk as one that cannot be made.
template <class I, class Values>
svn_error_t* FillRecord(I* record, Values&& values, const char* what) {
  static_assert(!std::is_reference_v<Values>, "the record takes the values over");
  CComQIPtr<IRecordFill<Values>> fill(record);
  if (!fill) return RecordError(what, E_NOINTERFACE);
  fill->Fill(std::move(values));
  return SVN_NO_ERROR;
}

// A UTF-8 text as a BSTR; NULL stays NULL.
CComBSTR Text(const char* utf8);
// A time stamp in a CURRENCY's 64 bits, unscaled.
CURRENCY Time(apr_time_t time);
inline LONG Flag(svn_boolean_t flag) { return flag ? 1 : 0; }

// The seven properties of a lock record. The property calls' results are not examined: a record is
// filled as far as it takes values.
void FillLock(ISVNLock* record, const svn_lock_t* lock);

// Runs receive() and turns an exception into an error of the walk.
template <class Receive>
svn_error_t* Guarded(const char* what, Receive receive) {
  try {
    return receive();
  } catch (const std::bad_alloc&) {
    return svn_error_createf(APR_ENOMEM, nullptr, "Out of memory while recording the %s", what);
  } catch (...) {
    return svn_error_createf(SVN_ERR_BASE, nullptr, "Unexpected failure while recording the %s", what);
  }
}

}  // namespace tarvik
