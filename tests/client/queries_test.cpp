// Log, Info, List, Annotate and Cat on real repositories and working copies, against what the
// command line reports for the same targets; their argument rules, errors and the receivers' rule
// for entering COM.
#include <gtest/gtest.h>

#include <atl.h>

#include <svn_path.h>
#include <svn_pools.h>
#include <svn_props.h>
#include <svn_time.h>

#include <apr_general.h>
#include <svn_checksum.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/query_receivers.h"
#include "client_test_util.h"
#include "event_sink.h"
#include "nls/nls_fixtures.h"
#include "support/svn_fixtures.h"
#include "values/apr_pool.h"

namespace client_test {
namespace {

namespace ts = testing_support;
using rilo_test::Utf8;

template <class I>
I* Sentinel() {
  return reinterpret_cast<I*>(0x1);
}

// An owned pool for decoding and time conversions in the tests, with APR up for its life (a test
// may run before any client started it).
struct Pool {
  Pool() : pool((apr_initialize(), svn_pool_create(nullptr))) {}
  ~Pool() {
    apr_pool_destroy(pool);
    apr_terminate();
  }
  apr_pool_t* pool;
};

std::string UriDecode(const std::string& uri) {
  Pool p;
  return svn_path_uri_decode(uri.c_str(), p.pool);
}

LONGLONG TimeOf(const std::string& text) {
  Pool p;
  apr_time_t when = 0;
  svn_error_t* error = svn_time_from_cstring(&when, text.c_str(), p.pool);
  EXPECT_EQ(error, nullptr) << text;
  svn_error_clear(error);
  return when;
}

// ---- Log ----

struct ChangedPath {
  std::string path, action, copyFrom;
  LONG copyRev = -1;
  bool operator==(const ChangedPath& o) const {
    return path == o.path && action == o.action && copyFrom == o.copyFrom && copyRev == o.copyRev;
  }
};

struct LogRecord {
  LONG revision = -1;
  std::string author, date, message;
  bool authorNull = false;
  std::vector<ChangedPath> paths;
};

std::vector<LogRecord> ReadLogs(ISVNWcLogVector* logs) {
  std::vector<LogRecord> records;
  LONG count = 0;
  EXPECT_EQ(logs->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ISVNWcLog> log;
    EXPECT_EQ(logs->get_Item(i, &log), S_OK);
    if (!log) continue;
    LogRecord r;
    log->get_Revision(&r.revision);
    CComBSTR text;
    log->get_Author(&text), r.authorNull = !text, r.author = Utf8(text), text.Empty();
    log->get_Date(&text), r.date = Utf8(text), text.Empty();
    log->get_Message(&text), r.message = Utf8(text), text.Empty();
    LONG paths = 0;
    log->get_CountChangedPaths(&paths);
    for (LONG p = 1; p <= paths; ++p) {
      CComBSTR path, action, copyFrom;
      ChangedPath c;
      EXPECT_EQ(log->GetChangedPath(p, &path, &action, &copyFrom, &c.copyRev), S_OK);
      c.path = Utf8(path), c.action = Utf8(action), c.copyFrom = Utf8(copyFrom);
      r.paths.push_back(c);
    }
    records.push_back(r);
  }
  return records;
}

// `svn log --xml`, and the dates as the plain `svn log` renders them.
std::vector<LogRecord> CommandLineLog(const ts::SvnConfigDir& config, const std::vector<std::string>& args) {
  std::vector<std::string> xmlArgs = {"log", "--xml"};
  xmlArgs.insert(xmlArgs.end(), args.begin(), args.end());
  std::vector<LogRecord> records;
  const ts::XmlElement log = ts::ParseXml(ts::RunSvn(config, xmlArgs));
  for (const ts::XmlElement* entry : log.Children("logentry")) {
    LogRecord r;
    r.revision = std::stol(entry->Attr("revision"));
    r.authorNull = !entry->Child("author");
    r.author = entry->ChildText("author");
    r.message = entry->ChildText("msg");
    if (const ts::XmlElement* paths = entry->Child("paths")) {
      for (const ts::XmlElement* path : paths->Children("path")) {
        ChangedPath c{path->text, path->Attr("action"), path->Attr("copyfrom-path"), 0};
        if (!path->Attr("copyfrom-rev").empty()) c.copyRev = std::stol(path->Attr("copyfrom-rev"));
        r.paths.push_back(c);
      }
    }
    records.push_back(r);
  }
  // "r2 | alice | 2024-05-01 10:00:00 +0200 (Wed, 01 May 2024) | 1 line"
  std::vector<std::string> plainArgs = {"log"};
  plainArgs.insert(plainArgs.end(), args.begin(), args.end());
  std::istringstream lines(ts::RunSvn(config, plainArgs));
  size_t next = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != 'r' || line.find(" | ") == std::string::npos || next >= records.size()) continue;
    const size_t first = line.find(" | ");
    const size_t second = line.find(" | ", first + 3);
    const size_t third = line.find(" | ", second + 3);
    records[next++].date = line.substr(second + 3, third - second - 3);
  }
  return records;
}

void ExpectSameLogs(const std::vector<LogRecord>& got, const std::vector<LogRecord>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("r" + std::to_string(expected[i].revision));
    EXPECT_EQ(got[i].revision, expected[i].revision);
    EXPECT_EQ(got[i].author, expected[i].author);
    EXPECT_EQ(got[i].authorNull, expected[i].authorNull);
    EXPECT_EQ(got[i].message, expected[i].message);
    EXPECT_EQ(got[i].date, expected[i].date);
    EXPECT_EQ(got[i].paths, expected[i].paths);
  }
}

// A history with modifications, a copy with its source, additions, a deletion and a commit whose
// changed paths need the path order.
class LogTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    config_.SetCredentials("alice", "");
    repo_ = std::make_unique<ts::SvnRepository>(config_);
    repo_->Import({{"trunk/a.c", "a\n"}, {"trunk/b.c", "b\n"}, {"trunk/sub/c.c", "c\n"}}, "first\nsecond line");
    repo_->Put("trunk/a.c", "a2\n", "change a");
    copy_ = repo_->Copy("trunk", "branches/x", "branch", 2);
    repo_->Put("trunk/b.c", "b2\n", "change b");
    ts::SvnWorkingCopy wc(config_, repo_->url(), -1, "root");
    wc.PropSet("trunk", "color", "blue");
    wc.Write("trunk/a.c", "a3\n");
    wc.MakeDir("trunk-old");
    wc.Add("trunk-old");
    wc.Delete("trunk/sub");
    ordered_ = wc.Commit("order");
  }

  HRESULT Log(IStringVector* targets, const char16_t* start, const char16_t* end, LONG limit, VARIANT_BOOL verbose,
              std::vector<LogRecord>* records, VARIANT_BOOL stopOnCopy = VARIANT_FALSE) {
    CComPtr<ISVNWcLogVector> logs;
    HRESULT hr = client_->Log(targets, CComBSTR(start), CComBSTR(end), limit, verbose, stopOnCopy, &logs);
    if (SUCCEEDED(hr) && logs) *records = ReadLogs(logs);
    return hr;
  }

  std::unique_ptr<ts::SvnRepository> repo_;
  long copy_ = 0, ordered_ = 0;
};

