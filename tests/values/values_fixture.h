// rilo.so registered in the test process's own hive, objects made through CoCreateInstance, and
// late-bound calls by name as a script makes them.
#pragma once

#include <atl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TarvikSvn.h"
#include "rilo_fixture.h"

namespace values_test {

// The registered module with the user locale set to en-US; each test runs in the multithreaded
// apartment.
class Values : public rilo_test::RegisteredRilo {
 protected:
  static void SetUpTestSuite();
};

template <class I>
CComPtr<I> Create(const CLSID& clsid) {
  CComPtr<I> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(I), reinterpret_cast<void**>(&object)),
            S_OK);
  return object;
}

template <class I>
CComPtr<I> Query(IUnknown* object) {
  CComPtr<I> p;
  EXPECT_EQ(object->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&p)), S_OK);
  return p;
}

// The object's reference count as AddRef/Release report it.
ULONG RefCount(IUnknown* object);

// Calls member `name` through IDispatch (GetIDsOfNames, then Invoke); args in natural order. A
// method's failure, which Invoke reports as DISP_E_EXCEPTION, comes back as the method's HRESULT.
HRESULT Call(IDispatch* object, const OLECHAR* name, WORD flags, const std::vector<CComVariant>& args,
             VARIANT* result = nullptr);
HRESULT Get(IDispatch* object, const OLECHAR* name, VARIANT* result);
HRESULT Put(IDispatch* object, const OLECHAR* name, const CComVariant& value);
DISPID DispIdOf(IDispatch* object, const OLECHAR* name);

// A BSTR of exactly these characters (embedded NULs kept).
CComBSTR Bstr(const std::u16string& text);
std::string Text(BSTR s);  // UTF-8; "" for NULL
bool IsNull(BSTR s);

// Every value an enumerator yields, through Next one at a time.
std::vector<CComVariant> Drain(IUnknown* enumerator);

}  // namespace values_test
