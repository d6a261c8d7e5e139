// rilo.so registered in this test process's own registry hive, and helpers to read what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <atl.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TarvikSvn.h"

namespace rilo_test {

enum class Shape { kRecord, kCollection, kAdmin, kClient, kManager, kProvider };

struct ClassRow {
  const char* coclass;
  const CLSID* clsid;
  const char* clsidText;  // as the class's script writes it
  const char* progIdPrefix;
  Shape shape;
  std::vector<const IID*> ownInterfaces;  // the class's own interfaces, in QueryInterface order
};

// The 21 classes in the order of the module's object map.
const std::vector<ClassRow>& Classes();

// The module loaded for the test process; Register() runs its DllRegisterServer.
HMODULE Module();
HRESULT CallExport(const char* name);
HRESULT Register();
HRESULT Unregister();

std::string ModulePath();
std::string ModuleDirectory();

std::optional<std::string> RegString(HKEY root, const std::string& key, const char* value = nullptr);
bool KeyExists(HKEY root, const std::string& key);
// Every key and value under root\key: "key" for a key, "key|value" -> "type:data" for a value.
std::map<std::string, std::string> Snapshot(HKEY root, const std::string& key);

std::string GuidText(REFGUID guid);
std::string Utf8(const OLECHAR* text);
CComBSTR Bstr(const std::string& utf8);

// An outer object that forwards every other interface to the aggregated inner object. Owned by
// the test: Release never deletes, refs shows what is held.
class Outer : public IUnknown {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    ++forwarded;
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++refs); }
  STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(--refs); }

  CComPtr<IUnknown> inner;
  int refs = 1;
  int forwarded = 0;
};

// Registers the module once per process and keeps COM initialised (multithreaded) per test.
class RegisteredRilo : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;
};

}  // namespace rilo_test
