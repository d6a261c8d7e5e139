#include <gtest/gtest.h>

#include "values/conversions.h"

#include <apr_general.h>
#include <svn_pools.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using tarvik::kStatusLineSize;

struct BstrDeleter {
  void operator()(OLECHAR* s) const { SysFreeString(s); }
};
using Bstr = std::unique_ptr<OLECHAR, BstrDeleter>;

std::u16string Chars(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

class Conversions : public testing::Test {
 protected:
  static void SetUpTestSuite() { apr_initialize(); }
  void SetUp() override { pool_ = svn_pool_create(nullptr); }
  void TearDown() override { svn_pool_destroy(pool_); }
  apr_pool_t* pool_ = nullptr;
};

TEST_F(Conversions, Utf8ToBstrNullAndEmptyDiffer) {
  EXPECT_EQ(nullptr, Bstr(tarvik::Utf8ToBstr(nullptr)).get());
  Bstr empty(tarvik::Utf8ToBstr(""));
  ASSERT_NE(nullptr, empty.get());
  EXPECT_EQ(0u, SysStringLen(empty.get()));
  Bstr text(tarvik::Utf8ToBstr("a\xC3\xA9\xF0\x9F\x98\x80"));
  EXPECT_EQ(std::u16string(u"a\u00e9\U0001F600"), Chars(text.get()));
}

TEST_F(Conversions, AnsiToBstrLengths) {
  struct Case {
    const char* text;
    int length;
    bool null;
    std::u16string chars;
  } cases[] = {
      {nullptr, -1, true, u""},
      {"abc", -1, false, u"abc"},
      {"abc", 0, true, u""},
      {"", -1, false, u""},
      {"ab\0c", 4, false, std::u16string(u"ab\0c", 4)},
      {"abc", 2, false, u"ab"},
  };
  for (const Case& c : cases) {
    Bstr b(tarvik::AnsiToBstr(c.text, c.length));
    EXPECT_EQ(c.null, b == nullptr) << (c.text ? c.text : "(null)") << " " << c.length;
    if (b) {
      EXPECT_EQ(c.chars, Chars(b.get()));
    }
  }
}

TEST_F(Conversions, BstrToUtf8StopsAtFirstNul) {
  EXPECT_EQ("", tarvik::BstrToUtf8(nullptr));
  Bstr b(SysAllocStringLen(u"ab\0cd", 5));
  EXPECT_EQ("ab", tarvik::BstrToUtf8(b.get()));
  Bstr u(SysAllocString(u"\u00e9\U0001F600"));
  EXPECT_EQ("\xC3\xA9\xF0\x9F\x98\x80", tarvik::BstrToUtf8(u.get()));
}

TEST_F(Conversions, BstrToSvnPath) {
  struct Case {
    const char16_t* in;
    const char* out;
  } cases[] = {
      {u"C:\\wc\\file.txt", "C:/wc/file.txt"},
      {u"svn://server/repo/a b", "svn://server/repo/a%20b"},
      {u"svn://server/repo/a%20b c", "svn://server/repo/a%20b c"},
      {u"wc/./sub/../x/", "wc/./sub/../x/"},
      {u"file:///tmp/r\u00e9po", "file:///tmp/r%C3%A9po"},
  };
  for (const Case& c : cases) {
    Bstr b(SysAllocString(c.in));
    EXPECT_EQ(c.out, tarvik::BstrToSvnPath(b.get(), pool_));
  }
  EXPECT_EQ("", tarvik::BstrToSvnPath(nullptr, pool_));
}

TEST_F(Conversions, CommentLineEnds) {
  const OLECHAR raw[] = {u'a', u'\r', u'\n', u'b', u'\r', u'c', u'\r'};
  Bstr b(SysAllocStringLen(raw, 7));
  EXPECT_EQ("a\nb\nc\n", tarvik::CommentToUtf8(b.get()));
  EXPECT_EQ(std::u16string(raw, 7), Chars(b.get()));  // the caller's text is untouched
  EXPECT_EQ("", tarvik::CommentToUtf8(nullptr));
  Bstr empty(SysAllocString(u""));
  EXPECT_EQ("", tarvik::CommentToUtf8(empty.get()));
}

TEST_F(Conversions, ParseRevision) {
  const auto kSentinel = svn_opt_revision_working;  // a kind that no revision text gives
  struct Case {
    const char* text;
    bool ok;
    svn_opt_revision_kind kind;
    long number;
  } cases[] = {
      {nullptr, false, kSentinel, 0},
      {"", true, svn_opt_revision_unspecified, 0},
      {"HEAD", true, svn_opt_revision_head, 0},
      {"H", true, svn_opt_revision_head, 0},
      {"head", false, kSentinel, 0},
      {"BASE", true, svn_opt_revision_base, 0},
      {"COMMITTED", true, svn_opt_revision_committed, 0},
      {"PREV", true, svn_opt_revision_previous, 0},
      {"12ab", true, svn_opt_revision_number, 12},
      {"007", true, svn_opt_revision_number, 7},
      {"99999999999", true, svn_opt_revision_number, 2147483647},
      {" 1", false, kSentinel, 0},
      {"-1", false, kSentinel, 0},
      {"W", false, kSentinel, 0},
      {"{}", false, kSentinel, 0},
      {"{2012-01-01", false, kSentinel, 0},
      {"{not a date}", false, kSentinel, 0},
  };
  for (const Case& c : cases) {
    svn_opt_revision_t rev;
    rev.kind = kSentinel;
    rev.value.date = 0x1234567890LL;
    EXPECT_EQ(c.ok, tarvik::ParseRevision(&rev, c.text)) << (c.text ? c.text : "(null)");
    EXPECT_EQ(c.kind, rev.kind) << (c.text ? c.text : "(null)");
    if (c.kind == svn_opt_revision_number)
      EXPECT_EQ(c.number, rev.value.number);
    else
      EXPECT_EQ(0, rev.value.date);
  }
  svn_opt_revision_t rev;
  ASSERT_TRUE(tarvik::ParseRevision(&rev, "{2012-01-01}trailing"));
  EXPECT_EQ(svn_opt_revision_date, rev.kind);
  apr_time_exp_t exp;
  apr_time_exp_lt(&exp, rev.value.date);
  EXPECT_EQ(112, exp.tm_year);
  EXPECT_EQ(0, exp.tm_mon);
  EXPECT_EQ(1, exp.tm_mday);
}

TEST_F(Conversions, StatusKindLetters) {
  const char expected[] = "? ? A!DRMGCI~X!?";  // kinds 0 to 15
  for (int kind = 0; kind <= 15; ++kind) EXPECT_EQ(expected[kind], tarvik::StatusKindToChar(kind)) << kind;
  EXPECT_EQ(' ', tarvik::StatusKindToChar(1));
  EXPECT_EQ('?', tarvik::StatusKindToChar(-3));
}

TEST_F(Conversions, StatusLines) {
  svn_wc_entry_t entry;
  std::memset(&entry, 0, sizeof entry);
  svn_lock_t reposLock;
  std::memset(&reposLock, 0, sizeof reposLock);
  char token[] = "opaquelocktoken:1";
  char otherToken[] = "opaquelocktoken:2";

  struct Case {
    const char* name;
    void (*prepare)(svn_wc_status2_t&, svn_wc_entry_t&, svn_lock_t&, char*, char*);
    const char* line;
  } cases[] = {
      {"unversioned, nothing remote",
       [](svn_wc_status2_t& s, svn_wc_entry_t&, svn_lock_t&, char*, char*) {
         s.entry = nullptr;
         s.text_status = svn_wc_status_unversioned;
       },
       "?       "},
      {"unversioned, remote change",
       [](svn_wc_status2_t& s, svn_wc_entry_t&, svn_lock_t&, char*, char*) {
         s.entry = nullptr;
         s.text_status = svn_wc_status_unversioned;
         s.repos_text_status = svn_wc_status_modified;
       },
       "?      *"},
      {"modified at 42",
       [](svn_wc_status2_t& s, svn_wc_entry_t& e, svn_lock_t&, char*, char*) {
         s.text_status = svn_wc_status_modified;
         e.revision = 42;
       },
       "M       42"},
      {"copied, props, switched, wc-locked",
       [](svn_wc_status2_t& s, svn_wc_entry_t& e, svn_lock_t&, char*, char*) {
         s.text_status = svn_wc_status_added;
         s.prop_status = svn_wc_status_modified;
         s.copied = TRUE;
         s.locked = TRUE;
         s.switched = TRUE;
         e.revision = 7;
       },
       "AML+S   -"},
      {"negative revision",
       [](svn_wc_status2_t& s, svn_wc_entry_t& e, svn_lock_t&, char*, char*) { e.revision = -1; },
       "         ? "},
      {"own lock, no remote info",
       [](svn_wc_status2_t& s, svn_wc_entry_t& e, svn_lock_t&, char* t, char*) {
         e.lock_token = t;
         e.revision = 3;
       },
       "     K  3"},
      {"own lock matches remote",
       [](svn_wc_status2_t& s, svn_wc_entry_t& e, svn_lock_t& l, char* t, char*) {
         e.lock_token = t;
         l.token = t;
         s.repos_lock = &l;
         e.revision = 3;
       },
       "     K  3"},
      {"own lock stolen",
       [](svn_wc_status2_t& s, svn_wc_entry_t& e, svn_lock_t& l, char* t, char* other) {
         e.lock_token = t;
         l.token = other;
         s.repos_lock = &l;
         e.revision = 3;
       },
       "     T  3"},
      {"locked by someone else",
       [](svn_wc_status2_t& s, svn_wc_entry_t& e, svn_lock_t& l, char*, char* other) {
         l.token = other;
         s.repos_lock = &l;
         e.revision = 3;
       },
       "     O  3"},
  };
  for (const Case& c : cases) {
    svn_wc_status2_t status;
    std::memset(&status, 0, sizeof status);
    std::memset(&entry, 0, sizeof entry);
    status.entry = &entry;
    status.text_status = svn_wc_status_normal;
    status.prop_status = svn_wc_status_none;
    status.repos_text_status = svn_wc_status_none;
    status.repos_prop_status = svn_wc_status_none;
    c.prepare(status, entry, reposLock, token, otherToken);
    char line[kStatusLineSize];
    std::memset(line, 'x', sizeof line);
    tarvik::BuildStatusLine(line, &status);
    EXPECT_STREQ(c.line, line) << c.name;
  }
}

TEST_F(Conversions, ErrorText) {
  // Links without a message are described once per code.
  svn_error_t* same = svn_error_create(SVN_ERR_WC_NOT_WORKING_COPY, nullptr, nullptr);
  same = svn_error_create(SVN_ERR_WC_NOT_WORKING_COPY, same, nullptr);
  same = svn_error_create(SVN_ERR_WC_NOT_WORKING_COPY, same, nullptr);
  char buf[256];
  EXPECT_EQ(svn_strerror(SVN_ERR_WC_NOT_WORKING_COPY, buf, sizeof buf), tarvik::SvnErrorToText(same));
  svn_error_clear(same);

  // Messages repeat as often as they occur.
  svn_error_t* aba = svn_error_create(SVN_ERR_BASE, nullptr, "A");
  aba = svn_error_create(SVN_ERR_BASE, aba, "B");
  aba = svn_error_create(SVN_ERR_BASE, aba, "A");
  EXPECT_EQ("A\nB\nA", tarvik::SvnErrorToText(aba));
  svn_error_clear(aba);

  // Codes outside Subversion's range are APR's.
  svn_error_t* apr = svn_error_create(APR_ENOENT, nullptr, nullptr);
  char aprText[256];
  EXPECT_EQ(apr_strerror(APR_ENOENT, aprText, sizeof aprText), tarvik::SvnErrorToText(apr));
  svn_error_clear(apr);

  EXPECT_EQ("", tarvik::SvnErrorToText(nullptr));
}

TEST_F(Conversions, FormatString) {
  EXPECT_EQ("Path \"x:y\" is not an URL", tarvik::FormatString("Path \"%s\" is not an URL", "x:y"));
  EXPECT_EQ(std::string(5000, 'z'), tarvik::FormatString("%s", std::string(5000, 'z').c_str()));
  EXPECT_EQ("", tarvik::FormatString("%s", ""));
}

}  // namespace
