// PropGet, PropSet, PropDel and PropList on real working copies and repositories, against what the
// command line reports for the same items.
#include <gtest/gtest.h>

#include <atl.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client_test_util.h"
#include "support/svn_fixtures.h"

namespace client_test {
namespace {

namespace ts = testing_support;
using rilo_test::Utf8;

using Properties = std::map<std::string, std::string>;
// Node -> its properties, in the order the nodes were reported.
using Listing = std::vector<std::pair<std::string, Properties>>;

// The record's properties through its cursor, which walks them in name order.
Properties ReadProperties(ISVNWcPropList* record) {
  Properties properties;
  CComBSTR name, value;
  for (HRESULT hr = record->GetPropFirst(&name, &value); hr == S_OK; hr = record->GetPropNext(&name, &value)) {
    properties[Utf8(name)] = Utf8(value);
    name.Empty(), value.Empty();
  }
  return properties;
}

Listing ReadListing(ISVNWcPropListVector* vector) {
  Listing listing;
  LONG count = 0;
  EXPECT_EQ(vector->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ISVNWcPropList> record;
    EXPECT_EQ(vector->get_Item(i, &record), S_OK);
    if (!record) continue;
    CComBSTR path;
    record->get_Path(&path);
    listing.emplace_back(Utf8(path), ReadProperties(record));
  }
  return listing;
}

// `svn proplist -v --xml`, run outside any working copy so that it names paths as given.
Listing CommandLineListing(const ts::SvnConfigDir& config, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"proplist", "-v", "--xml"};
  all.insert(all.end(), args.begin(), args.end());
  const ts::XmlElement document = ts::ParseXml(ts::RunSvn(config, all, config.path()));
  Listing listing;
  for (const ts::XmlElement* target : document.Children("target")) {
    Properties properties;
    for (const ts::XmlElement* property : target->Children("property")) properties[property->Attr("name")] = property->text;
    listing.emplace_back(target->Attr("path"), properties);
  }
  return listing;
}

class PropertiesTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    repo_ = std::make_unique<ts::SvnRepository>(config_);
    repo_->Import({{"d/one.txt", "1\n"}, {"d/two.txt", "2\n"}, {"d/sub/three.txt", "3\n"}, {"bin.dat", "\x01\x02"}});
    wc_ = std::make_unique<ts::SvnWorkingCopy>(config_, repo_->url());
  }

  HRESULT PropGet(const std::string& target, const char* name, std::string* value, bool* isNull = nullptr,
                  VARIANT_BOOL recursive = VARIANT_FALSE, const char16_t* peg = u"", const char16_t* revision = u"") {
    BSTR text = reinterpret_cast<BSTR>(0x1);
    HRESULT hr = client_->PropGet(Bstr(target), Bstr(name), CComBSTR(peg), CComBSTR(revision), recursive, &text);
    if (FAILED(hr)) {
      EXPECT_EQ(text, reinterpret_cast<BSTR>(0x1));
      return hr;
    }
    if (isNull) *isNull = text == nullptr;
    *value = Utf8(text);
    SysFreeString(text);
    return hr;
  }

  HRESULT PropList(const std::string& target, VARIANT_BOOL recursive, Listing* listing,
                   const char16_t* revision = u"") {
    CComPtr<ISVNWcPropListVector> vector;
    HRESULT hr = client_->PropList(Bstr(target), CComBSTR(revision), CComBSTR(revision), recursive, &vector);
    if (SUCCEEDED(hr) && vector) *listing = ReadListing(vector);
    return hr;
  }

  std::unique_ptr<ts::SvnRepository> repo_;
  std::unique_ptr<ts::SvnWorkingCopy> wc_;
};

