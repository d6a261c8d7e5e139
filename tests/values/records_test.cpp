// The seven plain records: start values, the accessor rule of each property kind, through IDispatch
// by name for every property and through the vtable for the edge cases.
#include <gtest/gtest.h>

#include <sstream>

#include "values_fixture.h"

namespace values_test {
namespace {

using Records = Values;

// Each property as "Name:Kind"; kinds: L long, E enumeration, C CURRENCY, S BSTR, and I=Coclass an
// interface pointer to an object of that coclass.
struct RecordRow {
  // The coclass name only labels failures; the records are created from the CLSID.
  const char* coclass;
  const CLSID* clsid;
  const char* properties;
};

// Adjacent literals are joined into one text, so a line that is continued needs its trailing
// space, or two words would run together. The accessor test finds properties by name, so their
// order here doesn't affect it.
const RecordRow kRecords[] = {
    {"SVNWcStatus", &CLSID_SVNWcStatus,
     "Entry:I=SVNWcEntry TextStatus:E PropStatus:E Locked:L Copied:L Switched:L ReposTextStatus:E "
     "ReposPropStatus:E ReposLock:I=SVNLock Url:S LastCmtRev:L LastCmtDate:C LastCmtKind:E LastCmdAuthor:S"},
    {"SVNWcEntry", &CLSID_SVNWcEntry,
     "Name:S Revision:L Url:S Repos:S Uuid:S Kind:E Schedule:E Copied:L Deleted:L Absent:L Incomplete:L "
     "CopyFromUrl:S CopyFromRev:L ConflictOld:S ConflictNew:S ConflictWrk:S Prejfile:S TextTime:C PropTime:C "
     "Checksum:S CmtRev:L CmtDate:C CmtAuthor:S LockToken:S LockOwner:S LockComment:S LockCreationDate:C"},
    {"SVNLock", &CLSID_SVNLock, "Path:S Token:S Owner:S Comment:S IsDavComment:L CreationDate:C ExpirationDate:C"},
    {"SVNWcStatusInfo", &CLSID_SVNWcStatusInfo,
     "Files:I=StringVector Textual:I=StringMap Binary:I=SVNWcStatusCollection"},
    {"SVNWcNotify", &CLSID_SVNWcNotify,
     "Path:S Action:E Kind:E Lock:I=SVNLock CodeError:L StrError:S ContState:E PropState:E LockState:E "
     "Revision:L"},
    {"SVNWcInfo", &CLSID_SVNWcInfo,
     "Url:S ReposRootUrl:S ReposUUID:S LastChangedAuthor:S CopyFromUrl:S Checksum:S ConflictOld:S "
     "ConflictNew:S ConflictWrk:S Prejfile:S Revision:L LastChangedRev:L CopyFromRev:L HasWcInfo:L "
     "LastChangedDate:C TextTime:C PropTime:C Kind:E Schedule:E Path:S Lock:I=SVNLock"},
    {"SVNWcAnn", &CLSID_SVNWcAnn, "Rev:L Author:S Date:S Line:S LineNo:C"},
};

struct Property {
  std::u16string name;
  char kind;
  std::string coclass;
};

// Splits the text at white space. For "Entry:I=SVNWcEntry" the colon is at 5, so the name is
// "Entry", the kind is the character at 6 and the coclass starts at 8, past the "=".
std::vector<Property> Parse(const char* properties) {
  std::vector<Property> out;
  std::istringstream in(properties);
  std::string word;
  while (in >> word) {
    // Each word must hold a colon followed by a kind letter; the positions below are counted from
    // it.
    size_t colon = word.find(':');
    Property p{std::u16string(word.begin(), word.begin() + colon), word[colon + 1], ""};
    if (p.kind == 'I') p.coclass = word.substr(colon + 3);
    out.push_back(p);
  }
  return out;
}

CComPtr<IDispatch> CreateByProgId(const std::string& coclass) {
  CLSID clsid;
  // Builds for example "TarvikSvn.SVNLock.1", so the property objects also test the ProgID lookup,
  // while the records themselves are created by CLSID.
  EXPECT_EQ(CLSIDFromProgID(CComBSTR(("TarvikSvn." + coclass + ".1").c_str()), &clsid), S_OK) << coclass;
  return Create<IDispatch>(clsid);
}

// A distinct value of the property's kind, and how it must read back.
CComVariant SampleFor(const Property& p, CComPtr<IDispatch>& object) {
  switch (p.kind) {
    case 'L':
      // A negative value also shows that the sign is kept.
      return CComVariant(-1);
    case 'E':
      return CComVariant(99);  // not a named value of any of the enumerations
    case 'C': {
      CY cy;
      cy.int64 = 0x123456789LL;  // more than 32 bits, never scaled
      return CComVariant(cy);
    }
    case 'S':
      return CComVariant(u"value of a record");
    default:
      // Handing the object back through the reference gives the caller something to compare the
      // returned pointer with.
      object = CreateByProgId(p.coclass);
      return CComVariant(static_cast<IDispatch*>(object));
  }
}

// The properties of a row share one record, and each start value is read after the earlier
// properties have been put. A put that also changed a later property would therefore show up as a
// wrong start value.
TEST_F(Records, EveryPropertyStartsEmptyAndReadsBackWhatWasPut) {
  for (const RecordRow& row : kRecords) {
    CComPtr<IDispatch> record = Create<IDispatch>(*row.clsid);
    ASSERT_TRUE(record);
    for (const Property& p : Parse(row.properties)) {
      SCOPED_TRACE(std::string(row.coclass) + "." + Text(CComBSTR(p.name.c_str())));
      CComVariant start;
      ASSERT_EQ(Get(record, p.name.c_str(), &start), S_OK);
      switch (p.kind) {
        // Enumerations travel through IDispatch as plain VT_I4, so they share the check for long.
        case 'L':
        case 'E':
          EXPECT_EQ(start.vt, VT_I4);
          EXPECT_EQ(start.lVal, 0);
          break;
        case 'C':
          EXPECT_EQ(start.vt, VT_CY);
          EXPECT_EQ(start.cyVal.int64, 0);
          break;
        case 'S':
          EXPECT_EQ(start.vt, VT_BSTR);
          EXPECT_EQ(start.bstrVal, nullptr);  // NULL, not an empty string
          break;
        default:
          // An empty interface property is VT_DISPATCH holding NULL, not VT_EMPTY.
          EXPECT_EQ(start.vt, VT_DISPATCH);
          EXPECT_EQ(start.pdispVal, nullptr);
      }

      CComPtr<IDispatch> held;
      CComVariant sample = SampleFor(p, held);
      ASSERT_EQ(Put(record, p.name.c_str(), sample), S_OK);
      CComVariant back;
      ASSERT_EQ(Get(record, p.name.c_str(), &back), S_OK);
      switch (p.kind) {
        case 'L':
        case 'E':
          EXPECT_EQ(back.lVal, sample.lVal);
          break;
        case 'C':
          EXPECT_EQ(back.cyVal.int64, sample.cyVal.int64);
          break;
        case 'S':
          EXPECT_EQ(Text(back.bstrVal), Text(sample.bstrVal));
          // Different addresses show that the getter returned a copy. Both variants free their
          // string, so a shared one would be freed twice.
          EXPECT_NE(back.bstrVal, sample.bstrVal);
          break;
        default:
          // Pointers to different interfaces of one object may differ, so both sides are compared
          // by their IUnknown identity.
          EXPECT_TRUE(CComPtr<IUnknown>(back.pdispVal).IsEqualObject(held));
      }
    }
  }
}

// The code for a NULL result pointer depends on the kind: long, enumeration and CURRENCY give
// E_INVALIDARG, BSTR and interface pointers give E_POINTER.
TEST_F(Records, NullResultPointersByKind) {
  CComPtr<ISVNWcEntry> entry = Create<ISVNWcEntry>(CLSID_SVNWcEntry);
  CComPtr<ISVNWcStatus2> status = Create<ISVNWcStatus2>(CLSID_SVNWcStatus);
  CComPtr<ISVNWcNotify> notify = Create<ISVNWcNotify>(CLSID_SVNWcNotify);
  CComPtr<ISVNWcAnn> ann = Create<ISVNWcAnn>(CLSID_SVNWcAnn);
  CComPtr<ISVNWcStatusInfo> info = Create<ISVNWcStatusInfo>(CLSID_SVNWcStatusInfo);
  struct Row {
    const char* what;
    HRESULT hr;
    HRESULT actual;
  };
  // The getters run while this table is filled, and the loop only compares the stored results.
  const Row rows[] = {
      {"long", E_INVALIDARG, entry->get_Revision(nullptr)},
      {"enumeration", E_INVALIDARG, status->get_TextStatus(nullptr)},
      {"enumeration of ISVNWcStatus2", E_INVALIDARG, status->get_LastCmtKind(nullptr)},
      {"CURRENCY", E_INVALIDARG, entry->get_TextTime(nullptr)},
      {"CURRENCY of an annotation", E_INVALIDARG, ann->get_LineNo(nullptr)},
      {"BSTR", E_POINTER, entry->get_Name(nullptr)},
      {"BSTR of ISVNWcStatus2", E_POINTER, status->get_Url(nullptr)},
      {"interface", E_POINTER, status->get_Entry(nullptr)},
      {"interface of a notification", E_POINTER, notify->get_Lock(nullptr)},
      {"interface of a status info", E_POINTER, info->get_Binary(nullptr)},
  };
  for (const Row& row : rows) EXPECT_EQ(row.actual, row.hr) << row.what;
}

TEST_F(Records, StringsAreCopiesUpToTheFirstNul) {
  CComPtr<ISVNWcEntry> entry = Create<ISVNWcEntry>(CLSID_SVNWcEntry);
  struct Row {
    const char* what;
    bool isNull;
    std::u16string put;
    const char* expected;
    bool expectNull;
  };
  // The embedded NUL row needs the explicit length 5, since a plain literal would end at the NUL.
  // An empty string and NULL are different inputs, and each must read back as itself.
  const Row rows[] = {
      {"empty", false, u"", "", false},
      {"NULL", true, u"", "", true},
      {"embedded NUL", false, std::u16string(u"ab\0cd", 5), "ab", false},
      {"plain", false, u"trunk/file.c", "trunk/file.c", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CComBSTR put = Bstr(row.put);
    ASSERT_EQ(entry->put_Name(row.isNull ? nullptr : put.m_str), S_OK);
    CComBSTR first, second;
    ASSERT_EQ(entry->get_Name(&first), S_OK);
    ASSERT_EQ(entry->get_Name(&second), S_OK);
    EXPECT_EQ(IsNull(first), row.expectNull);
    EXPECT_EQ(Text(first), row.expected);
    // SysStringLen reads the stored length instead of looking for a NUL, so "ab" must have 2 here
    // and not 5. For NULL it returns 0, which fits the NULL row too.
    EXPECT_EQ(SysStringLen(first), std::string(row.expected).size());
    // Two NULL results compare equal, so that row is left out.
    if (!row.expectNull) {
      EXPECT_NE(first.m_str, second.m_str);  // two distinct strings
    }
    first.Empty();  // freeing one copy leaves the record and the other copy intact
    EXPECT_EQ(Text(second), row.expected);
    CComBSTR third;
    ASSERT_EQ(entry->get_Name(&third), S_OK);
    EXPECT_EQ(Text(third), row.expected);
  }
}

TEST_F(Records, InterfacePutsCountReferences) {
  CComPtr<ISVNWcStatus> status = Create<ISVNWcStatus>(CLSID_SVNWcStatus);
  CComPtr<ISVNWcEntry> entry = Create<ISVNWcEntry>(CLSID_SVNWcEntry);
  // Later counts are compared with this one, so the test needs no fixed number for a lone object.
  const ULONG alone = RefCount(entry);

  ASSERT_EQ(status->put_Entry(entry), S_OK);
  EXPECT_EQ(RefCount(entry), alone + 1);
  ASSERT_EQ(status->put_Entry(entry), S_OK);  // the same pointer again: unchanged
  EXPECT_EQ(RefCount(entry), alone + 1);
  {
    // The getter hands over a reference of its own, which got gives back at the end of this block.
    CComPtr<ISVNWcEntry> got;
    ASSERT_EQ(status->get_Entry(&got), S_OK);
    EXPECT_EQ(got.p, entry.p);  // the very pointer
    EXPECT_EQ(RefCount(entry), alone + 2);
  }

  // The record outlives its creator's reference while the status holds it.
  entry->put_Name(CComBSTR(u"kept"));
  // Kept for comparing addresses; it holds no reference.
  ISVNWcEntry* raw = entry.p;
  entry.Release();
  CComPtr<ISVNWcEntry> again;
  ASSERT_EQ(status->get_Entry(&again), S_OK);
  EXPECT_EQ(again.p, raw);
  CComBSTR name;
  EXPECT_EQ(again->get_Name(&name), S_OK);
  EXPECT_EQ(Text(name), "kept");

  // NULL empties the property and gives back the status's reference.
  const ULONG before = RefCount(again);
  ASSERT_EQ(status->put_Entry(nullptr), S_OK);
  EXPECT_EQ(RefCount(again), before - 1);
  CComPtr<ISVNWcEntry> none;
  ASSERT_EQ(status->get_Entry(&none), S_OK);
  EXPECT_EQ(none.p, nullptr);
}

TEST_F(Records, LockOfAnInfoLivesUntilReplaced) {
  CComPtr<ISVNWcInfo> info = Create<ISVNWcInfo>(CLSID_SVNWcInfo);
  CComPtr<ISVNLock> lock = Create<ISVNLock>(CLSID_SVNLock);
  CComPtr<ISVNLock> other = Create<ISVNLock>(CLSID_SVNLock);
  ASSERT_EQ(info->put_Lock(lock), S_OK);
  // The creator and the info hold the lock here. Both locks are of one class, so the same number
  // is expected for other once it has taken the place of lock.
  const ULONG held = RefCount(lock);
  ASSERT_EQ(info->put_Lock(other), S_OK);
  EXPECT_EQ(RefCount(lock), held - 1);
  EXPECT_EQ(RefCount(other), held);
  info.Release();  // destroying the info releases its lock
  EXPECT_EQ(RefCount(other), held - 1);
}

TEST_F(Records, StatusInterfacesDispatchAndErrorInfo) {
  CComPtr<IUnknown> status = Create<IUnknown>(CLSID_SVNWcStatus);
  CComPtr<ISVNWcStatus> one = Query<ISVNWcStatus>(status);
  CComPtr<ISVNWcStatus2> two = Query<ISVNWcStatus2>(status);
  // ISVNWcStatus2 derives from ISVNWcStatus, so one pointer serves both interfaces.
  EXPECT_EQ(static_cast<ISVNWcStatus*>(two.p), one.p);

  CComPtr<IDispatch> dispatch = Query<IDispatch>(status);
  // The four numbers equal the places of the properties in kRecords counted from 1: LastCmtKind is
  // the 13th of SVNWcStatus and Path the 20th of SVNWcInfo. Clients bound by number depend on
  // them.
  EXPECT_EQ(DispIdOf(dispatch, u"LastCmtKind"), 13);
  EXPECT_EQ(DispIdOf(dispatch, u"TextStatus"), 2);
  CComPtr<IDispatch> info = Create<IDispatch>(CLSID_SVNWcInfo);
  EXPECT_EQ(DispIdOf(info, u"ReposRootUrl"), 2);
  EXPECT_EQ(DispIdOf(info, u"Path"), 20);

  struct Row {
    const CLSID* clsid;
    const IID* iid;
    HRESULT hr;
  };
  // S_OK is expected for an interface of the record's own, and S_FALSE for IDispatch and for
  // another record's interface.
  const Row rows[] = {
      {&CLSID_SVNWcStatus, &IID_ISVNWcStatus, S_OK}, {&CLSID_SVNWcStatus, &IID_ISVNWcStatus2, S_OK},
      {&CLSID_SVNWcStatus, &IID_IDispatch, S_FALSE}, {&CLSID_SVNLock, &IID_ISVNLock, S_OK},
      {&CLSID_SVNLock, &IID_IDispatch, S_FALSE},     {&CLSID_SVNLock, &IID_ISVNWcEntry, S_FALSE},
      {&CLSID_SVNWcAnn, &IID_ISVNWcAnn, S_OK},       {&CLSID_SVNWcStatusInfo, &IID_ISVNWcStatusInfo, S_OK},
  };
  for (const Row& row : rows) {
    // The query holds its own reference, so the object lives on after the temporary from Create is
    // gone.
    CComPtr<ISupportErrorInfo> support = Query<ISupportErrorInfo>(Create<IUnknown>(*row.clsid));
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(*row.iid), row.hr);
  }
}

TEST_F(Records, StatusInfoContainersOutliveIt) {
  CComPtr<ISVNWcStatusInfo> info = Create<ISVNWcStatusInfo>(CLSID_SVNWcStatusInfo);
  CComPtr<ISVNWcStatusCollection> binary = Create<ISVNWcStatusCollection>(CLSID_SVNWcStatusCollection);
  CComPtr<ISVNWcStatus> status = Create<ISVNWcStatus>(CLSID_SVNWcStatus);
  status->put_TextStatus(SvnWcStatusKindModified);
  binary->Add(CComBSTR(u"a.c"), status);
  status.Release();
  ASSERT_EQ(info->put_Binary(binary), S_OK);
  CComPtr<ISVNWcStatusCollection> held;
  ASSERT_EQ(info->get_Binary(&held), S_OK);
  binary.Release();
  info.Release();

  // Now held has the last reference to the collection, which in turn holds the last one to the
  // status.
  CComPtr<ISVNWcStatus> got;
  ASSERT_EQ(held->get_Item(CComBSTR(u"a.c"), &got), S_OK);
  // Starts at another value, so Modified must come from the getter.
  SvnWcStatusKind kind = SvnWcStatusKindNone;
  EXPECT_EQ(got->get_TextStatus(&kind), S_OK);
  EXPECT_EQ(kind, SvnWcStatusKindModified);
}

}  // namespace
}  // namespace values_test
