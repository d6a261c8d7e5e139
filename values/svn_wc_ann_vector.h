// The lines of an annotation, in file order.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"
#include "values/record_vector.h"

class CSVNWcAnnVector : public CFreeThreadedRoot<CSVNWcAnnVector>,
                        public CComCoClass<CSVNWcAnnVector, &CLSID_SVNWcAnnVector>,
                        public CRecordVectorImpl<CSVNWcAnnVector, ISVNWcAnnVector, &IID_ISVNWcAnnVector, ISVNWcAnn> {
 public:
  CSVNWcAnnVector() = default;

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNWCANNVECTOR)

  BEGIN_COM_MAP(CSVNWcAnnVector)
  COM_INTERFACE_ENTRY(ISVNWcAnnVector)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNWcAnnVector: _NewEnum, Item, Count, Add and Remove come from CRecordVectorImpl; no Clear.
};
