// Inside the module only: the keyed collections also take a key whose collation sort key is already
// made, so that a path entering several of them is collated once. The collection keeps the key it
// is given; one whose copy failed (a key without its text) is refused with E_OUTOFMEMORY. Neither
// interface is in the type library; their objects are always reached directly (they aggregate the
// free-threaded marshaler).
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "values/tarvik_atl_ex.h"

// Adds value under key, as IStringMap::Add does under key.str().
struct ICollatedStringMap : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddCollated(TarvikAtlEx::CCollatedKey&& key, BSTR value) = 0;
};

// Adds value under key, as ISVNWcStatusCollection::Add does under key.str().
struct ICollatedStatusCollection : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddCollated(TarvikAtlEx::CCollatedKey&& key, ISVNWcStatus* value) = 0;
};

// {695fd97a-817e-44b7-a224-3b39443652b7}
inline constexpr IID IID_ICollatedStringMap = {
    0x695fd97a, 0x817e, 0x44b7, {0xa2, 0x24, 0x3b, 0x39, 0x44, 0x36, 0x52, 0xb7}};
// {11e3778e-1888-4cbd-8633-103eecdfc8ed}
inline constexpr IID IID_ICollatedStatusCollection = {
    0x11e3778e, 0x1888, 0x4cbd, {0x86, 0x33, 0x10, 0x3e, 0xec, 0xdf, 0xc8, 0xed}};

DECLARE_UUIDOF(ICollatedStringMap, IID_ICollatedStringMap);
DECLARE_UUIDOF(ICollatedStatusCollection, IID_ICollatedStatusCollection);
