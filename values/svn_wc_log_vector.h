// The entries of a log, in the order they came.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"
#include "values/record_vector.h"

class CSVNWcLogVector : public CFreeThreadedRoot<CSVNWcLogVector>,
                        public CComCoClass<CSVNWcLogVector, &CLSID_SVNWcLogVector>,
                        public CRecordVectorImpl<CSVNWcLogVector, ISVNWcLogVector, &IID_ISVNWcLogVector, ISVNWcLog> {
 public:
  CSVNWcLogVector() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCLOGVECTOR)

  BEGIN_COM_MAP(CSVNWcLogVector)
  COM_INTERFACE_ENTRY(ISVNWcLogVector)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNWcLogVector: _NewEnum, Item, Count, Add and Remove come from CRecordVectorImpl; no Clear.
};
