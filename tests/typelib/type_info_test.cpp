// ITypeLib and ITypeInfo over a library loaded from its file: attributes, descriptions in the
// SDK's memory layout, names, documentation, references across libraries.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "widget_fixture.h"

using widget::RefPtr;

namespace {

// Loads a library from a temporary file and reads its contents back through ITypeLib and
// ITypeInfo, following references from IWidget down to the built-in stdole library. The fixture
// gives each test the library in lib_ and IWidget's type info in info_. Attributes and
// descriptions are borrowed and go back through the matching Release call of the object that gave
// them, so their fields are read before that. Returned strings belong to the test and are freed
// with SysFreeString; Str copies them first and shows a null one as "(null)".
std::u16string Str(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : u"(null)"; }

class TypeInfoTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = widget::WriteLibrary(dir_.path(), widget::MakeLibrary());
    ASSERT_EQ(LoadTypeLib(path_.c_str(), lib_.Receive()), S_OK);
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(widget::kIidWidget, info_.Receive()), S_OK);
  }
  testing_support::TempDir dir_;
  std::u16string path_;
  RefPtr<ITypeLib> lib_;
  RefPtr<ITypeInfo> info_;
};

TEST_F(TypeInfoTest, LibraryAttributesAndDocumentation) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, widget::kLibid);
  EXPECT_EQ(attr->lcid, 0x409u);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 3);
  EXPECT_EQ(attr->syskind, SYS_WIN64);
  lib_->ReleaseTLibAttr(attr);

  EXPECT_EQ(lib_->GetTypeInfoCount(), 5u);
  TYPEKIND kind;
  ASSERT_EQ(lib_->GetTypeInfoType(widget::kTypeClass, &kind), S_OK);
  EXPECT_EQ(kind, TKIND_COCLASS);
  EXPECT_EQ(lib_->GetTypeInfoType(99, &kind), TYPE_E_ELEMENTNOTFOUND);

  BSTR name = nullptr, doc = nullptr;
  // Index -1 asks about the library itself, and 0 and up about its types. Null is passed for each
  // string that isn't wanted.
  ASSERT_EQ(lib_->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Str(name), u"WidgetLib");
  EXPECT_EQ(Str(doc), u"Widget Library 1.3");
  SysFreeString(name);
  SysFreeString(doc);
  ASSERT_EQ(lib_->GetDocumentation(widget::kTypeWidget, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Str(name), u"IWidget");
  SysFreeString(name);
  EXPECT_EQ(lib_->GetDocumentation(42, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

  // Starts as a junk pointer, so the null check below proves that the failed call cleared it.
  ITypeInfo* none = reinterpret_cast<ITypeInfo*>(0xdeadbeef);
  EXPECT_EQ(lib_->GetTypeInfoOfGuid(GUID_NULL, &none), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(none, nullptr);

  // Loading the same path again gives the cached library.
  RefPtr<ITypeLib> again;
  ASSERT_EQ(LoadTypeLib(path_.c_str(), again.Receive()), S_OK);
  EXPECT_EQ(again.get(), lib_.get());
}

TEST_F(TypeInfoTest, IsNameAndFindNameIgnoreCase) {
  // A writable array, not a literal pointer, because IsName rewrites the text in the library's own
  // casing: "iwIDGET" becomes "IWidget".
  char16_t buf[] = u"iwIDGET";
  BOOL found = FALSE;
  ASSERT_EQ(lib_->IsName(buf, 0, &found), S_OK);
  EXPECT_TRUE(found);
  EXPECT_EQ(std::u16string(buf), u"IWidget");
  char16_t missing[] = u"Nothing";
  ASSERT_EQ(lib_->IsName(missing, 0, &found), S_OK);
  EXPECT_FALSE(found);

  char16_t member[] = u"describe";
  ITypeInfo* infos[4] = {};
  MEMBERID ids[4] = {};
  // Goes in as the capacity of both arrays and comes back as the number of matches, here 4 and
  // then 1.
  USHORT count = 4;
  ASSERT_EQ(lib_->FindName(member, 0, infos, ids, &count), S_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ids[0], widget::kDescribe);
  EXPECT_EQ(infos[0], info_.get());
  // FindName hands over a reference for each match, and this raw pointer has no RefPtr to release
  // it.
  infos[0]->Release();
}

TEST_F(TypeInfoTest, TypeAttrOfTheDualInterface) {
  TYPEATTR* a = nullptr;
  ASSERT_EQ(info_->GetTypeAttr(&a), S_OK);
  EXPECT_EQ(a->guid, widget::kIidWidget);
  EXPECT_EQ(a->typekind, TKIND_INTERFACE);
  EXPECT_EQ(a->cFuncs, 9);
  EXPECT_EQ(a->cImplTypes, 1);
  // cFuncs counts the nine functions IWidget declares itself, while the table size covers
  // inherited slots as well.
  EXPECT_EQ(a->cbSizeVft, widget::kWidgetSlots * sizeof(void*));
  EXPECT_TRUE(a->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_EQ(a->lcid, 0x409u);
  info_->ReleaseTypeAttr(a);
}

TEST_F(TypeInfoTest, FuncDescLaysOutParametersAndDefaults) {
  FUNCDESC* f = nullptr;
  ASSERT_EQ(info_->GetFuncDesc(0, &f), S_OK);  // Add(a, [optional, defaultvalue(10)] b, [out, retval] sum)
  EXPECT_EQ(f->memid, widget::kAdd);
  EXPECT_EQ(f->invkind, INVOKE_FUNC);
  EXPECT_EQ(f->funckind, FUNC_PUREVIRTUAL);
  // Add is IWidget's first function but sits in slot 9, at byte 72 with 8-byte pointers. The slots
  // before it are seven from IDispatch and two from IBase.
  EXPECT_EQ(f->oVft, SHORT(9 * sizeof(void*)));
  EXPECT_EQ(f->cParams, 3);
  // The function itself returns an HRESULT; the logical result is the [retval] parameter, sum.
  EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
  EXPECT_EQ(f->lprgelemdescParam[0].tdesc.vt, VT_I4);
  // This reference points into f's memory, so it is valid only until ReleaseFuncDesc.
  const PARAMDESC& b = f->lprgelemdescParam[1].paramdesc;
  // pparamdescex has meaning only when this flag is set, so both checks stop the test before the
  // default value is read.
  ASSERT_TRUE(b.wParamFlags & PARAMFLAG_FHASDEFAULT);
  ASSERT_NE(b.pparamdescex, nullptr);
  EXPECT_EQ(b.pparamdescex->varDefaultValue.vt, VT_I4);
  EXPECT_EQ(b.pparamdescex->varDefaultValue.lVal, 10);
  const ELEMDESC& sum = f->lprgelemdescParam[2];
  EXPECT_EQ(sum.paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  ASSERT_EQ(sum.tdesc.vt, VT_PTR);
  EXPECT_EQ(sum.tdesc.lptdesc->vt, VT_I4);
  info_->ReleaseFuncDesc(f);

  ASSERT_EQ(info_->GetFuncDesc(5, &f), S_OK);  // Peer([out, retval] IBase**)
  ASSERT_EQ(f->lprgelemdescParam[0].tdesc.vt, VT_PTR);
  ASSERT_EQ(f->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_PTR);
  // IBase** is stored as a chain: VT_PTR, VT_PTR, then VT_USERDEFINED. Each lptdesc may be
  // followed only where vt is VT_PTR, which is why the steps above use ASSERT.
  const TYPEDESC* ud = f->lprgelemdescParam[0].tdesc.lptdesc->lptdesc;
  ASSERT_EQ(ud->vt, VT_USERDEFINED);
  RefPtr<ITypeInfo> base;
  // An hreftype is a handle that belongs to the type info whose description held it, so info_ has
  // to resolve it.
  ASSERT_EQ(info_->GetRefTypeInfo(ud->hreftype, base.Receive()), S_OK);
  BSTR name = nullptr;
  base->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
  EXPECT_EQ(Str(name), u"IBase");
  SysFreeString(name);
  info_->ReleaseFuncDesc(f);

  // The nine functions have indexes 0 to 8, so 9 is the first one out of range.
  EXPECT_EQ(info_->GetFuncDesc(9, &f), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeInfoTest, EnumConstantsThroughVarDesc) {
  RefPtr<ITypeInfo> color;
  ASSERT_EQ(lib_->GetTypeInfo(widget::kTypeColor, color.Receive()), S_OK);
  const struct {
    const char16_t* name;
    LONG value;
  } expected[] = {{u"Red", 0}, {u"Green", 1}, {u"Blue", 5}};
  for (UINT i = 0; i < 3; ++i) {
    VARDESC* v = nullptr;
    ASSERT_EQ(color->GetVarDesc(i, &v), S_OK);
    EXPECT_EQ(v->varkind, VAR_CONST);
    // For a VAR_CONST entry the value is held behind this pointer, which must be checked before
    // the reads below.
    ASSERT_NE(v->lpvarValue, nullptr);
    EXPECT_EQ(v->lpvarValue->vt, VT_I4);
    EXPECT_EQ(v->lpvarValue->lVal, expected[i].value);
    BSTR names[2] = {};
    UINT n = 0;
    ASSERT_EQ(color->GetNames(v->memid, names, 2, &n), S_OK);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(Str(names[0]), expected[i].name);
    SysFreeString(names[0]);
    color->ReleaseVarDesc(v);
  }
  VARDESC* v = nullptr;
  EXPECT_EQ(color->GetVarDesc(3, &v), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeInfoTest, NamesAndDocumentationIncludeInheritedMembers) {
  BSTR names[4] = {};
  UINT n = 0;
  ASSERT_EQ(info_->GetNames(widget::kAdd, names, 4, &n), S_OK);
  // The function's name comes first, then its three parameters in order: Add, a, b, sum.
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(Str(names[0]), u"Add");
  EXPECT_EQ(Str(names[1]), u"a");
  EXPECT_EQ(Str(names[3]), u"sum");
  for (UINT i = 0; i < n; ++i) SysFreeString(names[i]);
  // IWidget doesn't declare this member itself, so the lookup has to go on into the base
  // interface. The array limit of 1 leaves room for just the member name.
  ASSERT_EQ(info_->GetNames(widget::kName, names, 1, &n), S_OK);  // from IBase
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(Str(names[0]), u"Name");
  SysFreeString(names[0]);
  EXPECT_EQ(info_->GetNames(777, names, 4, &n), TYPE_E_ELEMENTNOTFOUND);

  BSTR doc = nullptr;
  ASSERT_EQ(info_->GetDocumentation(widget::kAdd, nullptr, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Str(doc), u"Adds two numbers");
  SysFreeString(doc);
}

TEST_F(TypeInfoTest, BaseChainReachesTheBuiltInStdOle) {
  HREFTYPE h = 0;
  ASSERT_EQ(info_->GetRefTypeOfImplType(0, &h), S_OK);
  RefPtr<ITypeInfo> base, dispatch;
  ASSERT_EQ(info_->GetRefTypeInfo(h, base.Receive()), S_OK);
  // Each handle is resolved by the type info that issued it: info_ leads to IBase, and IBase to
  // IDispatch.
  ASSERT_EQ(base->GetRefTypeOfImplType(0, &h), S_OK);
  ASSERT_EQ(base->GetRefTypeInfo(h, dispatch.Receive()), S_OK);
  TYPEATTR* a = nullptr;
  ASSERT_EQ(dispatch->GetTypeAttr(&a), S_OK);
  EXPECT_EQ(a->guid, IID_IDispatch);
  EXPECT_EQ(a->cFuncs, 4);
  // The table has seven slots, three from IUnknown and the four functions counted above.
  EXPECT_EQ(a->cbSizeVft, 7 * sizeof(void*));
  dispatch->ReleaseTypeAttr(a);
  RefPtr<ITypeLib> stdole;
  UINT index = 99;
  ASSERT_EQ(dispatch->GetContainingTypeLib(stdole.Receive(), &index), S_OK);
  TLIBATTR* la = nullptr;
  ASSERT_EQ(stdole->GetLibAttr(&la), S_OK);
  EXPECT_EQ(la->wMajorVerNum, 2);
  stdole->ReleaseTLibAttr(la);

  // The built-in library answers LoadRegTypeLib without any registry entry.
  const GUID stdoleId = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  RefPtr<ITypeLib> reg;
  ASSERT_EQ(LoadRegTypeLib(stdoleId, 2, 0, 0, reg.Receive()), S_OK);
  // Reaching stdole through a reference and through LoadRegTypeLib must give one shared object.
  EXPECT_EQ(reg.get(), stdole.get());

  // An interface has a single base at index 0, so index 1 doesn't exist.
  EXPECT_EQ(info_->GetRefTypeOfImplType(1, &h), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(info_->GetRefTypeInfo(12345, dispatch.Receive()), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeInfoTest, CoclassAndOtherMembers) {
  RefPtr<ITypeInfo> cls;
  ASSERT_EQ(lib_->GetTypeInfo(widget::kTypeClass, cls.Receive()), S_OK);
  INT flags = 0;
  ASSERT_EQ(cls->GetImplTypeFlags(1, &flags), S_OK);
  // The coclass's entry at index 1 is its default source, the interface it calls out on for
  // events.
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  // Junk again, to show that a failed CreateInstance clears the output.
  void* obj = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_TRUE(FAILED(cls->CreateInstance(nullptr, IID_IUnknown, &obj)));  // the class is not registered
  EXPECT_EQ(obj, nullptr);
  // IWidget is an interface, so the call fails because of its kind, whatever is registered.
  EXPECT_EQ(info_->CreateInstance(nullptr, IID_IUnknown, &obj), TYPE_E_WRONGTYPEKIND);
  BSTR dll = nullptr, entry = nullptr;
  WORD ordinal = 0;
  // DLL entry points exist only for the functions of module types, which IWidget isn't.
  EXPECT_EQ(info_->GetDllEntry(widget::kAdd, INVOKE_FUNC, &dll, &entry, &ordinal), TYPE_E_BADMODULEKIND);
  RefPtr<ITypeLib> containing;
  UINT index = 0;
  ASSERT_EQ(info_->GetContainingTypeLib(containing.Receive(), &index), S_OK);
  EXPECT_EQ(containing.get(), lib_.get());
  // The index is the type's position in the library, the same number that GetTypeInfo takes.
  EXPECT_EQ(index, widget::kTypeWidget);
}

}  // namespace
