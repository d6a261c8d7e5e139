#include "client/receiver_support.h"

#include "values/conversions.h"

namespace tarvik {

HRESULT RecordFactory::Open(REFCLSID clsid) {
  m_factory.Release();
  return CoGetClassObject(clsid, CLSCTX_ALL, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&m_factory.p));
}

CComBSTR Text(const char* utf8) {
  CComBSTR text;
  text.Attach(Utf8ToBstr(utf8));
  return text;
}

svn_error_t* RecordError(const char* what, HRESULT hr) {
  return svn_error_createf(SVN_ERR_BASE, nullptr, "Cannot create the %s record (error 0x%08X)", what,
                           static_cast<unsigned>(hr));
}

CURRENCY Time(apr_time_t time) {
  CURRENCY value;
  value.int64 = static_cast<LONGLONG>(time);
  return value;
}

void FillLock(ISVNLock* record, const svn_lock_t* lock) {
  record->put_Path(Text(lock->path));
  record->put_Token(Text(lock->token));
  record->put_Owner(Text(lock->owner));
  record->put_Comment(Text(lock->comment));
  record->put_IsDavComment(Flag(lock->is_dav_comment));
  record->put_CreationDate(Time(lock->creation_date));
  record->put_ExpirationDate(Time(lock->expiration_date));
}

}  // namespace tarvik
