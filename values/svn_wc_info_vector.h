// The infos of an info walk, in the order they came.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"
#include "values/record_vector.h"

class CSVNWcInfoVector
    : public CFreeThreadedRoot<CSVNWcInfoVector>,
      public CComCoClass<CSVNWcInfoVector, &CLSID_SVNWcInfoVector>,
      public CRecordVectorImpl<CSVNWcInfoVector, ISVNWcInfoVector, &IID_ISVNWcInfoVector, ISVNWcInfo> {
 public:
  CSVNWcInfoVector() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCINFOVECTOR)

  BEGIN_COM_MAP(CSVNWcInfoVector)
  COM_INTERFACE_ENTRY(ISVNWcInfoVector)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNWcInfoVector: _NewEnum, Item, Count, Add and Remove come from CRecordVectorImpl.
  STDMETHOD(Clear)() override { return ClearAll(); }
};
