// SVNWcLog with its changed-path lists and SVNWcPropList with its cursor and SAFEARRAY forms.
#include <gtest/gtest.h>

#include "values_fixture.h"

namespace values_test {
namespace {

using LogRecord = Values;
using PropList = Values;

// Takes one log through three states: empty, holding two paths, and cleared. GetChangedPath counts
// from 1, so index 1 on the empty log is already out of range and gives E_INVALIDARG.
TEST_F(LogRecord, ChangedPathsAndTheirIndexBase) {
  CComPtr<ISVNWcLog> log = Create<ISVNWcLog>(CLSID_SVNWcLog);
  LONG count = -1;
  EXPECT_EQ(log->get_CountChangedPaths(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(log->get_CountChangedPaths(nullptr), E_INVALIDARG);
  EXPECT_EQ(log->GetChangedPath(1, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);

  // Both are set before the paths so that the reads at the end can show that Clear leaves them
  // alone.
  ASSERT_EQ(log->put_Revision(7), S_OK);
  ASSERT_EQ(log->put_Message(CComBSTR(u"fix")), S_OK);
  ASSERT_EQ(log->AddChangedPath(CComBSTR(u"/trunk/a.c"), CComBSTR(u"M"), nullptr, -1), S_OK);
  // The 13 units are the 11 of "/branches/b", a NUL and an "x". The row for index 2 expects just
  // the 11 before the NUL, so the path is cut there.
  ASSERT_EQ(
      log->AddChangedPath(Bstr(std::u16string(u"/branches/b\0x", 13)), CComBSTR(u"A"), CComBSTR(u"/trunk/b.c"), 5),
      S_OK);

  struct Row {
    LONG index;
    HRESULT hr;
    const char* path;
    const char* action;
    const char* copyFrom;  // nullptr: NULL
    LONG rev;
  };
  // Two paths are stored, so 1 and 2 are the valid indexes, and 0, 3 and -5 lie outside. Failing
  // rows leave the other fields zero, and the loop moves on before reading them.
  const Row rows[] = {
      {0, E_INVALIDARG},
      {3, E_INVALIDARG},
      {-5, E_INVALIDARG},
      {1, S_OK, "/trunk/a.c", "M", nullptr, -1},
      {2, S_OK, "/branches/b", "A", "/trunk/b.c", 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    // The filler values show whether a failed call writes to its results. They are no real
    // strings, so the failing branch must leave before the SysFreeString calls.
    BSTR path = reinterpret_cast<BSTR>(0xdeadbeef), action = path, copyFrom = path;
    LONG rev = 0x5eed;
    ASSERT_EQ(log->GetChangedPath(row.index, &path, &action, &copyFrom, &rev), row.hr);
    if (row.hr != S_OK) {
      EXPECT_EQ(path, reinterpret_cast<BSTR>(0xdeadbeef));  // nothing written
      EXPECT_EQ(rev, 0x5eed);
      continue;
    }
    EXPECT_EQ(Text(path), row.path);
    EXPECT_EQ(Text(action), row.action);
    EXPECT_EQ(IsNull(copyFrom), row.copyFrom == nullptr);
    if (row.copyFrom) {
      EXPECT_EQ(Text(copyFrom), row.copyFrom);
    }
    EXPECT_EQ(rev, row.rev);
    // The caller owns the returned strings. SysFreeString accepts NULL, so the missing copyFrom of
    // index 1 needs no test.
    SysFreeString(path);
    SysFreeString(action);
    SysFreeString(copyFrom);
  }
  // Every result pointer is optional.
  EXPECT_EQ(log->GetChangedPath(2, nullptr, nullptr, nullptr, nullptr), S_OK);

  // Clear empties the lists and keeps the plain properties.
  ASSERT_EQ(log->Clear(), S_OK);
  EXPECT_EQ(log->get_CountChangedPaths(&count), S_OK);
  EXPECT_EQ(count, 0);
  LONG revision = 0;
  CComBSTR message;
  EXPECT_EQ(log->get_Revision(&revision), S_OK);
  EXPECT_EQ(revision, 7);
  EXPECT_EQ(log->get_Message(&message), S_OK);
  EXPECT_EQ(Text(message), "fix");
}

TEST_F(LogRecord, ThroughDispatchByName) {
  CComPtr<IDispatch> log = Create<IDispatch>(CLSID_SVNWcLog);
  EXPECT_EQ(Call(log, u"AddChangedPath", DISPATCH_METHOD,
                 {CComVariant(u"/a"), CComVariant(u"D"), CComVariant(u""), CComVariant(0)}),
            S_OK);
  CComVariant count;
  EXPECT_EQ(Get(log, u"CountChangedPaths", &count), S_OK);
  EXPECT_EQ(count.lVal, 1);
  EXPECT_EQ(DispIdOf(log, u"GetChangedPath"), 7);
  CComVariant date;
  EXPECT_EQ(Get(log, u"Date", &date), S_OK);
  EXPECT_EQ(date.vt, VT_BSTR);  // a text, not a time stamp
}

// Checks the thread's error information left by a failed cursor step.
void ExpectOutOfRange() {
  // GetErrorInfo hands over the thread's error object and clears it, so this works once per
  // failure and must run before another COM call replaces the error.
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  CComBSTR description, source;
  GUID guid = GUID_NULL;
  info->GetDescription(&description);
  info->GetSource(&source);
  info->GetGUID(&guid);
  EXPECT_EQ(Text(description), "Current position is out of range");
  EXPECT_EQ(Text(source), "TarvikSvn.SVNWcPropList.1");
  EXPECT_TRUE(guid == IID_ISVNWcPropList);
}

// Holds copies of the texts, so a result outlives the strings the call returned. A NULL and an
// empty string look the same here.
struct Step {
  HRESULT hr;
  std::string name, value;
};

Step First(ISVNWcPropList* p) {
  CComBSTR name, value;
  HRESULT hr = p->GetPropFirst(&name, &value);
  return {hr, Text(name), Text(value)};
}

Step Next(ISVNWcPropList* p) {
  CComBSTR name, value;
  HRESULT hr = p->GetPropNext(&name, &value);
  return {hr, Text(name), Text(value)};
}

// The default empty texts describe a failed step. For E_FAIL it also takes the error information,
// so two failures in a row pass only if each one sets it anew.
void ExpectStep(const Step& step, HRESULT hr, const char* name = "", const char* value = "") {
  EXPECT_EQ(step.hr, hr);
  EXPECT_EQ(step.name, name);
  EXPECT_EQ(step.value, value);
  if (hr == E_FAIL) ExpectOutOfRange();
}

TEST_F(PropList, EmptyListFailsWithErrorInformation) {
  CComPtr<ISVNWcPropList> list = Create<ISVNWcPropList>(CLSID_SVNWcPropList);
  LONG count = -1;
  EXPECT_EQ(list->get_CountProp(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list->get_CountProp(nullptr), E_INVALIDARG);
  ExpectStep(Next(list), E_FAIL);
  ExpectStep(First(list), E_FAIL);
  // Starts as a non-NULL filler to show that the failing call sets the result to NULL, whereas
  // GetChangedPath leaves its results untouched on failure.
  SAFEARRAY* array = reinterpret_cast<SAFEARRAY*>(0xdeadbeef);
  EXPECT_EQ(list->GetPropFirst2(&array), E_FAIL);
  EXPECT_EQ(array, nullptr);
  ExpectOutOfRange();
  // E_POINTER rather than E_FAIL, although the list is empty: a missing result pointer is reported
  // ahead of the cursor position.
  EXPECT_EQ(list->GetPropFirst2(nullptr), E_POINTER);
}

TEST_F(PropList, CursorWalksInNameOrderAndRestartsOnAdd) {
  CComPtr<ISVNWcPropList> list = Create<ISVNWcPropList>(CLSID_SVNWcPropList);
  // Added in the order "svn:eol-style", "b", "a", so a walk in order of adding would fail the
  // steps below.
  ASSERT_EQ(list->AddProp(CComBSTR(u"svn:eol-style"), CComBSTR(u"native")), S_OK);
  ASSERT_EQ(list->AddProp(CComBSTR(u"b"), CComBSTR(u"2")), S_OK);
  ASSERT_EQ(list->AddProp(CComBSTR(u"a"), CComBSTR(u"1")), S_OK);

  // A fresh cursor: GetPropNext starts with the first property.
  ExpectStep(Next(list), S_OK, "a", "1");
  ExpectStep(Next(list), S_OK, "b", "2");
  // AddProp in the middle of a walk restarts it; an existing name keeps the count.
  ASSERT_EQ(list->AddProp(CComBSTR(u"b"), CComBSTR(u"two")), S_OK);
  LONG count = 0;
  EXPECT_EQ(list->get_CountProp(&count), S_OK);
  EXPECT_EQ(count, 3);
  // Without the restart this step would give "svn:eol-style", the one after "b".
  ExpectStep(Next(list), S_OK, "a", "1");
  ExpectStep(Next(list), S_OK, "b", "two");
  ExpectStep(Next(list), S_OK, "svn:eol-style", "native");
  ExpectStep(Next(list), E_FAIL);
  ExpectStep(Next(list), E_FAIL);  // stays past the end
  ExpectStep(First(list), S_OK, "a", "1");

  // Results are optional.
  EXPECT_EQ(list->GetPropNext(nullptr, nullptr), S_OK);

  // GetProp: a copy of the value, an empty string for an absent name.
  struct Row {
    const char16_t* name;
    const char* value;
  };
  // An absent name also succeeds, with an empty but non-NULL string, so the HRESULT doesn't tell
  // whether a property exists. "A" finds nothing because names are matched by case.
  for (Row row : {Row{u"a", "1"}, Row{u"absent", ""}, Row{u"A", ""}}) {
    CComBSTR value;
    EXPECT_EQ(list->GetProp(CComBSTR(row.name), &value), S_OK);
    EXPECT_FALSE(IsNull(value));
    EXPECT_EQ(Text(value), row.value);
  }
  EXPECT_EQ(list->GetProp(CComBSTR(u"a"), nullptr), S_OK);

  // Clear keeps the path and restarts the cursor on an empty list.
  ASSERT_EQ(list->put_Path(CComBSTR(u"wc/file")), S_OK);
  ASSERT_EQ(list->Clear(), S_OK);
  CComBSTR path;
  EXPECT_EQ(list->get_Path(&path), S_OK);
  EXPECT_EQ(Text(path), "wc/file");
  ExpectStep(Next(list), E_FAIL);
}

TEST_F(PropList, SafeArrayForms) {
  CComPtr<ISVNWcPropList> list = Create<ISVNWcPropList>(CLSID_SVNWcPropList);
  ASSERT_EQ(list->AddProp(CComBSTR(u"name"), nullptr), S_OK);

  // The array is a pair, the name at index 0 and the value at index 1, each in a VARIANT.
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(list->GetPropFirst2(&array), S_OK);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  LONG lower = -1, upper = -1;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 1);
  CComVariant name, value;
  LONG index = 0;
  // SafeArrayGetElement copies the element, so name and value are freed by their own destructors
  // and the array still has to be destroyed.
  EXPECT_EQ(SafeArrayGetElement(array, &index, &name), S_OK);
  index = 1;
  EXPECT_EQ(SafeArrayGetElement(array, &index, &value), S_OK);
  EXPECT_EQ(name.vt, VT_BSTR);
  EXPECT_EQ(Text(name.bstrVal), "name");
  EXPECT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(value.bstrVal, nullptr);  // a NULL value stays NULL
  SafeArrayDestroy(array);

  // GetPropFirst2 moved the cursor past the only property, so the next step is out of range.
  array = reinterpret_cast<SAFEARRAY*>(0xdeadbeef);
  EXPECT_EQ(list->GetPropNext2(&array), E_FAIL);
  EXPECT_EQ(array, nullptr);
  ExpectOutOfRange();
}

TEST_F(PropList, ThroughDispatchByName) {
  CComPtr<IDispatch> list = Create<IDispatch>(CLSID_SVNWcPropList);
  EXPECT_EQ(Call(list, u"AddProp", DISPATCH_METHOD, {CComVariant(u"k"), CComVariant(u"v")}), S_OK);
  CComVariant pair;
  EXPECT_EQ(Call(list, u"GetPropFirst2", DISPATCH_METHOD, {}, &pair), S_OK);
  EXPECT_EQ(pair.vt, VT_ARRAY | VT_VARIANT);
  CComVariant prop;
  EXPECT_EQ(Call(list, u"GetProp", DISPATCH_METHOD, {CComVariant(u"k")}, &prop), S_OK);
  EXPECT_EQ(Text(prop.bstrVal), "v");
  CComVariant ignored;
  // The GetProp call in between didn't restart the cursor, so the step after the only property
  // still fails.
  EXPECT_EQ(Call(list, u"GetPropNext2", DISPATCH_METHOD, {}, &ignored), E_FAIL);
}

}  // namespace
}  // namespace values_test