// Absent and empty values both read as an empty text, never NULL; a value stops at its NUL.
TEST_F(PropertiesTest, PropGetValues) {
  wc_->PropSet("d/one.txt", "color", "blue");
  wc_->PropSet("d/one.txt", "empty", "");
  ts::TempDir scratch("prop-value");
  {
    std::ofstream(scratch.path() + "/value", std::ios::binary).write("ab\0cd", 5);
  }
  ts::RunSvn(config_, {"propset", "nul", "-F", scratch.path() + "/value", wc_->Path("d/one.txt")});
  struct Row {
    const char* name;
    const char* value;
  };
  for (const Row& row : {Row{"color", "blue"}, Row{"empty", ""}, Row{"absent", ""}, Row{"nul", "ab"}}) {
    SCOPED_TRACE(row.name);
    std::string value = "untouched";
    bool isNull = true;
    ASSERT_EQ(PropGet(wc_->Path("d/one.txt"), row.name, &value, &isNull), S_OK);
    EXPECT_EQ(value, row.value);
    EXPECT_FALSE(isNull);
  }
  EXPECT_EQ(client_->PropGet(Bstr(wc_->Path("d/one.txt")), Bstr("color"), CComBSTR(u""), CComBSTR(u""),
                             VARIANT_FALSE, nullptr),
            S_OK);
}

// From the repository at a revision; recursively on a directory, the value of one of its nodes.
TEST_F(PropertiesTest, PropGetAtARevisionAndRecursively) {
  repo_->PropSet("d/one.txt", "color", "red");
  repo_->PropSet("d/two.txt", "color", "green");
  const long second = repo_->PropSet("d/one.txt", "color", "blue");
  std::string value;
  ASSERT_EQ(PropGet(repo_->Url("d/one.txt"), "color", &value, nullptr, VARIANT_FALSE, u"HEAD", u"HEAD"), S_OK);
  EXPECT_EQ(value, "blue");
  ASSERT_EQ(PropGet(repo_->Url("d/one.txt"), "color", &value, nullptr, VARIANT_FALSE, u"HEAD",
                    Bstr(std::to_string(second - 1))),
            S_OK);
  EXPECT_EQ(value, "red");
  for (VARIANT_BOOL recursive : {VARIANT_FALSE, static_cast<VARIANT_BOOL>(1)}) {
    ASSERT_EQ(PropGet(repo_->Url("d"), "color", &value, nullptr, recursive, u"HEAD", u"HEAD"), S_OK);
    EXPECT_EQ(value, "");
  }
  ASSERT_EQ(PropGet(repo_->Url("d"), "color", &value, nullptr, VARIANT_TRUE, u"HEAD", u"HEAD"), S_OK);
  EXPECT_TRUE(value == "blue" || value == "green") << value;
}

// A NULL value sets the empty value, which PropList then shows; PropDel takes it away.
TEST_F(PropertiesTest, PropSetAndPropDelInTheWorkingCopy) {
  ASSERT_EQ(client_->PropSet(Bstr(wc_->Path("d/one.txt")), Bstr("empty"), nullptr, VARIANT_FALSE, VARIANT_FALSE),
            S_OK);
  ASSERT_EQ(client_->PropSet(Bstr(wc_->Path("d/one.txt")), Bstr("color"), Bstr("blue"), VARIANT_FALSE, VARIANT_FALSE),
            S_OK);
  Listing got;
  ASSERT_EQ(PropList(wc_->Path("d/one.txt"), VARIANT_FALSE, &got), S_OK);
  EXPECT_EQ(got, (Listing{{wc_->Path("d/one.txt"), {{"color", "blue"}, {"empty", ""}}}}));
  EXPECT_EQ(got, CommandLineListing(config_, {wc_->Path("d/one.txt")}));
  ASSERT_EQ(client_->PropDel(Bstr(wc_->Path("d/one.txt")), Bstr("empty"), VARIANT_FALSE), S_OK);
  ASSERT_EQ(PropList(wc_->Path("d/one.txt"), VARIANT_FALSE, &got), S_OK);
  EXPECT_EQ(got, (Listing{{wc_->Path("d/one.txt"), {{"color", "blue"}}}}));
}

