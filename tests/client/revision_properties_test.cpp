// RevPropGet, RevPropSet, RevPropDel and RevPropList on file:// and svn:// repositories, against
// what the command line reports; a repository without the hook that allows changes refuses them.
#include <gtest/gtest.h>

#include <atl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client_test_util.h"
#include "support/svn_fixtures.h"

namespace client_test {
namespace {

namespace ts = testing_support;
using rilo_test::Utf8;

class RevisionPropertiesTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    config_.SetCredentials("alice", "");
    repo_ = std::make_unique<ts::SvnRepository>(config_);
    repo_->Import({{"a.txt", "a\n"}}, "first");
    repo_->Put("a.txt", "b\n", "second\nline");
  }

  HRESULT Get(const std::string& url, const char* name, const char16_t* revision, std::string* value) {
    BSTR text = reinterpret_cast<BSTR>(0x1);
    HRESULT hr = client_->RevPropGet(Bstr(url), Bstr(name), CComBSTR(revision), &text);
    if (FAILED(hr)) {
      EXPECT_EQ(text, reinterpret_cast<BSTR>(0x1));
      return hr;
    }
    EXPECT_NE(text, nullptr);
    *value = Utf8(text);
    SysFreeString(text);
    return hr;
  }

  HRESULT List(const std::string& url, const char16_t* revision, std::vector<std::string>* names) {
    IStringVector* listing = reinterpret_cast<IStringVector*>(0x1);
    HRESULT hr = client_->RevPropList(Bstr(url), CComBSTR(revision), &listing);
    if (FAILED(hr)) {
      EXPECT_EQ(listing, reinterpret_cast<IStringVector*>(0x1));
      return hr;
    }
    *names = ReadVector(listing);
    listing->Release();
    return hr;
  }

  // The names `svn proplist --revprop --xml` lists for the revision, sorted.
  std::vector<std::string> CommandLineNames(const std::string& url, const std::string& revision) {
    const ts::XmlElement document = ts::ParseXml(ts::RunSvn(config_, {"proplist", "--revprop", "--xml", "-r", revision, url}));
    std::vector<std::string> names;
    for (const ts::XmlElement* property : document.All("property")) names.push_back(property->Attr("name"));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string CommandLineValue(const std::string& name, const std::string& revision) {
    return ts::RunSvn(config_, {"propget", "--revprop", "--strict", "-r", revision, name, repo_->url()});
  }

  std::unique_ptr<ts::SvnRepository> repo_;
};

// With the revision left out (through IDispatch) the head revision; a trailing "/" names the same
// repository; a property the revision lacks reads as an empty text.
TEST_F(RevisionPropertiesTest, GetAtHeadAndAtARevision) {
  CComQIPtr<IDispatch> dispatch(client_);
  DISPID dispid = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"RevPropGet")};
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
  EXPECT_EQ(dispid, 38);
  for (const std::string& url : {repo_->url(), repo_->url() + "/"}) {
    SCOPED_TRACE(url);
    CComVariant args[] = {CComVariant(Bstr("svn:log")), CComVariant(Bstr(url))};  // the last argument first
    DISPPARAMS params = {args, nullptr, 2, 0};
    CComVariant result;
    ASSERT_EQ(dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                               nullptr),
              S_OK);
    ASSERT_EQ(V_VT(&result), VT_BSTR);
    EXPECT_EQ(Utf8(V_BSTR(&result)), "second\nline");
  }
  std::string value;
  ASSERT_EQ(Get(repo_->url(), "svn:log", u"1", &value), S_OK);
  EXPECT_EQ(value, "first");
  ASSERT_EQ(Get(repo_->url(), "svn:author", u"HEAD", &value), S_OK);
  EXPECT_EQ(value, "alice");
  ASSERT_EQ(Get(repo_->Url("a.txt"), "absent", u"HEAD", &value), S_OK);
  EXPECT_EQ(value, "");
  EXPECT_EQ(client_->RevPropGet(Bstr(repo_->url()), Bstr("svn:log"), CComBSTR(u"HEAD"), nullptr), S_OK);
}

// Setting an empty or NULL value keeps the property, with the empty value; only RevPropDel removes.
TEST_F(RevisionPropertiesTest, SetAndDeleteWithTheHook) {
  repo_->AllowRevPropChanges();
  ASSERT_EQ(client_->RevPropSet(Bstr(repo_->url()), Bstr("svn:log"), Bstr("new text"), CComBSTR(u"1"), VARIANT_FALSE),
            S_OK);
  EXPECT_EQ(CommandLineValue("svn:log", "1"), "new text");
  ASSERT_EQ(client_->RevPropSet(Bstr(repo_->url()), Bstr("empty"), Bstr(""), CComBSTR(u"HEAD"), VARIANT_FALSE), S_OK);
  ASSERT_EQ(client_->RevPropSet(Bstr(repo_->url()), Bstr("null"), nullptr, CComBSTR(u"HEAD"), VARIANT_FALSE), S_OK);
  std::vector<std::string> names;
  ASSERT_EQ(List(repo_->url(), u"HEAD", &names), S_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "null", "svn:author", "svn:date", "svn:log"}));
  EXPECT_EQ(names, CommandLineNames(repo_->url(), "HEAD"));
  std::string value = "untouched";
  ASSERT_EQ(Get(repo_->url(), "null", u"HEAD", &value), S_OK);
  EXPECT_EQ(value, "");

  ASSERT_EQ(client_->RevPropDel(Bstr(repo_->url()), Bstr("null"), CComBSTR(u"HEAD")), S_OK);
  ASSERT_EQ(client_->RevPropDel(Bstr(repo_->url() + "/"), Bstr("svn:log"), CComBSTR(u"HEAD")), S_OK);
  ASSERT_EQ(List(repo_->url(), u"HEAD", &names), S_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "svn:author", "svn:date"}));
  EXPECT_EQ(names, CommandLineNames(repo_->url(), "HEAD"));
}