TEST_F(LogTest, WithAndWithoutChangedPathsAgreesWithTheCommandLine) {
  const std::string url = repo_->url();
  for (VARIANT_BOOL verbose : {VARIANT_FALSE, VARIANT_TRUE, static_cast<VARIANT_BOOL>(1)}) {
    SCOPED_TRACE(verbose);
    std::vector<LogRecord> got;
    ASSERT_EQ(Log(MakeVector({url}), u"HEAD", u"1", 0, verbose, &got), S_OK);
    std::vector<std::string> args = {"-r", "HEAD:1", url};
    if (verbose == VARIANT_TRUE) args.insert(args.begin(), "-v");
    ExpectSameLogs(got, CommandLineLog(config_, args));
  }
}

// Changed paths in Subversion's path order, a copy with its source, others with none.
TEST_F(LogTest, ChangedPathsComeInPathOrderWithTheirCopySources) {
  std::vector<LogRecord> got;
  ASSERT_EQ(Log(MakeVector({repo_->url()}), u"HEAD", u"1", 0, VARIANT_TRUE, &got), S_OK);
  ASSERT_FALSE(got.empty());
  const LogRecord& ordered = got.front();
  ASSERT_EQ(ordered.revision, ordered_);
  std::vector<std::string> paths;
  for (const ChangedPath& c : ordered.paths) paths.push_back(c.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/trunk", "/trunk/a.c", "/trunk/sub", "/trunk-old"}));
  EXPECT_EQ(ordered.paths[1], (ChangedPath{"/trunk/a.c", "M", "", 0}));
  EXPECT_EQ(ordered.paths[2], (ChangedPath{"/trunk/sub", "D", "", 0}));
  const LogRecord& branch = got[got.size() - static_cast<size_t>(copy_)];
  ASSERT_EQ(branch.revision, copy_);
  ASSERT_EQ(branch.paths.size(), 2u);
  EXPECT_EQ(branch.paths[1], (ChangedPath{"/branches/x", "A", "/trunk", 2}));
}

TEST_F(LogTest, TheTargetRules) {
  ts::SvnWorkingCopy wc(config_, repo_->Url("trunk"));
  const std::string url = repo_->Url("trunk");
  struct Row {
    const char* what;
    std::vector<std::string> targets;
    HRESULT hr;
    const char* message;
  };
  const Row rows[] = {
      {"two working-copy paths", {wc.Path("a.c"), wc.Path("b.c")}, E_FAIL,
       "When specifying working copy paths, only one target may be given"},
      {"a relative path first", {"a.c", url}, E_FAIL, "When specifying working copy paths, only one target may be given"},
      {"a URL after a URL", {url, "a.c", repo_->Url("branches")}, E_FAIL,
       "Only relative paths can be specified after a URL"},
      {"an empty vector", {}, E_INVALIDARG, "Vector of files cannot be empty"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ISVNWcLogVector* logs = Sentinel<ISVNWcLogVector>();
    EXPECT_EQ(client_->Log(MakeVector(row.targets), CComBSTR(u"HEAD"), CComBSTR(u"1"), 0, VARIANT_FALSE,
                           VARIANT_FALSE, &logs),
              row.hr);
    EXPECT_EQ(logs, Sentinel<ISVNWcLogVector>());
    ErrorText error = TakeError();
    EXPECT_EQ(error.description, row.message);
    EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
    EXPECT_EQ(error.guid, IID_ISVNClient);
  }
  ISVNWcLogVector* logs = Sentinel<ISVNWcLogVector>();
  EXPECT_EQ(client_->Log(nullptr, CComBSTR(u"HEAD"), CComBSTR(u"1"), 0, VARIANT_FALSE, VARIANT_FALSE, &logs),
            E_INVALIDARG);
  EXPECT_EQ(logs, Sentinel<ISVNWcLogVector>());
  EXPECT_EQ(TakeError().description, "Vector of files cannot be empty");

  // One URL and paths relative to it are queried in one call; a single working-copy path alone.
  std::vector<LogRecord> got;
  ASSERT_EQ(Log(MakeVector({url, "a.c", "b.c"}), u"HEAD", u"1", 0, VARIANT_TRUE, &got), S_OK);
  ExpectSameLogs(got, CommandLineLog(config_, {"-v", "-r", "HEAD:1", url, "a.c", "b.c"}));
  ASSERT_EQ(Log(MakeVector({wc.Path("b.c")}), u"HEAD", u"1", 0, VARIANT_FALSE, &got), S_OK);
  ExpectSameLogs(got, CommandLineLog(config_, {"-r", "HEAD:1", wc.Path("b.c")}));
}

// Through IDispatch with the vector only: head to head, no limit, no changed paths.
TEST_F(LogTest, TheDefaultsAndTheLimit) {
  CComQIPtr<IDispatch> dispatch(client_);
  DISPID dispid = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Log")};
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
  EXPECT_EQ(dispid, 16);
  CComVariant targets(MakeVector({repo_->url()}));
  DISPPARAMS params = {&targets, nullptr, 1, 0};
  CComVariant result;
  ASSERT_EQ(dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                             nullptr),
            S_OK);
  CComQIPtr<ISVNWcLogVector> logs(V_DISPATCH(&result));
  ASSERT_TRUE(logs);
  ExpectSameLogs(ReadLogs(logs), CommandLineLog(config_, {"-r", "HEAD", repo_->url()}));

  std::vector<LogRecord> got;
  ASSERT_EQ(Log(MakeVector({repo_->url()}), u"1", u"HEAD", 2, VARIANT_FALSE, &got), S_OK);
  ExpectSameLogs(got, CommandLineLog(config_, {"-l", "2", "-r", "1:HEAD", repo_->url()}));
  ASSERT_EQ(Log(MakeVector({repo_->Url("branches/x")}), u"HEAD", u"1", 0, VARIANT_FALSE, &got, VARIANT_TRUE), S_OK);
  ExpectSameLogs(got, CommandLineLog(config_, {"--stop-on-copy", "-r", "HEAD:1", repo_->Url("branches/x")}));
}

// A revision without an author leaves Author NULL; one without a date reads "(no date)".
TEST_F(LogTest, AbsentRevisionProperties) {
  repo_->AllowRevPropChanges();
  ts::RunSvn(config_, {"propdel", "--revprop", "-r", "2", "svn:author", repo_->url()});
  ts::RunSvn(config_, {"propdel", "--revprop", "-r", "2", "svn:date", repo_->url()});
  std::vector<LogRecord> got;
  ASSERT_EQ(Log(MakeVector({repo_->url()}), u"2", u"2", 0, VARIANT_FALSE, &got), S_OK);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].authorNull);
  EXPECT_EQ(got[0].date, "(no date)");
  ExpectSameLogs(got, CommandLineLog(config_, {"-r", "2", repo_->url()}));
}

