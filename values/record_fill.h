// Inside the module only: a result record that takes all its properties at once, from one struct of
// values, where filling it property by property costs a call, a lock and a string copy each. Not
// in the type library; reached by QueryInterface on the records the module makes.
#pragma once

#include <atl.h>

#include <utility>

template <class Values>
struct IRecordFill : IUnknown {
  // Replaces every property with values, which the record takes over.
  virtual void STDMETHODCALLTYPE Fill(Values&& values) = 0;
};

// The properties of T as one Values member, guarded by T's object lock.
template <class T, class Values>
class CRecordValues : public IRecordFill<Values> {
 public:
  void STDMETHODCALLTYPE Fill(Values&& values) override {
    CComObjectLockT<CComMultiThreadModel> lock(static_cast<T*>(this));
    m_values = std::move(values);
  }

 protected:
  Values m_values;
};
