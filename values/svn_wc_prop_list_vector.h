// The property lists of a property listing, one per path.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"
#include "values/record_vector.h"

class CSVNWcPropListVector
    : public CFreeThreadedRoot<CSVNWcPropListVector>,
      public CComCoClass<CSVNWcPropListVector, &CLSID_SVNWcPropListVector>,
      public CRecordVectorImpl<CSVNWcPropListVector, ISVNWcPropListVector, &IID_ISVNWcPropListVector, ISVNWcPropList> {
 public:
  CSVNWcPropListVector() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCPROPLISTVECTOR)

  BEGIN_COM_MAP(CSVNWcPropListVector)
  COM_INTERFACE_ENTRY(ISVNWcPropListVector)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNWcPropListVector: _NewEnum, Item, Count, Add and Remove come from CRecordVectorImpl.
  STDMETHOD(Clear)() override { return ClearAll(); }
};