TEST_F(LogTest, AFailureReturnsNothing) {
  ISVNWcLogVector* logs = Sentinel<ISVNWcLogVector>();
  EXPECT_EQ(client_->Log(MakeVector({repo_->Url("nowhere")}), CComBSTR(u"HEAD"), CComBSTR(u"1"), 0, VARIANT_TRUE,
                         VARIANT_FALSE, &logs),
            DISP_E_EXCEPTION);
  EXPECT_EQ(logs, Sentinel<ISVNWcLogVector>());
  ErrorText error = TakeError();
  EXPECT_NE(error.description.find("nowhere"), std::string::npos) << error.description;
  EXPECT_EQ(error.guid, IID_ISVNClient);
  // A NULL result runs the query.
  EXPECT_EQ(client_->Log(MakeVector({repo_->url()}), CComBSTR(u"HEAD"), CComBSTR(u"1"), 0, VARIANT_TRUE,
                         VARIANT_FALSE, nullptr),
            S_OK);
}

// A cancellation asked for from the Idle event ends the query; nothing is returned.
TEST_F(LogTest, CancelledFromIdle) {
  EventClient c = EventClient::Create();
  ASSERT_EQ(c.client->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(config_.path()))), S_OK);
  RecordingSink sink;
  ISVNClient6* client = c.client;
  sink.onInvoke = [client](const SinkCall& call) {
    if (call.dispid == 1) client->RequestCancelation();
  };
  const DWORD cookie = c.Advise(&sink);
  ISVNWcLogVector* logs = Sentinel<ISVNWcLogVector>();
  EXPECT_EQ(c.client->Log(MakeVector({repo_->url()}), CComBSTR(u"HEAD"), CComBSTR(u"1"), 0, VARIANT_TRUE,
                          VARIANT_FALSE, &logs),
            DISP_E_EXCEPTION);
  EXPECT_EQ(logs, Sentinel<ISVNWcLogVector>());
  EXPECT_NE(TakeError().description.find("cancel"), std::string::npos);
  EXPECT_EQ(c.point->Unadvise(cookie), S_OK);
}

// The date text of a log record, for what the repository cannot hold: an empty or unparsable date.
TEST(LogDate, TextsWithoutAUsableDateReadNoDate) {
  Pool p;
  EXPECT_STREQ(tarvik::LogDate(nullptr, p.pool), "(no date)");
  apr_hash_t* props = apr_hash_make(p.pool);
  EXPECT_STREQ(tarvik::LogDate(props, p.pool), "(no date)");
  for (const char* bad : {"", "yesterday", "2024-13-45T99:00:00.000000Z"}) {
    apr_hash_set(props, SVN_PROP_REVISION_DATE, APR_HASH_KEY_STRING, svn_string_create(bad, p.pool));
    EXPECT_STREQ(tarvik::LogDate(props, p.pool), "(no date)") << bad;
  }
  const char* date = "2024-05-01T10:00:00.000000Z";
  apr_hash_set(props, SVN_PROP_REVISION_DATE, APR_HASH_KEY_STRING, svn_string_create(date, p.pool));
  apr_time_t when = 0;
  ASSERT_EQ(svn_time_from_cstring(&when, date, p.pool), nullptr);
  EXPECT_STREQ(tarvik::LogDate(props, p.pool), svn_time_to_human_cstring(when, p.pool));
}

// ---- The receivers and COM ----

// The thread's apartment as CoInitializeEx finds it, put back as it was.
HRESULT ProbeApartment(DWORD model) {
  HRESULT hr = CoInitializeEx(nullptr, model);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr;
}

// Each receiver call enters and leaves COM; the caller's apartment is left as it was.
TEST_F(LogTest, TheReceiversLeaveTheCallersApartmentAsItWas) {
  ts::SvnWorkingCopy wc(config_, repo_->Url("trunk"));
  wc.Lock("a.c");
  struct Row {
    const char* what;
    int model;  // -1: the thread never enters COM
    HRESULT probeSta, probeMta;
  };
  const Row rows[] = {
      {"single-threaded", COINIT_APARTMENTTHREADED, S_FALSE, RPC_E_CHANGED_MODE},
      {"multithreaded", COINIT_MULTITHREADED, RPC_E_CHANGED_MODE, S_FALSE},
      {"outside COM", -1, S_OK, S_OK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::thread([&] {
      if (row.model >= 0) {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, static_cast<DWORD>(row.model))));
      }
      CComPtr<ISVNWcLogVector> logs;
      EXPECT_EQ(client_->Log(MakeVector({repo_->url()}), CComBSTR(u"HEAD"), CComBSTR(u"1"), 0, VARIANT_TRUE,
                             VARIANT_FALSE, &logs),
                S_OK);
      CComPtr<ISVNWcInfoVector> infos;
      EXPECT_EQ(client_->Info(MakeVector({wc.Path("a.c")}), CComBSTR(u""), CComBSTR(u""), VARIANT_TRUE, &infos), S_OK);
      CComPtr<ISVNWcAnnVector> lines;
      EXPECT_EQ(client_->Annotate(Bstr(repo_->Url("trunk/a.c")), CComBSTR(u"HEAD"), CComBSTR(u"1"),
                                  CComBSTR(u"HEAD"), &lines),
                S_OK);
      LONG count = 0;
      EXPECT_EQ(logs->get_Count(&count), S_OK);
      EXPECT_EQ(count, ordered_);
      EXPECT_EQ(infos->get_Count(&count), S_OK);
      EXPECT_EQ(count, 1);
      EXPECT_EQ(lines->get_Count(&count), S_OK);
      EXPECT_EQ(count, 1);
      EXPECT_EQ(ProbeApartment(COINIT_APARTMENTTHREADED), row.probeSta);
      EXPECT_EQ(ProbeApartment(COINIT_MULTITHREADED), row.probeMta);
      logs.Release(), infos.Release(), lines.Release();
      if (row.model >= 0) CoUninitialize();
    }).join();
  }
}

