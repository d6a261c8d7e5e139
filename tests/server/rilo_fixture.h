// rilo.so registered in this test process's own registry hive, and helpers to read what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <platform.h>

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

// Registers the module once per process and keeps COM initialised (multithreaded) per test.
class RegisteredRilo : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;
};

}  // namespace rilo_test
