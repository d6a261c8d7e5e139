// Repository administration.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"
#include "values/free_threaded_root.h"

// Creatable through CLSID_SVNAdmin and callable early bound or through IDispatch, whose names come
// from version 1.0 of the type library. Requests for IMarshal go to the aggregate in
// m_pUnkMarshaler, a member this class inherits and does not declare.
class CSVNAdmin
    : public CFreeThreadedRoot<CSVNAdmin>,
      public CComCoClass<CSVNAdmin, &CLSID_SVNAdmin>,
      public ISupportErrorInfo,
      public IDispatchImpl<ISVNAdmin, &IID_ISVNAdmin, &LIBID_TarvikSvn, 1, 0> {
 public:
  CSVNAdmin() = default;

  // Names the registrar script resource that registers and unregisters the class.
  DECLARE_REGISTRY_RESOURCEID(IDR_SVNADMIN)

  BEGIN_COM_MAP(CSVNAdmin)
  COM_INTERFACE_ENTRY(ISVNAdmin)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  // ISVNAdmin
  STDMETHOD(CreateRepository)(BSTR sReposPath, BSTR nReposType) override;
  // ISupportErrorInfo
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;
};
