// Late-bound calls with arbitrary argument lists through ITypeInfo::Invoke: any member, any flags,
// any count of positional and named arguments of any automation type, by value and by reference,
// with or without room for the result, the exception and the argument error.
#include <platform.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "support/temp_dir.h"
#include "widget_fixture.h"

namespace {

struct Library {
  testing_support::TempDir dir{"tarvik-fuzz"};
  widget::RefPtr<ITypeLib> lib;
  widget::RefPtr<ITypeInfo> info;
};
Library* g_library = nullptr;  // made once, for the whole run

// The arguments of one call. By-reference arguments point into targets, which the call may change
// as an [in, out] argument would; everything is cleared afterwards.
struct Arguments {
  std::vector<VARIANT> args;
  std::vector<DISPID> names;
  std::vector<std::unique_ptr<VARIANT>> targets;
  std::vector<std::unique_ptr<LONG>> longs;
  std::vector<std::unique_ptr<BSTR>> texts;

  ~Arguments() {
    for (VARIANT& v : args) VariantClear(&v);
    for (auto& v : targets) VariantClear(v.get());
    for (auto& t : texts) SysFreeString(*t);
  }
};

VARIANT Value(fuzz::Input& in, IDispatch* self, Arguments& keep, int depth) {
  VARIANT v;
  VariantInit(&v);
  switch (in.Byte() % 18) {
    case 0: break;
    case 1: v.vt = VT_NULL; break;
    case 2: v.vt = VT_I2; v.iVal = static_cast<SHORT>(in.Int()); break;
    case 3: v.vt = VT_I4; v.lVal = in.Int(); break;
    case 4: v.vt = VT_R8; v.dblVal = static_cast<double>(in.Int()) / (1 + in.Byte()); break;
    case 5: v.vt = VT_BOOL; v.boolVal = static_cast<VARIANT_BOOL>(in.Int()); break;
    case 6: v.vt = VT_BSTR; v.bstrVal = in.TextAsBstr(); break;
    case 7: v.vt = VT_DISPATCH; v.pdispVal = nullptr; break;
    case 8:
      v.vt = VT_DISPATCH;
      v.pdispVal = self;
      self->AddRef();
      break;
    case 9: v.vt = VT_ERROR; v.scode = in.Byte() & 1 ? DISP_E_PARAMNOTFOUND : in.Int(); break;
    case 10: v.vt = VT_CY; v.cyVal.int64 = static_cast<LONGLONG>(in.Int()) * 10000; break;
    case 11: v.vt = VT_DATE; v.date = static_cast<double>(in.Int()) / 7; break;
    case 12: v.vt = VT_UI1; v.bVal = in.Byte(); break;
    case 13: {
      v.vt = VT_I4 | VT_BYREF;
      keep.longs.push_back(std::make_unique<LONG>(in.Int()));
      v.plVal = in.Byte() % 8 ? keep.longs.back().get() : nullptr;
      break;
    }
    case 14: {
      v.vt = VT_BSTR | VT_BYREF;
      keep.texts.push_back(std::make_unique<BSTR>(in.TextAsBstr()));
      v.pbstrVal = keep.texts.back().get();
      break;
    }
    case 15: {
      v.vt = VT_VARIANT | VT_BYREF;
      keep.targets.push_back(std::make_unique<VARIANT>(depth < 2 ? Value(in, self, keep, depth + 1) : VARIANT{}));
      v.pvarVal = keep.targets.back().get();
      break;
    }
    case 16: {
      SAFEARRAYBOUND bound = {in.Byte() % 8u, 0};
      v.vt = VT_ARRAY | VT_UI1;
      v.parray = SafeArrayCreate(VT_UI1, 1, &bound);
      break;
    }
    default: v.vt = VT_UNKNOWN; v.punkVal = nullptr; break;
  }
  return v;
}

DISPID Member(fuzz::Input& in) {
  static const DISPID kMembers[] = {widget::kName, widget::kAdd,  widget::kDescribe, widget::kSplit,
                                    widget::kItem, widget::kPeer, widget::kFail,     widget::kEcho,
                                    DISPID_VALUE,  DISPID_UNKNOWN,
                                    // IUnknown's and IDispatch's members, which late binding refuses
                                    0x60000000, 0x60000001, 0x60000002, 0x60010000, 0x60010001,
                                    0x60010002, 0x60010003};
  const uint8_t pick = in.Byte();
  return pick < 200 ? kMembers[pick % (sizeof kMembers / sizeof kMembers[0])] : in.Int();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_library = new Library;
  const std::u16string path = widget::WriteLibrary(g_library->dir.path(), widget::MakeLibrary());
  if (LoadTypeLib(path.c_str(), g_library->lib.Receive()) != S_OK ||
      g_library->lib->GetTypeInfoOfGuid(widget::kIidWidget, g_library->info.Receive()) != S_OK)
    __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  // The object arguments stand for a caller's own object, which the called one may keep.
  widget::Widget other(g_library->info.get());
  IDispatch* self = static_cast<widget::IWidget*>(&other);
  std::optional<widget::Widget> object(std::in_place, g_library->info.get());
  IDispatch* called = static_cast<widget::IWidget*>(&*object);

  const DISPID member = Member(in);
  const WORD flags = in.Byte() & 0x0F;
  const UINT count = in.Byte() % 7;
  const uint8_t named = in.Byte() % (count + 1);
  const uint8_t room = in.Byte();
  {
    Arguments call;
    for (UINT i = 0; i < count; ++i) call.args.push_back(Value(in, self, call, 0));
    for (uint8_t i = 0; i < named; ++i)
      call.names.push_back(in.Byte() & 1 ? DISPID_PROPERTYPUT : static_cast<DISPID>(in.Byte() % 6));
    DISPPARAMS params = {call.args.data(), call.names.data(), count, named};

    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep = {};
    UINT argErr = 0;
    called->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, room & 1 ? &result : nullptr,
                 room & 2 ? &excep : nullptr, room & 4 ? &argErr : nullptr);
    VariantClear(&result);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
  }
  // Whatever the call did, it kept no reference of the called object, and none of the caller's
  // object beyond what the called one stores.
  if (object->refs() != 1) __builtin_trap();
  object.reset();
  if (other.refs() != 1) __builtin_trap();
  return 0;
}