// ---- Info ----

struct InfoRecord {
  std::string path, url, root, uuid, author, checksum, copyFrom;
  LONG revision = -2, lastChangedRev = -2, copyFromRev = -2, hasWcInfo = -1;
  LONGLONG lastChangedDate = -1;
  LONG kind = -1, schedule = -1;
  bool locked = false;
  std::string lockToken, lockOwner, lockComment;
  LONGLONG lockCreated = -1;
};

std::vector<InfoRecord> ReadInfos(ISVNWcInfoVector* infos) {
  std::vector<InfoRecord> records;
  LONG count = 0;
  EXPECT_EQ(infos->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ISVNWcInfo> info;
    EXPECT_EQ(infos->get_Item(i, &info), S_OK);
    if (!info) continue;
    InfoRecord r;
    CComBSTR text;
    info->get_Path(&text), r.path = Utf8(text), text.Empty();
    info->get_Url(&text), r.url = Utf8(text), text.Empty();
    info->get_ReposRootUrl(&text), r.root = Utf8(text), text.Empty();
    info->get_ReposUUID(&text), r.uuid = Utf8(text), text.Empty();
    info->get_LastChangedAuthor(&text), r.author = Utf8(text), text.Empty();
    info->get_Checksum(&text), r.checksum = Utf8(text), text.Empty();
    info->get_CopyFromUrl(&text), r.copyFrom = Utf8(text), text.Empty();
    info->get_Revision(&r.revision);
    info->get_LastChangedRev(&r.lastChangedRev);
    info->get_CopyFromRev(&r.copyFromRev);
    info->get_HasWcInfo(&r.hasWcInfo);
    CURRENCY cy;
    info->get_LastChangedDate(&cy), r.lastChangedDate = cy.int64;
    SvnNodeKind kind;
    info->get_Kind(&kind), r.kind = kind;
    SvnWcSchedule schedule;
    info->get_Schedule(&schedule), r.schedule = schedule;
    CComPtr<ISVNLock> lock;
    info->get_Lock(&lock);
    if (lock) {
      r.locked = true;
      lock->get_Token(&text), r.lockToken = Utf8(text), text.Empty();
      lock->get_Owner(&text), r.lockOwner = Utf8(text), text.Empty();
      lock->get_Comment(&text), r.lockComment = Utf8(text), text.Empty();
      lock->get_CreationDate(&cy), r.lockCreated = cy.int64;
    }
    records.push_back(r);
  }
  return records;
}

std::string Md5Of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Pool p;
  svn_checksum_t* checksum = nullptr;
  svn_error_clear(svn_checksum(&checksum, svn_checksum_md5, data.data(), data.size(), p.pool));
  return checksum ? svn_checksum_to_cstring(checksum, p.pool) : "";
}

// `svn info --xml` run outside the working copy, so that it names local paths as given.
std::string InfoXml(const ts::SvnConfigDir& config, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"info", "--xml"};
  all.insert(all.end(), args.begin(), args.end());
  return ts::RunSvn(config, all, config.path());
}

LONG KindOf(const std::string& kind) { return kind == "file" ? svn_node_file : kind == "dir" ? svn_node_dir : -1; }

LONG ScheduleOf(const std::string& schedule) {
  if (schedule == "add") return svn_wc_schedule_add;
  if (schedule == "delete") return svn_wc_schedule_delete;
  if (schedule == "replace") return svn_wc_schedule_replace;
  return svn_wc_schedule_normal;
}

// Each record against the entry of `svn info --xml` for the same targets, in order.
void ExpectSameAsInfoXml(const std::vector<InfoRecord>& got, const std::string& xml) {
  const ts::XmlElement info = ts::ParseXml(xml);
  std::vector<const ts::XmlElement*> entries = info.Children("entry");
  ASSERT_EQ(got.size(), entries.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const ts::XmlElement& e = *entries[i];
    const InfoRecord& r = got[i];
    SCOPED_TRACE(e.Attr("path"));
    EXPECT_EQ(r.path, e.Attr("path"));
    EXPECT_EQ(r.url, UriDecode(e.ChildText("url")));
    const ts::XmlElement* repository = e.Child("repository");
    ASSERT_TRUE(repository);
    EXPECT_EQ(r.root, UriDecode(repository->ChildText("root")));
    EXPECT_EQ(r.uuid, repository->ChildText("uuid"));
    // An added item has no revision yet; the command line then prints a message in its place.
    const std::string revision = e.Attr("revision");
    if (!revision.empty() && std::isdigit(static_cast<unsigned char>(revision[0]))) {
      EXPECT_EQ(r.revision, std::stol(revision));
    }
    EXPECT_EQ(r.kind, KindOf(e.Attr("kind")));
    if (const ts::XmlElement* commit = e.Child("commit")) {
      EXPECT_EQ(r.lastChangedRev, std::stol(commit->Attr("revision")));
      EXPECT_EQ(r.author, commit->ChildText("author"));
      EXPECT_EQ(r.lastChangedDate, TimeOf(commit->ChildText("date")));
    } else {
      EXPECT_EQ(r.lastChangedRev, SVN_INVALID_REVNUM);
      EXPECT_EQ(r.author, "");
      EXPECT_EQ(r.lastChangedDate, 0);
    }
    const ts::XmlElement* wcInfo = e.Child("wc-info");
    EXPECT_EQ(r.hasWcInfo, wcInfo ? 1 : 0);
    if (wcInfo) {
      EXPECT_EQ(r.schedule, ScheduleOf(wcInfo->ChildText("schedule")));
      // The older info carries the text's MD5 where the command line shows its SHA-1.
      EXPECT_EQ(r.checksum, wcInfo->Child("checksum") ? Md5Of(e.Attr("path")) : "");
      EXPECT_EQ(r.copyFrom, UriDecode(wcInfo->ChildText("copy-from-url")));
    }
    const ts::XmlElement* lock = e.Child("lock");
    EXPECT_EQ(r.locked, lock != nullptr);
    if (lock && r.locked) {
      EXPECT_EQ(r.lockToken, lock->ChildText("token"));
      EXPECT_EQ(r.lockOwner, lock->ChildText("owner"));
      EXPECT_EQ(r.lockComment, lock->ChildText("comment"));
      EXPECT_EQ(r.lockCreated, TimeOf(lock->ChildText("created")));
    }
  }
}

class InfoTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    config_.SetCredentials("alice", "");
    repo_ = std::make_unique<ts::SvnRepository>(config_);
    repo_->Import({{"trunk/my file.txt", "blank\n"}, {"trunk/plain.txt", "plain\n"}, {"trunk/sub/deep.txt", "d\n"}});
    wc_ = std::make_unique<ts::SvnWorkingCopy>(config_, repo_->Url("trunk"));
    wc_->Lock("plain.txt", "held for a test");
    wc_->MakeAdded("added.txt");
    wc_->MakeCopied("sub/deep.txt", "copied.txt");
  }

  HRESULT Info(const std::vector<std::string>& targets, VARIANT_BOOL recursive, std::vector<InfoRecord>* records,
               const char16_t* peg = u"HEAD", const char16_t* revision = u"HEAD") {
    CComPtr<ISVNWcInfoVector> infos;
    HRESULT hr = client_->Info(MakeVector(targets), CComBSTR(peg), CComBSTR(revision), recursive, &infos);
    if (SUCCEEDED(hr) && infos) *records = ReadInfos(infos);
    return hr;
  }

  std::unique_ptr<ts::SvnRepository> repo_;
  std::unique_ptr<ts::SvnWorkingCopy> wc_;
};

// A URL with an escaped name: Url decoded, Path as Subversion reports it; working-copy items with
// their schedule, copy source and lock.
TEST_F(InfoTest, AgreesWithTheCommandLine) {
  const std::string escaped = repo_->Url("trunk") + "/my%20file.txt";
  std::vector<InfoRecord> got;
  ASSERT_EQ(Info({escaped}, VARIANT_TRUE, &got), S_OK);
  ExpectSameAsInfoXml(got, InfoXml(config_, {escaped}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].url, repo_->url() + "/trunk/my file.txt");
  EXPECT_EQ(got[0].hasWcInfo, 0);
  EXPECT_FALSE(got[0].locked);

  const std::vector<std::string> local = {wc_->Path("plain.txt"), wc_->Path("added.txt"), wc_->Path("copied.txt")};
  ASSERT_EQ(Info(local, VARIANT_TRUE, &got, u"", u""), S_OK);
  ExpectSameAsInfoXml(got, InfoXml(config_, local));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].locked);
  EXPECT_EQ(got[1].schedule, svn_wc_schedule_add);
  EXPECT_EQ(got[2].copyFrom, repo_->url() + "/trunk/sub/deep.txt");
}

// With neither revision the working copy is read; a URL then names its head, as on the command
// line, instead of being taken for a local path.
TEST_F(InfoTest, AUrlWithoutRevisionsIsItsHead) {
  const std::vector<std::string> targets = {wc_->Path("plain.txt"), repo_->Url("trunk/plain.txt")};
  std::vector<InfoRecord> got;
  ASSERT_EQ(Info(targets, VARIANT_TRUE, &got, u"", u""), S_OK) << TakeError().description;
  ExpectSameAsInfoXml(got, InfoXml(config_, targets));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hasWcInfo, 1);
  EXPECT_EQ(got[1].hasWcInfo, 0);
}

TEST_F(InfoTest, TheRecursionFlag) {
  struct Row {
    VARIANT_BOOL recursive;
    const char* depth;
  };
  for (const Row& row : {Row{VARIANT_TRUE, "infinity"}, Row{VARIANT_FALSE, "empty"}, Row{1, "empty"}}) {
    SCOPED_TRACE(row.depth);
    std::vector<InfoRecord> got;
    ASSERT_EQ(Info({wc_->path()}, row.recursive, &got, u"", u""), S_OK);
    ExpectSameAsInfoXml(got, InfoXml(config_, {"--depth", row.depth, wc_->path()}));
  }
}

// The second of three items fails: the records of the first are dropped, the third is not tried.
TEST_F(InfoTest, AFailingItemEndsTheCallWithNothing) {
  ISVNWcInfoVector* infos = Sentinel<ISVNWcInfoVector>();
  EXPECT_EQ(client_->Info(MakeVector({wc_->Path("plain.txt"), repo_->Url("trunk/none.txt"), "/no/such/thing"}),
                          CComBSTR(u"HEAD"), CComBSTR(u"HEAD"), VARIANT_TRUE, &infos),
            DISP_E_EXCEPTION);
  EXPECT_EQ(infos, Sentinel<ISVNWcInfoVector>());
  ErrorText error = TakeError();
  EXPECT_NE(error.description.find("none.txt"), std::string::npos) << error.description;

  EXPECT_EQ(client_->Info(nullptr, CComBSTR(u"HEAD"), CComBSTR(u"HEAD"), VARIANT_TRUE, &infos), E_INVALIDARG);
  EXPECT_EQ(infos, Sentinel<ISVNWcInfoVector>());
  EXPECT_EQ(TakeError().description, "Vector of files cannot be empty");

  std::vector<InfoRecord> got = {InfoRecord()};
  EXPECT_EQ(Info({}, VARIANT_TRUE, &got), S_OK);
  EXPECT_TRUE(got.empty());
}

// ---- List ----

class ListTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    repo_ = std::make_unique<ts::SvnRepository>(config_);
    repo_->Import({{"a/x.txt", "x\n"}, {"a-b.txt", "ab\n"}, {"B.txt", "B\n"}, {"a/y/", ""}, {"a/y/z.txt", "z\n"}});
  }

  HRESULT List(const std::string& target, VARIANT_BOOL recurse, std::vector<std::string>* names,
               const char16_t* revision = u"HEAD") {
    CComPtr<IStringVector> listing;
    HRESULT hr = client_->List(Bstr(target), CComBSTR(u"HEAD"), CComBSTR(revision), recurse, &listing);
    if (SUCCEEDED(hr)) *names = ReadVector(listing);
    return hr;
  }

  // `svn list`: one name a line, a directory's with "/".
  std::vector<std::string> CommandLine(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"list"};
    all.insert(all.end(), args.begin(), args.end());
    std::istringstream lines(ts::RunSvn(config_, all));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    return names;
  }

  std::unique_ptr<ts::SvnRepository> repo_;
};

// "/" orders before every other character, so a directory's entries follow it directly.
TEST_F(ListTest, RecursiveInPathOrderAsTheCommandLine) {
  std::vector<std::string> got;
  ASSERT_EQ(List(repo_->url(), VARIANT_TRUE, &got), S_OK);
  EXPECT_EQ(got, (std::vector<std::string>{"B.txt", "a/", "a/x.txt", "a/y/", "a/y/z.txt", "a-b.txt"}));
  EXPECT_EQ(got, CommandLine({"-R", repo_->url()}));
}

