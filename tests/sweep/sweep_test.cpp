// Every method of every class in the type library, called as a careless or hostile automation client
// would: through the vtable and through IDispatch, with NULL pointers, empty and NULL strings,
// embedded NULs, 1 MB strings, invalid UTF-16, wrong and by-reference VARIANTs, missing and extra
// arguments, revisions that do not parse, URLs where paths belong and paths where URLs belong.
// Nothing may crash, hang or leak (the sanitizer build checks the last), and every failure whose
// kind promises error information carries it.
#include <gtest/gtest.h>

#include <atl.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rilo_fixture.h"
#include "support/temp_dir.h"

namespace {

using rilo_test::ClassRow;
using rilo_test::Classes;

// What a parameter is, as far as choosing hostile values goes.
enum class Kind {
  kBstr, kLong, kBool, kCurrency, kVariant, kEnum, kInterface,
  kOutBstr, kOutLong, kOutBool, kOutCurrency, kOutVariant, kOutInterface, kOutArray, kOutPointer,
  kUnsupported,
};

bool IsOut(Kind kind) { return kind >= Kind::kOutBstr && kind <= Kind::kOutPointer; }

struct Param {
  Kind kind = Kind::kUnsupported;
  IID iid = IID_NULL;   // kInterface: the interface the method expects
  bool retval = false;
};

struct Method {
  std::string name;
  MEMBERID memid = 0;
  INVOKEKIND invkind = INVOKE_FUNC;
  SHORT oVft = 0;
  std::vector<Param> params;
  bool Supported() const {
    for (const Param& p : params)
      if (p.kind == Kind::kUnsupported) return false;
    return true;
  }
};

// ---- Reading the type library ----

Kind ScalarKind(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return Kind::kBstr;
    case VT_I4: case VT_INT: case VT_UI4: case VT_UINT: return Kind::kLong;
    case VT_BOOL: return Kind::kBool;
    case VT_CY: return Kind::kCurrency;
    case VT_VARIANT: return Kind::kVariant;
    case VT_UNKNOWN: case VT_DISPATCH: return Kind::kInterface;
    default: return Kind::kUnsupported;
  }
}

Kind OutKind(Kind in) {
  switch (in) {
    case Kind::kBstr: return Kind::kOutBstr;
    case Kind::kLong: case Kind::kEnum: return Kind::kOutLong;
    case Kind::kBool: return Kind::kOutBool;
    case Kind::kCurrency: return Kind::kOutCurrency;
    case Kind::kVariant: return Kind::kOutVariant;
    case Kind::kInterface: return Kind::kOutInterface;
    default: return Kind::kUnsupported;
  }
}

// A user-defined type: an enumeration counts as a long, an interface gives its IID.
Kind UserDefinedKind(ITypeInfo* info, HREFTYPE ref, IID* iid) {
  CComPtr<ITypeInfo> target;
  if (FAILED(info->GetRefTypeInfo(ref, &target))) return Kind::kUnsupported;
  TYPEATTR* attr = nullptr;
  if (FAILED(target->GetTypeAttr(&attr))) return Kind::kUnsupported;
  Kind kind = Kind::kUnsupported;
  if (attr->typekind == TKIND_ENUM) kind = Kind::kEnum;
  if (attr->typekind == TKIND_INTERFACE || attr->typekind == TKIND_DISPATCH) {
    kind = Kind::kInterface;
    *iid = attr->guid;
  }
  if (attr->typekind == TKIND_ALIAS && attr->tdescAlias.vt != VT_USERDEFINED) kind = ScalarKind(attr->tdescAlias.vt);
  target->ReleaseTypeAttr(attr);
  return kind;
}

