#include "values/svn_wc_log.h"

#include <algorithm>

#include "values/record_accessors.h"
#include "values/tarvik_atl_ex.h"

STDMETHODIMP CSVNWcLog::InterfaceSupportsErrorInfo(REFIID riid) { return (riid == IID_ISVNWcLog) ? S_OK : S_FALSE; }

RECORD_LONG_PROPERTY(CSVNWcLog, Revision, m_Revision)
RECORD_BSTR_PROPERTY(CSVNWcLog, Author, m_Author)
RECORD_BSTR_PROPERTY(CSVNWcLog, Date, m_Date)
RECORD_BSTR_PROPERTY(CSVNWcLog, Message, m_Message)

STDMETHODIMP CSVNWcLog::get_CountChangedPaths(LONG* pVal) {
  ObjectLock lock(this);
  return record::GetLong(static_cast<LONG>(m_vecChangedPaths.size()), pVal);
}

namespace {

// Room for one more element; grown by half again at a time, so that appends stay amortised constant.
template <class T>
void RoomForOneMore(std::vector<T>& list) {
  if (list.size() < list.capacity()) return;
  list.reserve(std::max<size_t>(8, list.capacity() + list.capacity() / 2));
}

}  // namespace

// The copies and the room for them are made first, so that a failure leaves the four lists as they
// were, of one length.
STDMETHODIMP CSVNWcLog::AddChangedPath(BSTR sPath, BSTR cAction, BSTR sCopyFrom, LONG nCopyRev) {
  ObjectLock lock(this);
  CComBSTR path(static_cast<LPCOLESTR>(sPath)), action(static_cast<LPCOLESTR>(cAction)),
      copyFrom(static_cast<LPCOLESTR>(sCopyFrom));
  if ((sPath && !path) || (cAction && !action) || (sCopyFrom && !copyFrom)) return E_OUTOFMEMORY;
  HRESULT hr = TarvikAtlEx::NoThrow([&] {
    RoomForOneMore(m_vecChangedPaths);
    RoomForOneMore(m_vecActions);
    RoomForOneMore(m_vecCopyFromPaths);
    RoomForOneMore(m_vecCopyFromRevs);
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  m_vecChangedPaths.push_back(std::move(path));
  m_vecActions.push_back(std::move(action));
  m_vecCopyFromPaths.push_back(std::move(copyFrom));
  m_vecCopyFromRevs.push_back(nCopyRev);
  return S_OK;
}

// Every result pointer is optional; a string that cannot be copied comes out NULL.
STDMETHODIMP CSVNWcLog::GetChangedPath(LONG iIndex, BSTR* sPath, BSTR* cAction, BSTR* sCopyFrom, LONG* nCopyRev) {
  ObjectLock lock(this);
  if (iIndex < 1 || static_cast<size_t>(iIndex) > m_vecChangedPaths.size()) return E_INVALIDARG;
  const size_t i = static_cast<size_t>(iIndex - 1);
  if (sPath) *sPath = m_vecChangedPaths[i].Copy();
  if (cAction) *cAction = m_vecActions[i].Copy();
  if (sCopyFrom) *sCopyFrom = m_vecCopyFromPaths[i].Copy();
  if (nCopyRev) *nCopyRev = m_vecCopyFromRevs[i];
  return S_OK;
}

// The revision, author, date and message stay.
STDMETHODIMP CSVNWcLog::Clear() {
  ObjectLock lock(this);
  m_vecChangedPaths.clear();
  m_vecActions.clear();
  m_vecCopyFromPaths.clear();
  m_vecCopyFromRevs.clear();
  return S_OK;
}