// Recursion reaches every node below a directory; without it the directory alone.
TEST_F(PropertiesTest, RecursionOfPropSetPropDelAndPropList) {
  ASSERT_EQ(client_->PropSet(Bstr(wc_->Path("d")), Bstr("color"), Bstr("blue"), VARIANT_TRUE, VARIANT_FALSE), S_OK);
  Listing got;
  ASSERT_EQ(PropList(wc_->Path("d"), VARIANT_TRUE, &got), S_OK);
  EXPECT_EQ(got.size(), 5u);
  EXPECT_EQ(got, CommandLineListing(config_, {"-R", wc_->Path("d")}));
  for (VARIANT_BOOL recursive : {VARIANT_FALSE, static_cast<VARIANT_BOOL>(1)}) {
    ASSERT_EQ(PropList(wc_->Path("d"), recursive, &got), S_OK);
    EXPECT_EQ(got, (Listing{{wc_->Path("d"), {{"color", "blue"}}}}));
  }

  ASSERT_EQ(client_->PropDel(Bstr(wc_->Path("d")), Bstr("color"), VARIANT_FALSE), S_OK);
  ASSERT_EQ(PropList(wc_->Path("d"), VARIANT_TRUE, &got), S_OK);
  EXPECT_EQ(got.size(), 4u);
  EXPECT_EQ(got, CommandLineListing(config_, {"-R", wc_->Path("d")}));
  ASSERT_EQ(client_->PropDel(Bstr(wc_->Path("d")), Bstr("color"), VARIANT_TRUE), S_OK);
  ASSERT_EQ(PropList(wc_->Path("d"), VARIANT_TRUE, &got), S_OK);
  EXPECT_TRUE(got.empty());

  // The repository's nodes, by URL.
  wc_->PropSet("d/sub", "kind", "folder");
  wc_->PropSet("d/two.txt", "kind", "file");
  wc_->Commit();
  // The repository reports its nodes in an order of its own, which neither side fixes.
  ASSERT_EQ(PropList(repo_->Url("d"), VARIANT_TRUE, &got, u"HEAD"), S_OK);
  Listing expected = CommandLineListing(config_, {"-R", repo_->Url("d")});
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got.size(), 2u);
}

// Without a base revision a URL is refused, and nothing is committed.
TEST_F(PropertiesTest, PropSetAndPropDelOnAUrlFail) {
  const long head = repo_->Head();
  EXPECT_EQ(client_->PropSet(Bstr(repo_->Url("d/one.txt")), Bstr("color"), Bstr("blue"), VARIANT_FALSE,
                             VARIANT_FALSE),
            DISP_E_EXCEPTION);
  ErrorText error = TakeError();
  EXPECT_NE(error.description.find("Setting property on non-local targets needs a base revision"), std::string::npos)
      << error.description;
  EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
  EXPECT_EQ(error.guid, IID_ISVNClient);
  EXPECT_EQ(client_->PropDel(Bstr(repo_->Url("d/one.txt")), Bstr("color"), VARIANT_FALSE), DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("Setting property on non-local targets needs a base revision"),
            std::string::npos);
  EXPECT_EQ(repo_->Head(), head);
}

// bForce skips Subversion's checks of the value against the node; 1 is not VARIANT_TRUE.
TEST_F(PropertiesTest, ForceSkipsTheChecks) {
  wc_->PropSet("bin.dat", "svn:mime-type", "application/octet-stream");
  const CComBSTR path = Bstr(wc_->Path("bin.dat"));
  for (VARIANT_BOOL force : {VARIANT_FALSE, static_cast<VARIANT_BOOL>(1)}) {
    EXPECT_EQ(client_->PropSet(path, Bstr("svn:eol-style"), Bstr("native"), VARIANT_FALSE, force), DISP_E_EXCEPTION);
    EXPECT_NE(TakeError().description.find("binary"), std::string::npos);
  }
  EXPECT_EQ(client_->PropSet(path, Bstr("svn:eol-style"), Bstr("native"), VARIANT_FALSE, VARIANT_TRUE), S_OK);
  std::string value;
  ASSERT_EQ(PropGet(wc_->Path("bin.dat"), "svn:eol-style", &value), S_OK);
  EXPECT_EQ(value, "native");
}