Param ReadParam(ITypeInfo* info, const ELEMDESC& elem) {
  Param p;
  p.retval = (elem.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0;
  const TYPEDESC* t = &elem.tdesc;
  int pointers = 0;
  while (t->vt == VT_PTR && t->lptdesc) {
    ++pointers;
    t = t->lptdesc;
  }
  Kind base = Kind::kUnsupported;
  if (t->vt == VT_USERDEFINED) base = UserDefinedKind(info, t->hreftype, &p.iid);
  else if (t->vt == VT_SAFEARRAY) base = Kind::kOutArray;
  else if (t->vt == VT_VOID) base = Kind::kOutPointer;
  else base = ScalarKind(t->vt);
  if (base == Kind::kInterface && p.iid == IID_NULL) p.iid = t->vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
  // An interface pointer is a pointer already: IFoo* is in, IFoo** is out.
  const int outLevel = base == Kind::kInterface && t->vt == VT_USERDEFINED ? 2 : 1;
  if (base == Kind::kOutArray || base == Kind::kOutPointer) {
    p.kind = pointers >= 1 ? base : Kind::kUnsupported;
  } else if (pointers == outLevel) {
    p.kind = OutKind(base);
  } else if (pointers == outLevel - 1) {
    p.kind = base;
  }
  return p;
}

std::vector<Method> ReadMethods(ITypeInfo* info) {
  std::vector<Method> methods;
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return methods;
  const WORD count = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  for (WORD i = 0; i < count; ++i) {
    FUNCDESC* desc = nullptr;
    if (FAILED(info->GetFuncDesc(i, &desc))) continue;
    Method m;
    m.memid = desc->memid;
    m.invkind = desc->invkind;
    m.oVft = desc->oVft;
    CComBSTR name;
    info->GetDocumentation(desc->memid, &name, nullptr, nullptr, nullptr);
    m.name = rilo_test::Utf8(name);
    if (desc->invkind == INVOKE_PROPERTYGET) m.name = "get_" + m.name;
    if (desc->invkind == INVOKE_PROPERTYPUT) m.name = "put_" + m.name;
    if (desc->invkind == INVOKE_PROPERTYPUTREF) m.name = "putref_" + m.name;
    for (SHORT k = 0; k < desc->cParams; ++k) m.params.push_back(ReadParam(info, desc->lprgelemdescParam[k]));
    info->ReleaseFuncDesc(desc);
    methods.push_back(std::move(m));
  }
  return methods;
}

// ---- Hostile values ----

constexpr int kProfiles = 12;

BSTR HostileText(int profile) {
  switch (profile % kProfiles) {
    case 0: return nullptr;
    case 1: return SysAllocString(u"");
    case 2: return SysAllocStringLen(u"a\0b", 3);
    case 3: {
      BSTR big = SysAllocStringLen(nullptr, 1 << 20);
      for (UINT i = 0; i < (1u << 20); ++i) big[i] = u'x';
      return big;
    }
    case 4: return SysAllocStringLen(u"\xD800x\xDC00\xDFFF", 4);  // lone surrogates
    case 5: return SysAllocString(u"{not a date}");
    case 6: return SysAllocString(u"svn://127.0.0.1:1/closed");  // nothing listens on port 1
    case 7: return SysAllocString(u"file:///nonexistent-sweep/repository/trunk");
    case 8: return SysAllocString(u"C:\\sweep\\not\\here");
    case 9: return SysAllocString(u"caf\u00e9/\u65e5\u672c \u0001");
    case 10: return SysAllocString(u"HEAD");
    default: return SysAllocString(u"relative/./path/../x/");
  }
}

LONG HostileLong(int profile) {
  static const LONG values[] = {0, -1, 1, 100, 101, INT32_MIN, INT32_MAX, 7, 1000, 2, 0x7fff, 3};
  return values[profile % kProfiles];
}

VARIANT_BOOL HostileBool(int profile) {
  static const VARIANT_BOOL values[] = {VARIANT_FALSE, VARIANT_TRUE, 1, 2};
  return values[profile % 4];
}

CURRENCY HostileCurrency(int profile) {
  static const LONGLONG values[] = {0, -1, LLONG_MIN, LLONG_MAX, 1, 86400LL * 1000000 * 365 * 30};
  CURRENCY cy;
  cy.int64 = values[profile % 6];
  return cy;
}

// A fresh object of one of the module's classes that answers iid, or NULL.
CComPtr<IUnknown> ObjectFor(REFIID iid) {
  for (const ClassRow& row : Classes()) {
    for (const IID* own : row.ownInterfaces) {
      if (*own != iid) continue;
      CComPtr<IUnknown> object;
      CoCreateInstance(*row.clsid, nullptr, CLSCTX_ALL, iid, reinterpret_cast<void**>(&object));
      return object;
    }
  }
  return nullptr;
}

CComPtr<IUnknown> HostileVector(int profile) {
  CComPtr<IStringVector> vector;
  CoCreateInstance(CLSID_StringVector, nullptr, CLSCTX_ALL, IID_IStringVector, reinterpret_cast<void**>(&vector));
  if (!vector) return nullptr;
  // Profiles 1 and 2 give an empty vector and one holding a NULL and an empty item; others one item.
  if (profile % kProfiles == 2) {
    vector->Add(nullptr);
    vector->Add(CComBSTR(u""));
  } else if (profile % kProfiles != 1) {
    CComBSTR item;
    item.Attach(HostileText(profile));
    vector->Add(item);
  }
  return CComPtr<IUnknown>(vector);
}

CComPtr<IUnknown> HostileInterface(REFIID iid, int profile) {
  if (profile % 3 == 0) return nullptr;
  if (iid == IID_IStringVector) return HostileVector(profile);
  return ObjectFor(iid);
}

// The storage an argument's value lives in for one call; everything is freed afterwards.
struct Slot {
  Kind kind = Kind::kUnsupported;
  bool null = false;  // an out pointer passed as NULL
  CComBSTR text;
  LONG number = 0;
  VARIANT_BOOL flag = 0;
  CURRENCY money = {};
  CComVariant variant;
  CComPtr<IUnknown> object;
  BSTR outText = nullptr;
  IUnknown* outObject = nullptr;
  SAFEARRAY* outArray = nullptr;
  void* outPointer = nullptr;
  VARIANT outVariant;

  Slot() { VariantInit(&outVariant); }
  ~Slot() {
    SysFreeString(outText);
    if (outObject) outObject->Release();
    if (outArray) SafeArrayDestroy(outArray);
    VariantClear(&outVariant);
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
};

VARIANT HostileVariant(int profile) {
  VARIANT v;
  VariantInit(&v);
  switch (profile % 7) {
    case 0: break;
    case 1: v.vt = VT_NULL; break;
    case 2: v.vt = VT_BSTR; v.bstrVal = HostileText(profile); break;
    case 3: v.vt = VT_I4; v.lVal = HostileLong(profile); break;
    case 4: v.vt = VT_BOOL; v.boolVal = HostileBool(profile); break;
    case 5: v.vt = VT_DISPATCH; v.pdispVal = nullptr; break;
    default: {
      SAFEARRAYBOUND bound = {3, 0};
      v.vt = VT_ARRAY | VT_UI1;
      v.parray = SafeArrayCreate(VT_UI1, 1, &bound);
      break;
    }
  }
  return v;
}

void Fill(Slot& slot, const Param& param, int profile) {
  slot.kind = param.kind;
  slot.null = IsOut(param.kind) && profile % 4 == 0;
  switch (param.kind) {
    case Kind::kBstr: slot.text.Attach(HostileText(profile)); break;
    case Kind::kLong: case Kind::kEnum: slot.number = HostileLong(profile); break;
    case Kind::kBool: slot.flag = HostileBool(profile); break;
    case Kind::kCurrency: slot.money = HostileCurrency(profile); break;
    case Kind::kVariant: {
      VARIANT v = HostileVariant(profile);
      slot.variant.Attach(&v);
      break;
    }
    case Kind::kInterface: slot.object = HostileInterface(param.iid, profile); break;
    default: break;
  }
}

// The argument as DispCallFunc takes it for the vtable call.
VARIANTARG VtableArg(Slot& s) {
  VARIANTARG a;
  VariantInit(&a);
  auto ref = [&](VARTYPE vt, void* p) {
    a.vt = VT_BYREF | vt;
    a.byref = s.null ? nullptr : p;
  };
  switch (s.kind) {
    case Kind::kBstr: a.vt = VT_BSTR; a.bstrVal = s.text; break;
    case Kind::kLong: case Kind::kEnum: a.vt = VT_I4; a.lVal = s.number; break;
    case Kind::kBool: a.vt = VT_BOOL; a.boolVal = s.flag; break;
    case Kind::kCurrency: a.vt = VT_CY; a.cyVal = s.money; break;
    case Kind::kVariant: a = s.variant; break;  // a shallow copy passed by value; the slot owns it
    case Kind::kInterface: a.vt = VT_UNKNOWN; a.punkVal = s.object; break;
    case Kind::kOutBstr: ref(VT_BSTR, &s.outText); break;
    case Kind::kOutLong: ref(VT_I4, &s.number); break;
    case Kind::kOutBool: ref(VT_BOOL, &s.flag); break;
    case Kind::kOutCurrency: ref(VT_CY, &s.money); break;
    case Kind::kOutVariant: ref(VT_VARIANT, &s.outVariant); break;
    case Kind::kOutInterface: ref(VT_UNKNOWN, &s.outObject); break;
    case Kind::kOutArray: ref(VT_ARRAY, &s.outArray); break;
    case Kind::kOutPointer: ref(VT_UNKNOWN, &s.outPointer); break;
    case Kind::kUnsupported: break;
  }
  return a;
}

// ---- Calling, with a watchdog ----

// Ends the process with the method's name when one call takes longer than a minute: a hang.
class Watchdog {
 public:
  Watchdog() : m_thread([this] { Run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  void Enter(const std::string& what) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_what = what;
    m_since = std::chrono::steady_clock::now();
    m_busy = true;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busy = false;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
      m_wake.wait_for(lock, std::chrono::seconds(1));
      if (m_busy && std::chrono::steady_clock::now() - m_since > std::chrono::seconds(60)) {
        std::fprintf(stderr, "hung in %s\n", m_what.c_str());
        std::abort();
      }
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::string m_what;      // m_mutex
  std::chrono::steady_clock::time_point m_since;  // m_mutex
  bool m_busy = false;     // m_mutex
  bool m_stop = false;     // m_mutex
  std::thread m_thread;
};

struct Tally {
  int calls = 0;
  int skipped = 0;
};

// A failure of these kinds promises error information (the Conventions' error road).
bool PromisesErrorInfo(HRESULT hr) { return hr == DISP_E_EXCEPTION; }

bool TakeErrorDescription(std::string* text) {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return false;
  CComBSTR description;
  info->GetDescription(&description);
  *text = rilo_test::Utf8(description);
  return description.Length() > 0;
}

class Sweep {
 public:
  Sweep(const ClassRow& row, Watchdog& watchdog, Tally& tally) : m_row(row), m_watchdog(watchdog), m_tally(tally) {}

  void Run(const IID& iid, ITypeInfo* info) {
    for (const Method& m : ReadMethods(info)) {
      if (!m.Supported()) {
        ++m_tally.skipped;
        ADD_FAILURE() << m_row.coclass << "." << m.name << ": a parameter type the sweep does not know";
        continue;
      }
      for (int profile = 0; profile < kProfiles; ++profile) {
        ThroughVtable(iid, m, profile);
        ThroughDispatch(iid, m, profile, Shape::kNatural);
      }
      ThroughDispatch(iid, m, 1, Shape::kMissing);
      ThroughDispatch(iid, m, 1, Shape::kExtra);
      ThroughDispatch(iid, m, 2, Shape::kWrongTypes);
      ThroughDispatch(iid, m, 3, Shape::kByReference);
    }
  }

 private:
  enum class Shape { kNatural, kMissing, kExtra, kWrongTypes, kByReference };

  CComPtr<IUnknown> NewObject(REFIID iid) {
    CComPtr<IUnknown> object;
    HRESULT hr = CoCreateInstance(*m_row.clsid, nullptr, CLSCTX_ALL, iid, reinterpret_cast<void**>(&object));
    EXPECT_EQ(S_OK, hr) << m_row.coclass;
    return object;
  }

  void ThroughVtable(const IID& iid, const Method& m, int profile) {
    CComPtr<IUnknown> object = NewObject(iid);
    if (!object) return;
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<VARIANTARG> args;
    std::vector<VARTYPE> types;
    for (const Param& p : m.params) {
      slots.push_back(std::make_unique<Slot>());
      Fill(*slots.back(), p, profile);
      args.push_back(VtableArg(*slots.back()));
      types.push_back(args.back().vt);
    }
    std::vector<VARIANTARG*> pointers;
    for (VARIANTARG& a : args) pointers.push_back(&a);
    VARIANT result;
    VariantInit(&result);
    SetErrorInfo(0, nullptr);
    m_watchdog.Enter(Describe(m, profile, "vtable"));
    HRESULT call = DispCallFunc(object.p, static_cast<ULONG_PTR>(m.oVft), CC_STDCALL, VT_ERROR,
                                static_cast<UINT>(args.size()), types.data(), pointers.data(), &result);
    m_watchdog.Leave();
    ++m_tally.calls;
    ASSERT_EQ(S_OK, call) << Describe(m, profile, "vtable");
    CheckErrorInfo(result.scode, m, profile, "vtable");
  }

  void ThroughDispatch(const IID& iid, const Method& m, int profile, Shape shape) {
    CComPtr<IUnknown> object = NewObject(iid);
    if (!object) return;
    CComPtr<IDispatch> dispatch;
    if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch) return;
    // Positional arguments go in reverse order; a retval parameter is the call's result, not an argument.
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<VARIANTARG> args;
    for (const Param& p : m.params) {
      if (p.retval) continue;
      slots.push_back(std::make_unique<Slot>());
      Slot& s = *slots.back();
      Fill(s, p, profile);
      s.null = false;  // a by-reference VARIANT argument always points somewhere
      args.insert(args.begin(), DispatchArg(s, shape));
    }
    if (shape == Shape::kMissing && !args.empty()) {
      if (!(args.front().vt & VT_BYREF)) VariantClear(&args.front());
      args.erase(args.begin());
    }
    if (shape == Shape::kExtra) {
      VARIANTARG extra;
      VariantInit(&extra);
      extra.vt = VT_I4;
      extra.lVal = 1;
      args.insert(args.begin(), extra);
    }
    DISPID put = DISPID_PROPERTYPUT;
    const bool putting = m.invkind == INVOKE_PROPERTYPUT || m.invkind == INVOKE_PROPERTYPUTREF;
    DISPPARAMS params = {args.data(), putting ? &put : nullptr, static_cast<UINT>(args.size()),
                         putting && !args.empty() ? 1u : 0u};
    WORD flags = DISPATCH_METHOD;
    if (m.invkind == INVOKE_PROPERTYGET) flags = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
    if (m.invkind == INVOKE_PROPERTYPUT) flags = DISPATCH_PROPERTYPUT;
    if (m.invkind == INVOKE_PROPERTYPUTREF) flags = DISPATCH_PROPERTYPUTREF;
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep = {};
    UINT argErr = 0;
    SetErrorInfo(0, nullptr);
    const std::string what = Describe(m, profile, ShapeName(shape));
    m_watchdog.Enter(what);
    HRESULT hr = dispatch->Invoke(m.memid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                  profile % 2 ? &result : nullptr, &excep, &argErr);
    m_watchdog.Leave();
    ++m_tally.calls;
    if (hr == DISP_E_EXCEPTION) {
      const bool described = excep.bstrDescription && SysStringLen(excep.bstrDescription) > 0;
      EXPECT_TRUE(described || FAILED(excep.scode)) << what << ": DISP_E_EXCEPTION with an empty EXCEPINFO";
    }
    VariantClear(&result);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    for (VARIANTARG& a : args)
      if (!(a.vt & VT_BYREF)) VariantClear(&a);
  }

  // The argument as a script would pass it, in the shape the round asks for.
  VARIANTARG DispatchArg(Slot& s, Shape shape) {
    VARIANTARG a;
    VariantInit(&a);
    if (shape == Shape::kWrongTypes) {
      a.vt = VT_DISPATCH;  // an object nobody gave where any other type belongs
      a.pdispVal = nullptr;
      if (s.kind == Kind::kInterface || s.kind == Kind::kVariant) {
        SAFEARRAYBOUND bound = {1, 0};
        a.vt = VT_ARRAY | VT_BSTR;
        a.parray = SafeArrayCreate(VT_BSTR, 1, &bound);
      }
      return a;
    }
    if (IsOut(s.kind) || shape == Shape::kByReference) {
      // Out parameters, and every argument in the by-reference round, point at a VARIANT.
      VARIANTARG value = NaturalValue(s);
      VariantCopy(&s.outVariant, &value);
      VariantClear(&value);
      a.vt = VT_BYREF | VT_VARIANT;
      a.pvarVal = &s.outVariant;
      return a;
    }
    return NaturalValue(s);
  }

  // A new VARIANT of the parameter's own type; the caller owns it.
  static VARIANTARG NaturalValue(const Slot& s) {
    VARIANTARG a;
    VariantInit(&a);
    switch (s.kind) {
      case Kind::kBstr: a.vt = VT_BSTR; a.bstrVal = s.text.Copy(); break;
      case Kind::kLong: case Kind::kEnum: a.vt = VT_I4; a.lVal = s.number; break;
      case Kind::kBool: a.vt = VT_BOOL; a.boolVal = s.flag; break;
      case Kind::kCurrency: a.vt = VT_CY; a.cyVal = s.money; break;
      case Kind::kVariant: VariantCopy(&a, &s.variant); break;
      case Kind::kInterface:
        a.vt = VT_UNKNOWN;
        a.punkVal = s.object;
        if (a.punkVal) a.punkVal->AddRef();
        break;
      default: break;  // an out parameter starts empty
    }
    return a;
  }

  void CheckErrorInfo(HRESULT hr, const Method& m, int profile, const char* road) {
    std::string text;
    const bool described = TakeErrorDescription(&text);
    if (PromisesErrorInfo(hr)) {
      EXPECT_TRUE(described) << Describe(m, profile, road) << " returned DISP_E_EXCEPTION without error information";
    }
  }

  std::string Describe(const Method& m, int profile, const char* road) const {
    return std::string(m_row.coclass) + "." + m.name + " (" + road + ", profile " + std::to_string(profile) + ")";
  }

  static const char* ShapeName(Shape shape) {
    switch (shape) {
      case Shape::kNatural: return "dispatch";
      case Shape::kMissing: return "dispatch, an argument missing";
      case Shape::kExtra: return "dispatch, an argument too many";
      case Shape::kWrongTypes: return "dispatch, wrong types";
      case Shape::kByReference: return "dispatch, by reference";
    }
    return "";
  }

  const ClassRow& m_row;
  Watchdog& m_watchdog;
  Tally& m_tally;
};

class SweepTest : public rilo_test::RegisteredRilo, public ::testing::WithParamInterface<size_t> {
 protected:
  void SetUp() override {
    RegisteredRilo::SetUp();
    // No dialog may wait for a person, and everything a call creates stays in a folder of the test.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_NE(nullptr, getcwd(m_cwd, sizeof m_cwd));
    ASSERT_EQ(0, chdir(m_dir.path().c_str()));
  }
  void TearDown() override {
    ASSERT_EQ(0, chdir(m_cwd));
    RegisteredRilo::TearDown();
  }

  testing_support::TempDir m_dir{"tarvik-sweep"};
  char m_cwd[4096] = {};
};

TEST_P(SweepTest, EveryMethodSurvivesHostileArguments) {
  const ClassRow& row = Classes()[GetParam()];
  CComPtr<ITypeLib> library;
  ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_TarvikSvn, 1, 3, LOCALE_USER_DEFAULT, &library));
  Watchdog watchdog;
  Tally tally;
  for (const IID* iid : row.ownInterfaces) {
    // The event interfaces are the hosts' to implement; the private relay is not in the library.
    if (*iid == DIID__ISVNClientEvents || *iid == IID__ISVNAuthProviderEvents) continue;
    CComPtr<ITypeInfo> info;
    if (FAILED(library->GetTypeInfoOfGuid(*iid, &info))) continue;
    Sweep(row, watchdog, tally).Run(*iid, info);
  }
  std::printf("%s: %d calls, %d methods skipped\n", row.coclass, tally.calls, tally.skipped);
  EXPECT_GT(tally.calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, SweepTest, ::testing::Range<size_t>(0, Classes().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(Classes()[info.param].coclass);
                         });

}  // namespace