TEST_F(RevisionPropertiesTest, ARepositoryWithoutTheHookRefusesChanges) {
  EXPECT_EQ(client_->RevPropSet(Bstr(repo_->url()), Bstr("svn:log"), Bstr("x"), CComBSTR(u"HEAD"), VARIANT_FALSE),
            DISP_E_EXCEPTION);
  ErrorText error = TakeError();
  EXPECT_NE(error.description.find("pre-revprop-change"), std::string::npos) << error.description;
  EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
  EXPECT_EQ(error.guid, IID_ISVNClient);
  EXPECT_EQ(client_->RevPropDel(Bstr(repo_->url()), Bstr("svn:log"), CComBSTR(u"HEAD")), DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("pre-revprop-change"), std::string::npos);
  EXPECT_EQ(CommandLineValue("svn:log", "HEAD"), "second\nline");
}

// An author with a line break passes only when forced with VARIANT_TRUE.
TEST_F(RevisionPropertiesTest, ForceLetsThroughWhatSubversionRefuses) {
  repo_->AllowRevPropChanges();
  for (VARIANT_BOOL force : {VARIANT_FALSE, static_cast<VARIANT_BOOL>(1)}) {
    EXPECT_EQ(client_->RevPropSet(Bstr(repo_->url()), Bstr("svn:author"), Bstr("two\nlines"), CComBSTR(u"HEAD"), force),
              DISP_E_EXCEPTION);
    EXPECT_NE(TakeError().description.find("newline"), std::string::npos);
  }
  EXPECT_EQ(client_->RevPropSet(Bstr(repo_->url()), Bstr("svn:author"), Bstr("two\nlines"), CComBSTR(u"HEAD"),
                                VARIANT_TRUE),
            S_OK);
  EXPECT_EQ(CommandLineValue("svn:author", "HEAD"), "two\nlines");
}

// Names in Subversion's path order: byte order, "/" before every other character.
TEST_F(RevisionPropertiesTest, ListOrder) {
  for (const char* name : {"a-b", "a", "Zed", "a/b"}) repo_->RevPropSet(1, name, "v");
  std::vector<std::string> names;
  ASSERT_EQ(List(repo_->url(), u"1", &names), S_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "a", "a/b", "a-b", "svn:author", "svn:date", "svn:log"}));
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, CommandLineNames(repo_->url(), "1"));
  EXPECT_EQ(client_->RevPropList(Bstr(repo_->url()), CComBSTR(u"1"), nullptr), S_OK);
}

// An empty revision is refused before the repository is asked: its access layer would end the
// process on the unspecified revision.
TEST_F(RevisionPropertiesTest, AnEmptyRevisionIsRefused) {
  repo_->AllowRevPropChanges();
  const CComBSTR url = Bstr(repo_->url()), name = Bstr("svn:log"), empty(u"");
  BSTR value = reinterpret_cast<BSTR>(0x1);
  IStringVector* listing = reinterpret_cast<IStringVector*>(0x1);
  const HRESULT results[] = {client_->RevPropGet(url, name, empty, &value),
                             client_->RevPropSet(url, name, Bstr("x"), empty, VARIANT_TRUE),
                             client_->RevPropDel(url, name, nullptr), client_->RevPropList(url, empty, &listing)};
  for (HRESULT hr : results) EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(value, reinterpret_cast<BSTR>(0x1));
  EXPECT_EQ(listing, reinterpret_cast<IStringVector*>(0x1));
  ErrorText error = TakeError();
  EXPECT_EQ(error.description,
            "Must specify the revision as a number, a date or 'HEAD' when operating on a revision property");
  EXPECT_EQ(error.guid, IID_ISVNClient);
  EXPECT_EQ(CommandLineValue("svn:log", "HEAD"), "second\nline");
}

TEST_F(RevisionPropertiesTest, OverSvnserveAndWhenTheServerCannotBeReached) {
  std::string unreachable;
  {
    ts::SvnServe serve(*repo_, {{"alice", "secret"}}, "read");
    std::vector<std::string> names, local;
    ASSERT_EQ(List(serve.url(), u"HEAD", &names), S_OK) << TakeError().description;
    ASSERT_EQ(List(repo_->url(), u"HEAD", &local), S_OK);
    EXPECT_EQ(names, local);
    std::string value;
    ASSERT_EQ(Get(serve.url() + "/", "svn:log", u"HEAD", &value), S_OK);
    EXPECT_EQ(value, "second\nline");
    unreachable = serve.url();
  }
  std::vector<std::string> names;
  EXPECT_EQ(List(unreachable, u"HEAD", &names), DISP_E_EXCEPTION);
  EXPECT_FALSE(TakeError().description.empty());
  EXPECT_EQ(List(repo_->url(), u"99", &names), DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("99"), std::string::npos);
}

}  // namespace
}  // namespace client_test