TEST_F(ListTest, WithoutRecursionTheEntriesButNotTheDirectory) {
  for (VARIANT_BOOL recurse : {VARIANT_FALSE, static_cast<VARIANT_BOOL>(1)}) {
    std::vector<std::string> got;
    ASSERT_EQ(List(repo_->Url("a"), recurse, &got), S_OK);
    EXPECT_EQ(got, (std::vector<std::string>{"x.txt", "y/"}));
    EXPECT_EQ(got, CommandLine({repo_->Url("a")}));
  }
  std::vector<std::string> got;
  ASSERT_EQ(List(repo_->Url("a/x.txt"), VARIANT_TRUE, &got), S_OK);
  EXPECT_EQ(got, std::vector<std::string>{"x.txt"});
  ts::SvnWorkingCopy wc(config_, repo_->url());
  ASSERT_EQ(List(wc.Path("a"), VARIANT_TRUE, &got, u""), S_OK);
  EXPECT_EQ(got, CommandLine({"-R", wc.Path("a")}));
}

TEST_F(ListTest, ANullResultIsRefusedBeforeAnyWork) {
  EXPECT_EQ(client_->List(Bstr(repo_->Url("nowhere")), CComBSTR(u"HEAD"), CComBSTR(u"HEAD"), VARIANT_TRUE, nullptr),
            E_INVALIDARG);
  ErrorText error = TakeError();
  EXPECT_EQ(error.description, "Vector of files cannot be empty");
  EXPECT_EQ(error.guid, IID_ISVNClient);
  IStringVector* listing = Sentinel<IStringVector>();
  EXPECT_EQ(client_->List(Bstr(repo_->Url("nowhere")), CComBSTR(u"HEAD"), CComBSTR(u"HEAD"), VARIANT_TRUE, &listing),
            DISP_E_EXCEPTION);
  EXPECT_EQ(listing, Sentinel<IStringVector>());
  EXPECT_NE(TakeError().description.find("nowhere"), std::string::npos);
}

// ---- Annotate ----

TEST_F(ClientTest, AnnotateGivesOneRecordPerLineAsTheCommandLine) {
  config_.SetCredentials("alice", "");
  ts::SvnRepository repo(config_);
  repo.Import({{"f.txt", "one\ntwo\nthree\n"}});
  config_.SetCredentials("bob", "");
  repo.Put("f.txt", "one\n2\nthree\nfour\n");
  CComPtr<ISVNWcAnnVector> lines;
  ASSERT_EQ(client_->Annotate(Bstr(repo.Url("f.txt")), CComBSTR(u"HEAD"), CComBSTR(u"1"), CComBSTR(u"HEAD"), &lines),
            S_OK);
  const std::vector<std::string> text = {"one", "2", "three", "four"};
  const ts::XmlElement blame = ts::ParseXml(ts::RunSvn(config_, {"blame", "--xml", repo.Url("f.txt")}));
  std::vector<const ts::XmlElement*> entries = blame.All("entry");
  LONG count = 0;
  ASSERT_EQ(lines->get_Count(&count), S_OK);
  ASSERT_EQ(count, static_cast<LONG>(entries.size()));
  for (LONG i = 1; i <= count; ++i) {
    SCOPED_TRACE(i);
    const ts::XmlElement& e = *entries[static_cast<size_t>(i - 1)];
    CComPtr<ISVNWcAnn> line;
    ASSERT_EQ(lines->get_Item(i, &line), S_OK);
    LONG rev = -1;
    CComBSTR author, date, body;
    CURRENCY number;
    line->get_Rev(&rev);
    line->get_Author(&author);
    line->get_Date(&date);
    line->get_Line(&body);
    line->get_LineNo(&number);
    const ts::XmlElement* commit = e.Child("commit");
    ASSERT_TRUE(commit);
    EXPECT_EQ(rev, std::stol(commit->Attr("revision")));
    EXPECT_EQ(Utf8(author), commit->ChildText("author"));
    EXPECT_EQ(Utf8(date), commit->ChildText("date"));  // the raw text, not rendered
    EXPECT_EQ(Utf8(body), text[static_cast<size_t>(i - 1)]);
    // Subversion counts lines from 0; the command line shows them from 1.
    EXPECT_EQ(number.int64, std::stoll(e.Attr("line-number")) - 1);
  }
  ISVNWcAnnVector* untouched = Sentinel<ISVNWcAnnVector>();
  EXPECT_EQ(client_->Annotate(Bstr(repo.Url("none.txt")), CComBSTR(u"HEAD"), CComBSTR(u"1"), CComBSTR(u"HEAD"),
                              &untouched),
            DISP_E_EXCEPTION);
  EXPECT_EQ(untouched, Sentinel<ISVNWcAnnVector>());
}

// ---- Cat ----

class CatTest : public ClientTest {
 protected:
  // The file's content through Cat; *isNull tells a NULL BSTR from an empty one.
  HRESULT Cat(const std::string& target, std::u16string* text, bool* isNull = nullptr) {
    BSTR value = reinterpret_cast<BSTR>(0x1);
    HRESULT hr = client_->Cat(Bstr(target), CComBSTR(u"HEAD"), CComBSTR(u"HEAD"), &value);
    if (FAILED(hr)) {
      EXPECT_EQ(value, reinterpret_cast<BSTR>(0x1));
      return hr;
    }
    if (isNull) *isNull = value == nullptr;
    text->assign(value ? value : u"", SysStringLen(value));
    SysFreeString(value);
    return hr;
  }
};

TEST_F(CatTest, BytesAreDecodedWithTheAnsiCodePage) {
  ts::SvnRepository repo(config_);
  repo.Import({{"abc.txt", "abc"}, {"empty.txt", ""}, {"e.txt", "\xC3\xA9"}});
  nls_test::ScopedRegistryString acp(HKEY_LOCAL_MACHINE, nls_test::kCodePageKey, u"ACP", u"1252");
  std::u16string text;
  bool isNull = false;
  ASSERT_EQ(Cat(repo.Url("abc.txt"), &text, &isNull), S_OK);
  EXPECT_EQ(text, u"abc");
  ASSERT_EQ(Cat(repo.Url("empty.txt"), &text, &isNull), S_OK);
  EXPECT_TRUE(isNull);
  ASSERT_EQ(Cat(repo.Url("e.txt"), &text, &isNull), S_OK);
  EXPECT_EQ(text, u"\u00C3\u00A9");
  ts::SvnWorkingCopy wc(config_, repo.url());
  wc.Write("abc.txt", "changed");  // Cat of a working copy at HEAD reads the repository's text
  ASSERT_EQ(Cat(wc.Path("abc.txt"), &text), S_OK);
  EXPECT_EQ(text, u"abc");
}

