// The notifications of one operation, in the order they came.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"
#include "values/record_vector.h"

class CSVNWcNotifyVector
    : public CFreeThreadedRoot<CSVNWcNotifyVector>,
      public CComCoClass<CSVNWcNotifyVector, &CLSID_SVNWcNotifyVector>,
      public CRecordVectorImpl<CSVNWcNotifyVector, ISVNWcNotifyVector, &IID_ISVNWcNotifyVector, ISVNWcNotify> {
 public:
  CSVNWcNotifyVector() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCNOTIFYVECTOR)

  BEGIN_COM_MAP(CSVNWcNotifyVector)
  COM_INTERFACE_ENTRY(ISVNWcNotifyVector)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNWcNotifyVector: _NewEnum, Item, Count, Add and Remove come from CRecordVectorImpl.
  STDMETHOD(Clear)() override { return ClearAll(); }
};