TEST_F(PropertiesTest, SubversionsRefusalsAreErrors) {
  struct Row {
    const char* what;
    std::string target, name;
    const char* text;
  };
  const Row rows[] = {
      {"a revision property", wc_->Path("d"), "svn:log", "svn:log"},
      {"a name that is none", wc_->Path("d"), "bad name", "bad name"},
      {"an unversioned path", wc_->Path("d/none.txt"), "color", "none.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(client_->PropSet(Bstr(row.target), Bstr(row.name), Bstr("v"), VARIANT_FALSE, VARIANT_FALSE),
              DISP_E_EXCEPTION);
    EXPECT_NE(TakeError().description.find(row.text), std::string::npos);
  }
  ISVNWcPropListVector* vector = reinterpret_cast<ISVNWcPropListVector*>(0x1);
  EXPECT_EQ(client_->PropList(Bstr(repo_->Url("none")), CComBSTR(u"HEAD"), CComBSTR(u"HEAD"), VARIANT_FALSE, &vector),
            DISP_E_EXCEPTION);
  EXPECT_EQ(vector, reinterpret_cast<ISVNWcPropListVector*>(0x1));
  std::string value;
  EXPECT_EQ(PropGet(repo_->Url("none"), "color", &value, nullptr, VARIANT_FALSE, u"HEAD", u"HEAD"), DISP_E_EXCEPTION);
  EXPECT_EQ(client_->PropList(Bstr(wc_->Path("d")), CComBSTR(u""), CComBSTR(u""), VARIANT_TRUE, nullptr), S_OK);
}

// Names beyond ASCII, in a copy whose own path has one too, in a process that never set a locale.
TEST_F(ClientTest, PropertiesOfNonAsciiNames) {
  ts::SvnRepository repo(config_);
  const std::string names[] = {"caf\xC3\xA9.txt", "\xE6\x97\xA5\xE6\x9C\xAC/\xE3\x83\x95.txt"};
  repo.Import({{names[0], "1\n"}, {names[1], "2\n"}});
  ts::SvnWorkingCopy wc(config_, repo.url(), -1, "copy \xC3\xA9");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(client_->PropSet(Bstr(wc.Path(name)), Bstr("note"), Bstr("\xC3\xBC ber"), VARIANT_FALSE, VARIANT_FALSE),
              S_OK)
        << TakeError().description;
    CComBSTR value;
    ASSERT_EQ(client_->PropGet(Bstr(wc.Path(name)), Bstr("note"), CComBSTR(u""), CComBSTR(u""), VARIANT_FALSE, &value),
              S_OK);
    EXPECT_EQ(Utf8(value), "\xC3\xBC ber");
  }
  CComPtr<ISVNWcPropListVector> vector;
  ASSERT_EQ(client_->PropList(Bstr(wc.path()), CComBSTR(u""), CComBSTR(u""), VARIANT_TRUE, &vector), S_OK);
  EXPECT_EQ(ReadListing(vector), CommandLineListing(config_, {"-R", wc.path()}));
  ASSERT_EQ(client_->PropDel(Bstr(wc.Path(names[1])), Bstr("note"), VARIANT_FALSE), S_OK);
  vector.Release();
  ASSERT_EQ(client_->PropList(Bstr(wc.path()), CComBSTR(u""), CComBSTR(u""), VARIANT_TRUE, &vector), S_OK);
  EXPECT_EQ(ReadListing(vector), (Listing{{wc.Path(names[0]), {{"note", "\xC3\xBC ber"}}}}));
}

}  // namespace
}  // namespace client_test