// A character that Subversion's writes split in two stays one character.
TEST_F(CatTest, CharactersAcrossWritesStayWhole) {
  ts::SvnRepository repo(config_);
  std::string content = "a";
  for (int i = 0; i < 100000; ++i) content += "\xC3\xA9";  // odd offsets: every write boundary splits one
  repo.Import({{"big.txt", content}});
  nls_test::ScopedRegistryString acp(HKEY_LOCAL_MACHINE, nls_test::kCodePageKey, u"ACP", u"65001");
  std::u16string text;
  ASSERT_EQ(Cat(repo.Url("big.txt"), &text), S_OK);
  EXPECT_EQ(text, u"a" + std::u16string(100000, u'\u00E9'));
}

// A character that Subversion's writes split in two stays one character on a double-byte page:
// a lead byte left at the end of a write, and a run of lead-range bytes whose pairing only the
// byte after it settles.
TEST_F(CatTest, DoubleByteCharactersAcrossWritesStayWhole) {
  ts::SvnRepository repo(config_);
  std::string content = "a";
  for (int i = 0; i < 50000; ++i) content += "\x88\x9F\x82\xA0";  // U+4E9C U+3042 in Shift-JIS
  repo.Import({{"big.txt", content}});
  nls_test::ScopedRegistryString acp(HKEY_LOCAL_MACHINE, nls_test::kCodePageKey, u"ACP", u"932");
  std::u16string expected = u"a";
  for (int i = 0; i < 50000; ++i) expected += u"\u4E9C\u3042";
  std::u16string text;
  ASSERT_EQ(Cat(repo.Url("big.txt"), &text), S_OK);
  EXPECT_EQ(text, expected);
}

// ---- Cat's stream ----

// The text that Cat's stream, made in a subpool of pool, makes of these writes, with the ANSI code
// page set beforehand; *isNull tells a NULL text from an empty one.
std::u16string WrittenInPieces(apr_pool_t* pool, const std::vector<std::string>& pieces, bool* isNull = nullptr) {
  tarvik::AprPool scratch(svn_pool_create(pool));
  tarvik::CatText text;
  svn_stream_t* stream = tarvik::MakeCatStream(&text, scratch.get());
  for (const std::string& piece : pieces) {
    apr_size_t length = piece.size();
    EXPECT_EQ(svn_stream_write(stream, piece.data(), &length), nullptr);
    EXPECT_EQ(length, piece.size());
  }
  BSTR result = reinterpret_cast<BSTR>(0x1);
  EXPECT_TRUE(text.Finish(&result));
  if (isNull) *isNull = result == nullptr;
  nls_test::UniqueBstr owner(result);
  return std::u16string(result ? result : u"", SysStringLen(result));
}

// The bytes decoded at once, as a whole file would be.
std::u16string DecodedWhole(const std::string& bytes) {
  const int length = static_cast<int>(bytes.size());
  std::u16string text(bytes.size(), u'\0');
  text.resize(MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), length));
  return text;
}

// Every way of cutting the bytes into two or three writes, and one write per byte.
std::vector<std::vector<std::string>> Cuttings(const std::string& bytes) {
  std::vector<std::vector<std::string>> cuttings;
  for (size_t i = 0; i <= bytes.size(); ++i)
    for (size_t j = i; j <= bytes.size(); ++j)
      cuttings.push_back({bytes.substr(0, i), bytes.substr(i, j - i), bytes.substr(j)});
  std::vector<std::string> single;
  for (char byte : bytes) single.push_back(std::string(1, byte));
  cuttings.push_back(single);
  return cuttings;
}

// Every text of `length` bytes drawn from `alphabet`.
std::vector<std::string> AllTexts(const std::string& alphabet, size_t length) {
  std::vector<std::string> texts = {""};
  for (size_t n = 0; n < length; ++n) {
    std::vector<std::string> longer;
    for (const std::string& text : texts)
      for (char byte : alphabet) longer.push_back(text + byte);
    texts.swap(longer);
  }
  return texts;
}

// Decoding write by write gives the whole text's characters however the writes cut it: well-formed
// and ill-formed sequences of UTF-8, lead bytes and bytes that cannot trail them on double-byte
// pages, pages whose characters the bytes alone do not delimit, and single-byte pages, where
// nothing waits.
TEST(CatStream, TextInPiecesDecodesAsTheWhole) {
  struct Case {
    const char16_t* page;
    std::string bytes;
    std::u16string whole;
  };
  Pool p;
  const Case cases[] = {
      {u"65001", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600"},
      {u"65001", "\xE2\x82" "A\xF0\x9F\x98", u"\uFFFDA\uFFFD"},
      {u"65001", "\xE0\x80\xBF\xC3", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {u"932", "A\x82\xA0\x88\x9F\x93\xFA\x96\x7B\xB1", u"A\u3042\u4E9C\u65E5\u672C\uFF71"},
      {u"950", "\xA4\x40\xA4\xA4" "b", u"\u4E00\u4E2Db"},
      {u"54936", "\x81\x30\x81\x30\xB0\xA1", u"\u0080\u554A"},
      {u"1252", "\xC3\xA9\x80", u"\u00C3\u00A9\u20AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(CComBSTR(c.page)));
    nls_test::ScopedRegistryString acp(HKEY_LOCAL_MACHINE, nls_test::kCodePageKey, u"ACP", c.page);
    ASSERT_EQ(DecodedWhole(c.bytes), c.whole);
    for (const std::vector<std::string>& cutting : Cuttings(c.bytes))
      EXPECT_EQ(WrittenInPieces(p.pool, cutting), c.whole);
  }

  // All short texts over bytes that begin, continue, trail or break characters.
  const std::pair<const char16_t*, std::string> alphabets[] = {
      {u"65001", "A\x80\xA0\xBF\xC3\xE0\xED\xF0\xF4\xFF"},
      {u"932", "A\x7F\x80\x82\x88\x9F\xA0\xE0\xFC\xFD"},
      {u"950", "A\x7F\x81\x85\xA1\xA4\xFE\xFF"},
  };
  for (const auto& [page, alphabet] : alphabets) {
    SCOPED_TRACE(Utf8(CComBSTR(page)));
    nls_test::ScopedRegistryString acp(HKEY_LOCAL_MACHINE, nls_test::kCodePageKey, u"ACP", page);
    for (const std::string& bytes : AllTexts(alphabet, 4)) {
      const std::u16string whole = DecodedWhole(bytes);
      for (const std::vector<std::string>& cutting : Cuttings(bytes))
        ASSERT_EQ(WrittenInPieces(p.pool, cutting), whole) << testing::PrintToString(cutting);
    }
  }
}

TEST(CatStream, NoCharacterGivesNull) {
  Pool p;
  nls_test::ScopedRegistryString acp(HKEY_LOCAL_MACHINE, nls_test::kCodePageKey, u"ACP", u"65001");
  bool isNull = false;
  EXPECT_EQ(WrittenInPieces(p.pool, {}, &isNull), u"");
  EXPECT_TRUE(isNull);
  EXPECT_EQ(WrittenInPieces(p.pool, {"", ""}, &isNull), u"");
  EXPECT_TRUE(isNull);
  EXPECT_EQ(WrittenInPieces(p.pool, {"\xC3", ""}, &isNull), u"\uFFFD");  // an open character that never closes
  EXPECT_FALSE(isNull);
}

// A write the text cannot take fails the stream and marks the text, so that Cat reports the want
// of memory instead of Subversion's error; later writes are refused too.
TEST(CatStream, RefusesWhatCannotBeKept) {
  Pool p;
  tarvik::CatText text;
  svn_stream_t* stream = tarvik::MakeCatStream(&text, p.pool);
  const std::string some(100000, 'b');
  apr_size_t length = some.size();
  ASSERT_EQ(svn_stream_write(stream, some.data(), &length), nullptr);
  EXPECT_FALSE(text.exhausted());

  for (apr_size_t huge : {apr_size_t(SIZE_MAX - 16), apr_size_t(1)}) {
    svn_error_t* error = svn_stream_write(stream, some.data(), &huge);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->apr_err, APR_ENOMEM);
    svn_error_clear(error);
    EXPECT_TRUE(text.exhausted());
  }
}

TEST_F(CatTest, AFailureWritesNothing) {
  ts::SvnRepository repo(config_);
  repo.Import({{"d/f.txt", "f"}});
  std::u16string text;
  EXPECT_EQ(Cat(repo.Url("none.txt"), &text), DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("none.txt"), std::string::npos);
  EXPECT_EQ(Cat(repo.Url("d"), &text), DISP_E_EXCEPTION);
  EXPECT_EQ(client_->Cat(Bstr(repo.Url("d/f.txt")), CComBSTR(u"HEAD"), CComBSTR(u"HEAD"), nullptr), S_OK);
}

// ---- Many threads ----

// Threads querying at once, some each on a client of its own that starts with the others, some on
// one shared client: every answer is the one a lone call gives.
TEST_F(LogTest, ThreadsQueryingAtOnce) {
  ts::SvnWorkingCopy wc(config_, repo_->Url("trunk"));
  struct Answer {
    std::vector<LogRecord> logs;
    std::vector<std::string> listing;
    std::string cat;
    size_t infos = 0;
  };
  auto ask = [&](ISVNClient6* client, Answer* answer) {
    CComPtr<ISVNWcLogVector> logs;
    ASSERT_EQ(client->Log(MakeVector({repo_->url()}), CComBSTR(u"HEAD"), CComBSTR(u"1"), 0, VARIANT_TRUE,
                          VARIANT_FALSE, &logs),
              S_OK);
    answer->logs = ReadLogs(logs);
    CComPtr<IStringVector> listing;
    ASSERT_EQ(client->List(Bstr(repo_->url()), CComBSTR(u"HEAD"), CComBSTR(u"HEAD"), VARIANT_TRUE, &listing), S_OK);
    answer->listing = ReadVector(listing);
    CComBSTR text;
    ASSERT_EQ(client->Cat(Bstr(wc.Path("a.c")), CComBSTR(u""), CComBSTR(u""), &text), S_OK);
    answer->cat = Utf8(text);
    CComPtr<ISVNWcInfoVector> infos;
    ASSERT_EQ(client->Info(MakeVector({wc.path()}), CComBSTR(u""), CComBSTR(u""), VARIANT_TRUE, &infos), S_OK);
    answer->infos = ReadInfos(infos).size();
  };
  Answer alone;
  ask(client_, &alone);
  ASSERT_FALSE(alone.logs.empty());

  constexpr int kThreads = 8;
  std::vector<Answer> answers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      {
        CComPtr<ISVNClient6> own;
        if (t % 2 == 0) {
          own = NewClient();
          own->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(config_.path())));
        }
        ask(own ? own.p : client_.p, &answers[t]);
      }
      CoUninitialize();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    ExpectSameLogs(answers[t].logs, alone.logs);
    EXPECT_EQ(answers[t].listing, alone.listing);
    EXPECT_EQ(answers[t].cat, alone.cat);
    EXPECT_EQ(answers[t].infos, alone.infos);
  }
}

// ---- Names beyond ASCII ----

TEST_F(ClientTest, NonAsciiNamesThroughEveryQuery) {
  config_.SetCredentials("alice", "");
  ts::SvnRepository repo(config_);
  const std::string names[] = {"caf\xC3\xA9.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt", "with blank.txt"};
  repo.Import({{names[0], "1\n"}, {names[1], "2\n"}, {names[2], "3\n"}});
  ts::SvnWorkingCopy wc(config_, repo.url());

  CComPtr<IStringVector> listing;
  ASSERT_EQ(client_->List(Bstr(repo.url()), CComBSTR(u"HEAD"), CComBSTR(u"HEAD"), VARIANT_TRUE, &listing), S_OK)
      << TakeError().description;
  std::istringstream lines(ts::RunSvn(config_, {"list", repo.url()}));
  std::vector<std::string> expected;
  for (std::string line; std::getline(lines, line);) expected.push_back(line);
  EXPECT_EQ(ReadVector(listing), expected);

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    CComPtr<ISVNWcInfoVector> infos;
    ASSERT_EQ(client_->Info(MakeVector({wc.Path(name), repo.Url(name)}), CComBSTR(u""), CComBSTR(u""), VARIANT_TRUE,
                            &infos),
              S_OK);
    ExpectSameAsInfoXml(ReadInfos(infos), InfoXml(config_, {wc.Path(name), repo.Url(name)}));
    CComPtr<ISVNWcLogVector> logs;
    ASSERT_EQ(client_->Log(MakeVector({wc.Path(name)}), CComBSTR(u"HEAD"), CComBSTR(u"1"), 0, VARIANT_TRUE,
                           VARIANT_FALSE, &logs),
              S_OK);
    std::vector<LogRecord> got = ReadLogs(logs);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].paths.size(), 3u);
    CComBSTR text;
    ASSERT_EQ(client_->Cat(Bstr(wc.Path(name)), CComBSTR(u""), CComBSTR(u""), &text), S_OK);
    EXPECT_EQ(Utf8(text), wc.Read(name));
  }
}

}  // namespace
}  // namespace client_test
