// The working-copy change operations on real working copies, checked with what the command line
// reports afterwards: their argument messages, vectors read item by item and stopped at the first
// failure, their flags (1 is not VARIANT_TRUE; GetFiles' externals flag is read the other way),
// their log messages, the notifications AddFiles and GetFiles return, and locks against svnserve.
#include <gtest/gtest.h>

#include <atl.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "wc_fixture.h"

namespace client_test {
namespace {

namespace fs = std::filesystem;

using Changes = WorkingCopyTest;

CComBSTR Text(const char16_t* text) { return CComBSTR(text); }

// (letter columns, path) of every item line `svn update` printed for a target ".".
std::set<std::pair<std::string, std::string>> UpdateLines(const std::string& out) {
  std::set<std::pair<std::string, std::string>> lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    if (line.size() > 5 && line[4] == ' ' && line.find_first_not_of("ADUCGE ", 0) >= 4 && line[5] != ' ')
      lines.emplace(line.substr(0, 4), line.substr(5));
    start = end + 1;
  }
  return lines;
}

char StateLetter(LONG state) {
  switch (state) {
    case SvnWcNotifyStateConflicted: return 'C';
    case SvnWcNotifyStateMerged: return 'G';
    case SvnWcNotifyStateChanged: return 'U';
    default: return ' ';
  }
}

// The same lines from an update's notifications, by the command line's rules: an update of an
// item whose text and properties stayed as they were prints nothing.
std::set<std::pair<std::string, std::string>> UpdateLines(const std::vector<Notification>& records,
                                                          const std::string& root) {
  std::set<std::pair<std::string, std::string>> lines;
  for (const Notification& n : records) {
    std::string letters;
    if (n.action == SvnWcNotifyActionUpdateAdd) letters = "A   ";
    if (n.action == SvnWcNotifyActionUpdateDelete) letters = "D   ";
    if (n.action == SvnWcNotifyActionUpdateUpdate) {
      letters = {n.kind == SvnNodeKindDir ? ' ' : StateLetter(n.contState), StateLetter(n.propState), ' ', ' '};
      if (letters == "    ") letters.clear();
    }
    if (!letters.empty()) lines.emplace(letters, n.path == root ? "." : n.path.substr(root.size() + 1));
  }
  return lines;
}

std::vector<std::string> Paths(const std::vector<Notification>& records) {
  std::vector<std::string> paths;
  for (const Notification& n : records) paths.push_back(n.path);
  return paths;
}

// ---- Arguments ----

TEST_F(Changes, NullVectorsAreArgumentErrors) {
  CComPtr<IStringVector> some = MakeVector({wc_->Path("a.txt")});
  ISVNWcNotifyVector* untouched = reinterpret_cast<ISVNWcNotifyVector*>(0x1);
  struct Row {
    const char* name;
    std::function<HRESULT()> call;
    const char* message;
  };
  const Row rows[] = {
      {"AddFiles", [&] { return client_->AddFiles(nullptr, VARIANT_TRUE, 0, 0, &untouched); },
       "Vector of files cannot be empty"},
      {"GetFiles", [&] { return client_->GetFiles(nullptr, Text(u"HEAD"), VARIANT_TRUE, 0, &untouched); },
       "Vector of files cannot be empty"},
      {"LockFiles", [&] { return client_->LockFiles(nullptr, Text(u""), 0); }, "Vector of files cannot be empty"},
      {"UnLockFiles", [&] { return client_->UnLockFiles(nullptr, 0); }, "Vector of files cannot be empty"},
      {"Revert", [&] { return client_->Revert(nullptr, VARIANT_TRUE); }, "Vector of files cannot be empty"},
      {"Delete", [&] { return client_->Delete(nullptr, Text(u""), 0); }, "Vector of files cannot be empty"},
      {"MkDir", [&] { return client_->MkDir(nullptr, Text(u"")); }, "Vector of files cannot be empty"},
      {"CleanUp", [&] { return client_->CleanUp(nullptr); }, "Vector of files cannot be empty"},
      {"Resolved", [&] { return client_->Resolved(nullptr, VARIANT_TRUE); }, "Vector of files cannot be empty"},
      {"Commit", [&] { return client_->Commit(nullptr, Text(u""), VARIANT_TRUE, 0); },
       "Vector of files cannot be empty"},
      {"Move, no source", [&] { return client_->Move(nullptr, some, 0, Text(u"")); }, "Vector(s) is Absent"},
      {"Move, no destination", [&] { return client_->Move(some, nullptr, 0, Text(u"")); }, "Vector(s) is Absent"},
      {"Move, neither", [&] { return client_->Move(nullptr, nullptr, 0, Text(u"")); }, "Vector(s) is Absent"},
  };
  const auto before = Items();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(), E_INVALIDARG);
    ErrorText error = TakeError();
    EXPECT_EQ(error.description, row.message);
    EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
    EXPECT_EQ(error.guid, IID_ISVNClient);
  }
  EXPECT_EQ(untouched, reinterpret_cast<ISVNWcNotifyVector*>(0x1));
  EXPECT_TRUE(sink_.Calls().empty());
  EXPECT_EQ(Items(), before);
}

TEST_F(Changes, EmptyVectors) {
  const long head = repo_->Head();
  const auto before = Items();
  CComPtr<ISVNWcNotifyVector> added;
  ASSERT_EQ(client_->AddFiles(MakeVector({}), VARIANT_TRUE, 0, 0, &added), S_OK);
  ASSERT_TRUE(added);
  EXPECT_TRUE(ReadNotifications(added).empty());
  EXPECT_EQ(client_->CleanUp(MakeVector({})), S_OK);
  EXPECT_EQ(client_->Resolved(MakeVector({}), VARIANT_TRUE), S_OK);
  EXPECT_EQ(client_->Move(MakeVector({}), MakeVector({}), 0, Text(u"")), S_OK);
  // The all-paths operations hand Subversion the empty list and report what it answers.
  EXPECT_EQ(client_->LockFiles(MakeVector({}), Text(u""), 0), S_OK);
  EXPECT_EQ(client_->UnLockFiles(MakeVector({}), 0), S_OK);
  EXPECT_EQ(client_->Revert(MakeVector({}), VARIANT_TRUE), S_OK);
  EXPECT_EQ(client_->Delete(MakeVector({}), Text(u""), 0), S_OK);
  EXPECT_EQ(client_->MkDir(MakeVector({}), Text(u"")), S_OK);
  EXPECT_EQ(client_->Commit(MakeVector({}), Text(u""), VARIANT_TRUE, 0), S_OK);
  ISVNWcNotifyVector* untouched = reinterpret_cast<ISVNWcNotifyVector*>(0x1);
  EXPECT_EQ(client_->GetFiles(MakeVector({}), Text(u"HEAD"), VARIANT_TRUE, 0, &untouched), DISP_E_EXCEPTION);
  EXPECT_EQ(TakeError().description, "None of the targets are working copies");
  EXPECT_EQ(untouched, reinterpret_cast<ISVNWcNotifyVector*>(0x1));
  EXPECT_EQ(repo_->Head(), head);
  EXPECT_EQ(Items(), before);
  EXPECT_TRUE(Notified().empty());
}

// URLs where the library takes only local paths, and the reverse, fail as Subversion errors; none
// reaches an assertion that would end the process.
TEST_F(Changes, TheWrongKindOfTargetIsASubversionError) {
  const std::string url = repo_->Url("trunk/a.txt");
  CComPtr<ISVNWcNotifyVector> notifications;
  struct Row {
    const char* name;
    std::function<HRESULT()> call;
    std::string text;
  };
  const Row rows[] = {
      {"AddFiles", [&] { return client_->AddFiles(MakeVector({url}), VARIANT_TRUE, 0, 0, &notifications); },
       "is not a local path"},
      {"GetFiles", [&] { return client_->GetFiles(MakeVector({url}), Text(u"HEAD"), VARIANT_TRUE, 0, &notifications); },
       "is not a local path"},
      {"Revert", [&] { return client_->Revert(MakeVector({url}), VARIANT_TRUE); }, "is not a local path"},
      {"CleanUp", [&] { return client_->CleanUp(MakeVector({url})); }, "is not a local path"},
      {"Resolved", [&] { return client_->Resolved(MakeVector({url}), VARIANT_TRUE); }, "is not a local path"},
      {"Commit", [&] { return client_->Commit(MakeVector({url}), Text(u""), VARIANT_TRUE, 0); },
       "URLs cannot be commit targets"},
      {"Move", [&] { return client_->Move(MakeVector({wc_->Path("a.txt")}), MakeVector({url + "2"}), 0, Text(u"")); },
       "Moves between the working copy and the repository are not supported"},
      {"Delete, mixed", [&] { return client_->Delete(MakeVector({wc_->Path("a.txt"), url}), Text(u""), 0); },
       "Cannot mix repository and working copy targets"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(), DISP_E_EXCEPTION);
    EXPECT_NE(TakeError().description.find(row.text), std::string::npos);
  }
  EXPECT_FALSE(notifications);
}

// ---- AddFiles ----

TEST_F(Changes, AddFilesStopsAtTheFirstFailingPath) {
  wc_->Write("first.txt", "1\n");
  wc_->Write("third.txt", "3\n");
  const std::string missing = wc_->Path("missing.txt");
  ISVNWcNotifyVector* untouched = reinterpret_cast<ISVNWcNotifyVector*>(0x1);
  EXPECT_EQ(client_->AddFiles(MakeVector({wc_->Path("first.txt"), missing, wc_->Path("third.txt")}), VARIANT_TRUE, 0, 0,
                              &untouched),
            DISP_E_EXCEPTION);
  EXPECT_EQ(untouched, reinterpret_cast<ISVNWcNotifyVector*>(0x1));
  ErrorText error = TakeError();
  EXPECT_NE(error.description.find("'" + missing + "' not found"), std::string::npos) << error.description;
  EXPECT_EQ(error.guid, IID_ISVNClient);
  const auto items = Items();
  EXPECT_EQ(items.at("first.txt"), "added");
  EXPECT_EQ(items.at("third.txt"), "unversioned");
  // The sinks heard of the first path, though no vector came back.
  const std::vector<Notification> notified = Notified();
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0].path, wc_->Path("first.txt"));
  EXPECT_EQ(notified[0].action, SvnWcNotifyActionAdd);
}

// The returned vector holds the very records the sinks received, in the same order, and the
// recursion flag counts only as VARIANT_TRUE.
TEST_F(Changes, AddFilesReturnsTheNotificationsTheSinksReceived) {
  struct Row {
    const char* dir;
    VARIANT_BOOL recurse;
    std::vector<std::string> added;
  };
  const Row rows[] = {
      {"deep", VARIANT_TRUE, {"deep", "deep/f.txt", "deep/inner", "deep/inner/g.txt"}},
      {"one", 1, {"one"}},
      {"none", VARIANT_FALSE, {"none"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dir);
    const std::string dir = row.dir;
    wc_->Write(dir + "/f.txt", "f\n");
    wc_->Write(dir + "/inner/g.txt", "g\n");
    sink_.Clear();
    CComPtr<ISVNWcNotifyVector> result;
    ASSERT_EQ(client_->AddFiles(MakeVector({wc_->Path(dir)}), row.recurse, 0, 0, &result), S_OK);
    ASSERT_TRUE(result);
    std::vector<std::string> added;
    for (const auto& [path, item] : Items())
      if (item == "added") added.push_back(path);
    EXPECT_EQ(added, row.added);
    // Against what the command line lists: one add notification per added item.
    std::vector<std::string> notified;
    for (const Notification& n : ReadNotifications(result)) {
      EXPECT_EQ(n.action, SvnWcNotifyActionAdd);
      notified.push_back(n.path.substr(wc_->path().size() + 1));
    }
    std::sort(notified.begin(), notified.end());
    EXPECT_EQ(notified, row.added);
    // Record for record: the sinks' objects are the vector's.
    std::vector<SinkCall> calls = sink_.Calls();
    LONG count = 0;
    result->get_Count(&count);
    std::vector<SinkCall> events;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(events), [](const SinkCall& c) { return c.dispid == 2; });
    ASSERT_EQ(events.size(), static_cast<size_t>(count));
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<ISVNWcNotify> item;
      result->get_Item(i, &item);
      EXPECT_EQ(Identity(item), Identity(V_DISPATCH(&events[i - 1].args[0])));
    }
    wc_->Revert(dir);
  }
}

TEST_F(Changes, AddFilesForceAndNoIgnore) {
  // Without force an item under version control is an error; with force it is passed over.
  EXPECT_EQ(client_->AddFiles(MakeVector({wc_->Path("a.txt")}), VARIANT_TRUE, 0, 0, nullptr), DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("is already under version control"), std::string::npos);
  EXPECT_EQ(client_->AddFiles(MakeVector({wc_->Path("a.txt")}), VARIANT_TRUE, 1, 0, nullptr), DISP_E_EXCEPTION);
  TakeError();
  EXPECT_EQ(client_->AddFiles(MakeVector({wc_->Path("a.txt")}), VARIANT_TRUE, VARIANT_TRUE, 0, nullptr), S_OK);

  // An object file inside a new directory is ignored unless no-ignore is VARIANT_TRUE.
  struct Row {
    const char* dir;
    VARIANT_BOOL noIgnore;
    const char* objectItem;
  };
  const Row rows[] = {{"plain", VARIANT_FALSE, "ignored"}, {"one", 1, "ignored"}, {"all", VARIANT_TRUE, "added"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dir);
    wc_->Write(std::string(row.dir) + "/x.o", "object\n");
    ASSERT_EQ(client_->AddFiles(MakeVector({wc_->Path(row.dir)}), VARIANT_TRUE, 0, row.noIgnore, nullptr), S_OK);
    const auto items = Items();
    EXPECT_EQ(items.at(row.dir), "added");
    EXPECT_EQ(items.at(std::string(row.dir) + "/x.o"), row.objectItem);
  }
}

// ---- GetFiles ----

class Update : public WorkingCopyTest {
 protected:
  void SetUp() override {
    WorkingCopyTest::SetUp();
    // After the checkout: a change, a new file deep down, and an external on the root.
    repo_->Put("trunk/a.txt", "a changed\n");
    repo_->Put("trunk/dir/sub/new.txt", "new\n");
    repo_->PropSet("trunk", "svn:externals", repo_->Url("ext") + " external");
  }

  // The working copy updated by GetFiles against a twin updated by `svn update args`.
  void ExpectSameAsCommandLine(const char16_t* rev, VARIANT_BOOL recurse, VARIANT_BOOL ignoreExternals,
                               const std::vector<std::string>& cliArgs) {
    ts::SvnWorkingCopy twin(config_, repo_->Url("trunk"), 1, "twin");
    ts::SvnWorkingCopy ours(config_, repo_->Url("trunk"), 1, "ours");
    sink_.Clear();
    CComPtr<ISVNWcNotifyVector> result;
    ASSERT_EQ(client_->GetFiles(MakeVector({ours.path()}), Text(rev), recurse, ignoreExternals, &result), S_OK);
    ASSERT_TRUE(result);
    std::vector<std::string> args = {"update"};
    args.insert(args.end(), cliArgs.begin(), cliArgs.end());
    args.push_back(".");
    const std::string out = twin.Svn(args);

    std::map<std::string, long> oursRevisions, twinRevisions;
    for (const ts::StatusEntry& e : ours.StatusXml()) oursRevisions[e.path.substr(ours.path().size())] = e.revision;
    for (const ts::StatusEntry& e : twin.StatusXml()) twinRevisions[e.path.substr(twin.path().size())] = e.revision;
    EXPECT_EQ(oursRevisions, twinRevisions);
    EXPECT_EQ(fs::exists(ours.Path("external/e.txt")), fs::exists(twin.Path("external/e.txt")));

    const std::vector<Notification> returned = ReadNotifications(result);
    EXPECT_EQ(UpdateLines(returned, ours.path()), UpdateLines(out));
    EXPECT_FALSE(UpdateLines(out).empty());
    EXPECT_EQ(returned, Notified());
  }
};

TEST_F(Update, ByDefaultEverythingToHeadWithoutExternals) {
  ExpectSameAsCommandLine(u"HEAD", VARIANT_TRUE, VARIANT_FALSE, {"--ignore-externals"});
}

// Any non-zero value processes the externals, unlike every other flag.
TEST_F(Update, TheExternalsFlagIsReadTheOtherWay) {
  ExpectSameAsCommandLine(u"HEAD", VARIANT_TRUE, VARIANT_TRUE, {});
  ExpectSameAsCommandLine(u"HEAD", VARIANT_TRUE, 1, {});
}

TEST_F(Update, NotRecursiveIsDepthFiles) {
  ExpectSameAsCommandLine(u"HEAD", VARIANT_FALSE, VARIANT_FALSE, {"--depth", "files", "--ignore-externals"});
  ExpectSameAsCommandLine(u"HEAD", 1, VARIANT_FALSE, {"--depth", "files", "--ignore-externals"});
}

TEST_F(Update, ToANamedRevision) {
  ExpectSameAsCommandLine(u"2", VARIANT_TRUE, VARIANT_FALSE, {"-r", "2", "--ignore-externals"});
  ExpectSameAsCommandLine(u"", VARIANT_TRUE, VARIANT_FALSE, {"--ignore-externals"});
}

TEST_F(Update, ARejectedRevisionUpdatesNothing) {
  ISVNWcNotifyVector* untouched = reinterpret_cast<ISVNWcNotifyVector*>(0x1);
  EXPECT_EQ(client_->GetFiles(MakeVector({wc_->path()}), Text(u"tip"), VARIANT_TRUE, 0, &untouched), E_INVALIDARG);
  EXPECT_EQ(TakeError().description, "Revision must be a number, HEAD, BASE, COMMITTED, PREV or a {date}");
  EXPECT_EQ(untouched, reinterpret_cast<ISVNWcNotifyVector*>(0x1));
  EXPECT_EQ(wc_->StatusXml().front().revision, 1);
}

// ---- Log messages ----

TEST_F(Changes, CommentsReachTheLogWithLineEndsNormalisedExceptForMove) {
  const CComBSTR crlf(u"one\r\ntwo\rthree\n\u00e9t\u00e9");
  const std::string normalised = "one\ntwo\nthree\n\xc3\xa9t\xc3\xa9";
  struct Row {
    const char* name;
    std::function<HRESULT()> call;
  };
  wc_->Append("a.txt", "more\n");
  const Row rows[] = {
      {"Commit", [&] { return client_->Commit(MakeVector({wc_->path()}), crlf, VARIANT_TRUE, 0); }},
      {"MkDir", [&] { return client_->MkDir(MakeVector({repo_->Url("made")}), crlf); }},
      {"Delete", [&] { return client_->Delete(MakeVector({repo_->Url("made")}), crlf, 0); }},
      {"Copy", [&] { return client_->Copy(MakeVector({repo_->Url("trunk")}), MakeVector({repo_->Url("tags/t")}), crlf, Text(u"HEAD")); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const long head = repo_->Head();
    ASSERT_EQ(row.call(), S_OK) << TakeError().description;
    ASSERT_EQ(repo_->Head(), head + 1);
    EXPECT_EQ(LogMessage(head + 1), normalised);
  }

  // Move passes its comment as it is: Subversion itself refuses the CR.
  const long head = repo_->Head();
  EXPECT_EQ(client_->Move(MakeVector({repo_->Url("tags/t")}), MakeVector({repo_->Url("tags/u")}), 0, crlf),
            DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("Cannot accept non-LF line endings in 'svn:log' property"),
            std::string::npos);
  EXPECT_EQ(repo_->Head(), head);
  ASSERT_EQ(client_->Move(MakeVector({repo_->Url("tags/t")}), MakeVector({repo_->Url("tags/u")}), 0,
                          Text(u"moved\n\u00e9t\u00e9")),
            S_OK);
  EXPECT_EQ(LogMessage(head + 1), "moved\n\xc3\xa9t\xc3\xa9");

  // No comment is the empty message, and commits go on.
  ASSERT_EQ(client_->MkDir(MakeVector({repo_->Url("quiet")}), nullptr), S_OK);
  EXPECT_EQ(LogMessage(head + 2), "");
}

// ---- Revert, Delete, MkDir ----

TEST_F(Changes, RevertFollowsTheRecursionFlag) {
  struct Row {
    const char* target;
    VARIANT_BOOL recurse;
    std::vector<std::string> stillModified;
  };
  const Row rows[] = {
      {"dir", 1, {"dir/c.txt", "dir/sub/d.txt"}},
      {"dir", VARIANT_FALSE, {"dir/c.txt", "dir/sub/d.txt"}},
      {"dir/sub", VARIANT_TRUE, {"dir/c.txt"}},
      {"dir/c.txt", VARIANT_FALSE, {}},
  };
  wc_->MakeModified("dir/c.txt");
  wc_->MakeModified("dir/sub/d.txt");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    ASSERT_EQ(client_->Revert(MakeVector({wc_->Path(row.target)}), row.recurse), S_OK);
    std::vector<std::string> modified;
    for (const auto& [path, item] : Items())
      if (item == "modified") modified.push_back(path);
    EXPECT_EQ(modified, row.stillModified);
  }
  // A file removed behind the client's back comes back.
  fs::remove(wc_->Path("b.txt"));
  ASSERT_EQ(client_->Revert(MakeVector({wc_->Path("b.txt")}), VARIANT_TRUE), S_OK);
  EXPECT_EQ(wc_->Read("b.txt"), "b\n");
  EXPECT_EQ(Notified().back().action, SvnWcNotifyActionRevert);
}

TEST_F(Changes, DeleteInTheWorkingCopyNeedsForceForChangedItems) {
  wc_->MakeModified("b.txt");
  ASSERT_EQ(client_->Delete(MakeVector({wc_->Path("a.txt")}), Text(u""), 0), S_OK);
  EXPECT_EQ(Items().at("a.txt"), "deleted");
  EXPECT_FALSE(fs::exists(wc_->Path("a.txt")));
  for (VARIANT_BOOL notForce : {VARIANT_FALSE, static_cast<VARIANT_BOOL>(1)}) {
    EXPECT_EQ(client_->Delete(MakeVector({wc_->Path("b.txt")}), Text(u""), notForce), DISP_E_EXCEPTION);
    EXPECT_NE(TakeError().description.find("has local modifications"), std::string::npos);
    EXPECT_EQ(Items().at("b.txt"), "modified");
  }
  ASSERT_EQ(client_->Delete(MakeVector({wc_->Path("b.txt")}), Text(u""), VARIANT_TRUE), S_OK);
  EXPECT_EQ(Items().at("b.txt"), "deleted");
}

TEST_F(Changes, MkDirInTheWorkingCopyAndInTheRepository) {
  ASSERT_EQ(client_->MkDir(MakeVector({wc_->Path("new"), wc_->Path("dir/newer")}), Text(u"unused")), S_OK);
  const auto items = Items();
  EXPECT_EQ(items.at("new"), "added");
  EXPECT_EQ(items.at("dir/newer"), "added");
  const long head = repo_->Head();
  ASSERT_EQ(client_->MkDir(MakeVector({repo_->Url("one"), repo_->Url("two")}), Text(u"two at once")), S_OK);
  EXPECT_EQ(repo_->Head(), head + 1);
  EXPECT_EQ(ts::RunSvn(config_, {"ls", repo_->url()}), "branches/\next/\none/\ntrunk/\ntwo/\n");
  // Without its parent a directory is not made: no parents are created.
  EXPECT_EQ(client_->MkDir(MakeVector({repo_->Url("three/four")}), Text(u"")), DISP_E_EXCEPTION);
  TakeError();
  EXPECT_EQ(repo_->Head(), head + 1);
}

// ---- Move ----

TEST_F(Changes, MoveTakesPairsOfEqualVectors) {
  const auto before = Items();
  EXPECT_EQ(client_->Move(MakeVector({wc_->Path("a.txt"), wc_->Path("b.txt")}), MakeVector({wc_->Path("u.txt")}), 0,
                          Text(u"")),
            E_INVALIDARG);
  EXPECT_EQ(TakeError().description, "Various lengths of vectors.");
  EXPECT_EQ(Items(), before);

  ASSERT_EQ(client_->Move(MakeVector({wc_->Path("a.txt"), wc_->Path("b.txt")}),
                          MakeVector({wc_->Path("u.txt"), wc_->Path("dir")}), 0, Text(u"")),
            S_OK);
  const std::vector<ts::StatusEntry> status = wc_->StatusXml();
  const auto items = Items();
  EXPECT_EQ(items.at("a.txt"), "deleted");
  EXPECT_EQ(items.at("b.txt"), "deleted");
  EXPECT_EQ(items.at("u.txt"), "added");
  // An existing directory takes the source as its child.
  EXPECT_EQ(items.at("dir/b.txt"), "added");
  EXPECT_TRUE(ts::SvnWorkingCopy::Find(status, wc_->Path("u.txt")).copied);

  // Two pairs of URLs are two commits.
  const long head = repo_->Head();
  ASSERT_EQ(client_->Move(MakeVector({repo_->Url("trunk/dir/c.txt"), repo_->Url("trunk/dir/sub")}),
                          MakeVector({repo_->Url("trunk/c.txt"), repo_->Url("trunk/sub")}), 0, Text(u"pair")),
            S_OK);
  EXPECT_EQ(repo_->Head(), head + 2);
  EXPECT_EQ(ts::RunSvn(config_, {"ls", repo_->Url("trunk")}), "a.txt\nb.txt\nc.txt\ndir/\nsub/\n");
}

TEST_F(Changes, MoveStopsAtTheFirstFailingPair) {
  ASSERT_EQ(client_->Move(MakeVector({wc_->Path("a.txt"), wc_->Path("nothing.txt"), wc_->Path("b.txt")}),
                          MakeVector({wc_->Path("a2.txt"), wc_->Path("n2.txt"), wc_->Path("b2.txt")}), 0, Text(u"")),
            DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find("nothing.txt"), std::string::npos);
  const auto items = Items();
  EXPECT_EQ(items.at("a2.txt"), "added");
  EXPECT_EQ(items.at("b.txt"), "normal");
  EXPECT_EQ(items.count("b2.txt"), 0u);
}

// The library ignores the force flag of a move; a changed source moves with its changes.
TEST_F(Changes, MoveKeepsLocalChanges) {
  wc_->MakeModified("a.txt");
  const std::string changed = wc_->Read("a.txt");
  ASSERT_EQ(client_->Move(MakeVector({wc_->Path("a.txt")}), MakeVector({wc_->Path("z.txt")}), 1, Text(u"")), S_OK);
  EXPECT_EQ(Items().at("z.txt"), "added");
  EXPECT_EQ(wc_->Read("z.txt"), changed);
}

// ---- Resolved and CleanUp ----

TEST_F(Changes, ResolvedTakesTheWorkingFileAndStopsAtTheFirstFailure) {
  wc_->MakeConflicted("a.txt");
  wc_->MakeConflicted("dir/c.txt");
  const std::string conflicted = wc_->Read("a.txt");
  ASSERT_EQ(Items().at("a.txt"), "conflicted");

  // Depth empty on the root, whatever 1 might suggest.
  ASSERT_EQ(client_->Resolved(MakeVector({wc_->path()}), 1), S_OK);
  EXPECT_EQ(Items().at("a.txt"), "conflicted");

  ts::TempDir plain("plain");
  const std::string notACopy = plain.path();
  EXPECT_EQ(client_->Resolved(MakeVector({wc_->Path("a.txt"), notACopy, wc_->Path("dir/c.txt")}), VARIANT_TRUE),
            DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find(notACopy), std::string::npos);
  const auto items = Items();
  EXPECT_EQ(items.at("a.txt"), "modified");
  EXPECT_EQ(wc_->Read("a.txt"), conflicted);
  EXPECT_EQ(items.at("dir/c.txt"), "conflicted");
  const std::vector<Notification> notified = Notified();
  EXPECT_NE(std::find_if(notified.begin(), notified.end(),
                         [&](const Notification& n) {
                           return n.action == SvnWcNotifyActionResolved && n.path == wc_->Path("a.txt");
                         }),
            notified.end());

  ASSERT_EQ(client_->Resolved(MakeVector({wc_->path()}), VARIANT_TRUE), S_OK);
  EXPECT_EQ(Items().at("dir/c.txt"), "modified");
}

// A directory below the root, after the client worked in it, as the command line cleans it; the
// loop stops at the first path that fails.
TEST_F(Changes, CleanUpAnyDirectoryAndStopAtTheFirstFailure) {
  wc_->MakeModified("dir/sub/d.txt");
  ASSERT_EQ(client_->Revert(MakeVector({wc_->Path("dir/sub/d.txt")}), VARIANT_TRUE), S_OK);
  ASSERT_EQ(client_->CleanUp(MakeVector({wc_->Path("dir/sub"), wc_->Path("dir"), wc_->path()})), S_OK)
      << TakeError().description;
  ts::TempDir plain("plain");
  EXPECT_EQ(client_->CleanUp(MakeVector({wc_->Path("dir"), plain.path(), wc_->path()})), DISP_E_EXCEPTION);
  EXPECT_NE(TakeError().description.find(plain.path()), std::string::npos);
  // The client's own context still serves the working copy.
  wc_->MakeModified("dir/c.txt");
  ASSERT_EQ(client_->Commit(MakeVector({wc_->path()}), Text(u"after cleanup"), VARIANT_TRUE, 0), S_OK);
  for (const auto& [path, item] : Items()) EXPECT_EQ(item, "normal") << path;
}

// ---- Commit ----

TEST_F(Changes, CommitFollowsTheRecursionFlag) {
  wc_->MakeModified("dir/c.txt");
  const long head = repo_->Head();
  ASSERT_EQ(client_->Commit(MakeVector({wc_->Path("dir")}), Text(u"shallow"), 1, 0), S_OK);
  ASSERT_EQ(client_->Commit(MakeVector({wc_->Path("dir")}), Text(u"shallow"), VARIANT_FALSE, 0), S_OK);
  EXPECT_EQ(repo_->Head(), head);
  EXPECT_EQ(Items().at("dir/c.txt"), "modified");
  ASSERT_EQ(client_->Commit(MakeVector({wc_->Path("dir")}), Text(u"deep"), VARIANT_TRUE, 0), S_OK);
  EXPECT_EQ(repo_->Head(), head + 1);
  EXPECT_EQ(Items().at("dir/c.txt"), "normal");
  std::vector<LONG> actions;
  for (const Notification& n : Notified()) actions.push_back(n.action);
  EXPECT_NE(std::find(actions.begin(), actions.end(), SvnWcNotifyActionCommitModified), actions.end());
}

// Added, deleted and changed items of several targets in one commit, as `svn commit` makes it.
TEST_F(Changes, CommitOfSeveralTargetsAgreesWithTheCommandLine) {
  ts::SvnWorkingCopy twin(config_, repo_->Url("trunk"), -1, "twin");
  for (const ts::SvnWorkingCopy* wc : {wc_.get(), &twin}) {
    wc->MakeModified("a.txt");
    wc->MakeAdded("dir/added.txt");
    wc->MakeDeleted("dir/sub/d.txt");
  }
  const long head = repo_->Head();
  ASSERT_EQ(client_->Commit(MakeVector({wc_->Path("a.txt"), wc_->Path("dir")}), Text(u"ours"), VARIANT_TRUE, 0), S_OK);
  EXPECT_EQ(repo_->Head(), head + 1);
  const std::string ours = ts::RunSvn(config_, {"diff", "-c", std::to_string(head + 1), repo_->url()});
  twin.Svn({"update"});
  twin.Svn({"revert", "-R", twin.path()});
  for (const char* rel : {"a.txt", "dir/added.txt"}) EXPECT_EQ(twin.Read(rel), wc_->Read(rel));
  EXPECT_FALSE(fs::exists(twin.Path("dir/sub/d.txt")));
  EXPECT_NE(ours.find("Index: trunk/dir/added.txt"), std::string::npos);
  EXPECT_NE(ours.find("Index: trunk/dir/sub/d.txt"), std::string::npos);
  for (const auto& [path, item] : Items()) EXPECT_EQ(item, "normal") << path;
}

// ---- Locks, against svnserve with two users ----

class Locks : public WorkingCopyTest {
 protected:
  void SetUp() override {
    WorkingCopyTest::SetUp();
    serve_ = std::make_unique<ts::SvnServe>(*repo_, std::vector<ts::SvnUser>{{"alice", "a-pw"}, {"bob", "b-pw"}});
    config_.SetCredentials("alice", "a-pw");
    alice_ = std::make_unique<ts::SvnWorkingCopy>(config_, serve_->Url("trunk"), -1, "alice");
    config_.SetCredentials("bob", "b-pw");
    bob_ = std::make_unique<ts::SvnWorkingCopy>(config_, serve_->Url("trunk"), -1, "bob");
    config_.SetCredentials("", "");
    SetUser(client_, "alice", "a-pw");
    bobClient_ = NewClient();
    ASSERT_EQ(bobClient_->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(config_.path()))), S_OK);
    SetUser(bobClient_, "bob", "b-pw");
  }

  static void SetUser(ISVNClient6* client, const char* user, const char* password) {
    ASSERT_EQ(client->SetOption(SvnClientOptionAuthNonInteractive, CComVariant(true)), S_OK);
    ASSERT_EQ(client->SetOption(SvnClientOptionDefUserName, CComVariant(user)), S_OK);
    ASSERT_EQ(client->SetOption(SvnClientOptionDefPassword, CComVariant(password)), S_OK);
  }

  // The lock owner and comment the repository holds for trunk/rel, from svnlook.
  std::string LockComment(const std::string& rel) const {
    const std::string out = ts::RunChecked({{"svnlook", "lock", repo_->path(), "trunk/" + rel}});
    const size_t comment = out.find("Comment (");
    const size_t at = comment == std::string::npos ? comment : out.find("):\n", comment);
    return at == std::string::npos ? std::string() : out.substr(at + 3);
  }

  std::unique_ptr<ts::SvnServe> serve_;
  std::unique_ptr<ts::SvnWorkingCopy> alice_, bob_;
  CComPtr<ISVNClient6> bobClient_;
};

TEST_F(Locks, LockUnlockAndStealAgreeWithTheCommandLine) {
  ASSERT_EQ(client_->LockFiles(MakeVector({alice_->Path("a.txt"), alice_->Path("b.txt")}),
                               Text(u"mine\r\nfor now"), VARIANT_FALSE),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(repo_->LockOwner("trunk/a.txt"), "alice");
  EXPECT_EQ(repo_->LockOwner("trunk/b.txt"), "alice");
  EXPECT_EQ(LockComment("a.txt"), "mine\nfor now\n");
  const std::vector<ts::StatusEntry> aliceStatus = alice_->StatusXml();
  const ts::StatusEntry& held = ts::SvnWorkingCopy::Find(aliceStatus, alice_->Path("a.txt"));
  EXPECT_EQ(held.lock_owner, "alice");
  EXPECT_EQ(held.lock_comment, "mine\nfor now");

  // Bob cannot take it without stealing; 1 is not VARIANT_TRUE. The library reports a lock it could
  // not take as a notification, not as a failure of the call.
  for (VARIANT_BOOL notSteal : {VARIANT_FALSE, static_cast<VARIANT_BOOL>(1)}) {
    EXPECT_EQ(bobClient_->LockFiles(MakeVector({bob_->Path("a.txt")}), nullptr, notSteal), S_OK);
    EXPECT_EQ(repo_->LockOwner("trunk/a.txt"), "alice");
  }
  ASSERT_EQ(bobClient_->LockFiles(MakeVector({bob_->Path("a.txt")}), nullptr, VARIANT_TRUE), S_OK);
  EXPECT_EQ(repo_->LockOwner("trunk/a.txt"), "bob");
  EXPECT_EQ(LockComment("a.txt"), "\n");

  // Alice's copy now shows her token as stolen, as `svn status -u` says.
  ts::StatusOptions remote;
  remote.show_updates = true;
  config_.SetCredentials("alice", "a-pw");
  const std::vector<ts::StatusEntry> remoteStatus = alice_->StatusXml(remote);
  const ts::StatusEntry& stolen = ts::SvnWorkingCopy::Find(remoteStatus, alice_->Path("a.txt"));
  config_.SetCredentials("", "");
  EXPECT_FALSE(stolen.lock_token.empty());
  EXPECT_NE(stolen.repos_lock_token, stolen.lock_token);
  EXPECT_EQ(stolen.repos_lock_owner, "bob");

  // Her plain unlock leaves Bob's lock; breaking it removes it.
  sink_.Clear();
  EXPECT_EQ(client_->UnLockFiles(MakeVector({alice_->Path("a.txt")}), 1), S_OK);
  EXPECT_EQ(repo_->LockOwner("trunk/a.txt"), "bob");
  ASSERT_FALSE(Notified().empty());
  EXPECT_EQ(Notified().back().action, SvnWcNotifyActionFailedUnlock);
  EXPECT_NE(Notified().back().codeError, 0);
  ASSERT_EQ(client_->UnLockFiles(MakeVector({alice_->Path("a.txt"), alice_->Path("b.txt")}), VARIANT_TRUE), S_OK);
  EXPECT_EQ(repo_->LockOwner("trunk/a.txt"), "");
  EXPECT_EQ(repo_->LockOwner("trunk/b.txt"), "");
}

TEST_F(Locks, ALockOfAnotherUserFailsAsANotification) {
  ASSERT_EQ(client_->LockFiles(MakeVector({alice_->Path("a.txt")}), Text(u""), 0), S_OK);
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(bobClient_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__ISVNClientEvents, &point), S_OK);
  RecordingSink bobSink;
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&bobSink, &cookie), S_OK);
  EXPECT_EQ(bobClient_->LockFiles(MakeVector({bob_->Path("a.txt")}), Text(u""), 0), S_OK);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  const std::vector<Notification> notified = NotifiedRecords(bobSink);
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0].action, SvnWcNotifyActionFailedLock);
  EXPECT_EQ(notified[0].path, bob_->Path("a.txt"));
  EXPECT_EQ(notified[0].codeError, 160035);  // SVN_ERR_FS_PATH_ALREADY_LOCKED
}

// A commit keeps the locks only when asked with VARIANT_TRUE.
TEST_F(Locks, CommitKeepsLocksOnlyWhenAsked) {
  struct Row {
    const char* file;
    VARIANT_BOOL keep;
    const char* owner;
  };
  const Row rows[] = {{"a.txt", VARIANT_TRUE, "alice"}, {"b.txt", 1, ""}, {"dir/c.txt", VARIANT_FALSE, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    ASSERT_EQ(client_->LockFiles(MakeVector({alice_->Path(row.file)}), Text(u""), 0), S_OK);
    alice_->Append(row.file, "changed\n");
    ASSERT_EQ(client_->Commit(MakeVector({alice_->Path(row.file)}), Text(u"with lock"), VARIANT_TRUE, row.keep), S_OK)
        << TakeError().description;
    EXPECT_EQ(repo_->LockOwner(std::string("trunk/") + row.file), row.owner);
  }
}

// ---- Callers on several threads, and sinks that call back ----

// Several clients at once, each on its own thread and working copy, commit to one repository. An
// update first opens the repository in this process, which makes the file-system cache Subversion
// keeps for the process: the thread checker cannot see the library's lock-free hand-over of it,
// which it would take for races between the threads.
TEST_F(Changes, ClientsOnSeveralThreadsAtOnce) {
  ASSERT_EQ(client_->GetFiles(MakeVector({wc_->path()}), Text(u"HEAD"), VARIANT_TRUE, 0, nullptr), S_OK);
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<ts::SvnWorkingCopy>> copies;
  for (int i = 0; i < kThreads; ++i)
    copies.push_back(std::make_unique<ts::SvnWorkingCopy>(config_, repo_->Url("trunk"), -1, "t" + std::to_string(i)));
  std::vector<HRESULT> results(kThreads, E_FAIL);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      CComPtr<ISVNClient6> client = NewClient();
      client->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(config_.path())));
      const std::string file = copies[i]->Path("thread" + std::to_string(i) + ".txt");
      copies[i]->Write("thread" + std::to_string(i) + ".txt", "t\n");
      HRESULT hr = client->AddFiles(MakeVector({file}), VARIANT_TRUE, 0, 0, nullptr);
      if (SUCCEEDED(hr)) hr = client->Commit(MakeVector({file}), Text(u"thread"), VARIANT_TRUE, 0);
      results[i] = hr;
      client.Release();
      CoUninitialize();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(results[i], S_OK) << i;
  EXPECT_EQ(repo_->Head(), 1 + kThreads);
}

// One client shared by several threads: its operations run one at a time, each to its end.
TEST_F(Changes, OneClientSharedByThreads) {
  constexpr int kThreads = 4;
  std::vector<HRESULT> results(kThreads, E_FAIL);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) wc_->Write("dir/shared" + std::to_string(i) + ".txt", "s\n");
  wc_->MakeModified("a.txt");
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      const std::string file = wc_->Path("dir/shared" + std::to_string(i) + ".txt");
      HRESULT hr = client_->AddFiles(MakeVector({file}), VARIANT_TRUE, 0, 0, nullptr);
      if (SUCCEEDED(hr)) hr = client_->Revert(MakeVector({wc_->Path("a.txt")}), VARIANT_TRUE);
      results[i] = hr;
      CoUninitialize();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(results[i], S_OK) << i;
  const auto items = Items();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(items.at("dir/shared" + std::to_string(i) + ".txt"), "added");
  EXPECT_EQ(items.at("a.txt"), "normal");
}

// A sink that runs an AddFiles of its own (in another working copy: the outer call holds this
// one's write lock) from inside the outer one's event: each call's vector holds its own
// notifications only, and the outer call goes on collecting after the inner one ended.
TEST_F(Changes, ANestedCallFromASinkCollectsOnlyItsOwn) {
  ts::SvnWorkingCopy other(config_, repo_->Url("trunk"), -1, "other");
  other.Write("inner.txt", "new\n");
  for (const char* name : {"x.txt", "y.txt"}) wc_->Write(name, "new\n");
  bool nested = false;
  CComPtr<ISVNWcNotifyVector> inner;
  sink_.onInvoke = [&](const SinkCall& call) {
    if (call.dispid != 2 || nested) return;
    nested = true;
    EXPECT_EQ(client_->AddFiles(MakeVector({other.Path("inner.txt")}), VARIANT_TRUE, 0, 0, &inner), S_OK);
  };
  CComPtr<ISVNWcNotifyVector> outer;
  ASSERT_EQ(client_->AddFiles(MakeVector({wc_->Path("x.txt"), wc_->Path("y.txt")}), VARIANT_TRUE, 0, 0, &outer), S_OK);
  sink_.onInvoke = nullptr;
  ASSERT_TRUE(inner);
  EXPECT_EQ(Paths(ReadNotifications(inner)), std::vector<std::string>{other.Path("inner.txt")});
  EXPECT_EQ(Paths(ReadNotifications(outer)), (std::vector<std::string>{wc_->Path("x.txt"), wc_->Path("y.txt")}));
}

// A cancellation asked for from a sink ends the operation at the library's next check, and the
// next operation starts afresh.
TEST_F(Changes, ACancellationFromASinkEndsTheOperation) {
  for (int i = 0; i < 5; ++i) wc_->Write("many/f" + std::to_string(i) + ".txt", "new\n");
  sink_.onInvoke = [&](const SinkCall& call) {
    if (call.dispid == 2) client_->RequestCancelation();
  };
  EXPECT_EQ(client_->AddFiles(MakeVector({wc_->Path("many")}), VARIANT_TRUE, 0, 0, nullptr), DISP_E_EXCEPTION);
  sink_.onInvoke = nullptr;
  EXPECT_NE(TakeError().description.find("Client request cancel"), std::string::npos);
  EXPECT_EQ(Items().at("many"), "added");
  EXPECT_EQ(Items().at("many/f4.txt"), "unversioned");
  ASSERT_EQ(client_->AddFiles(MakeVector({wc_->Path("many")}), VARIANT_TRUE, VARIANT_TRUE, 0, nullptr), S_OK);
  EXPECT_EQ(Items().at("many/f4.txt"), "added");
}

// ---- Names beyond ASCII, in a process that never sets a locale ----

TEST_F(Changes, NonAsciiNamesThroughAddCommitMoveAndRevert) {
  const std::string nfc = "caf\xc3\xa9.txt", cjk = "\xe6\x97\xa5\xe6\x9c\xac \xe8\xaa\x9e.txt";
  wc_->Write(nfc, "nfc\n");
  wc_->Write("\xc3\xa4rger/" + cjk, "cjk\n");
  CComPtr<ISVNWcNotifyVector> added;
  ASSERT_EQ(client_->AddFiles(MakeVector({wc_->Path(nfc), wc_->Path("\xc3\xa4rger")}), VARIANT_TRUE, 0, 0, &added),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(Paths(ReadNotifications(added)),
            (std::vector<std::string>{wc_->Path(nfc), wc_->Path("\xc3\xa4rger"), wc_->Path("\xc3\xa4rger/" + cjk)}));
  ASSERT_EQ(client_->Commit(MakeVector({wc_->path()}), Text(u"\u00e9"), VARIANT_TRUE, 0), S_OK)
      << TakeError().description;
  EXPECT_EQ(ts::RunSvn(config_, {"cat", repo_->Url("trunk/\xc3\xa4rger/" + cjk)}), "cjk\n");
  ASSERT_EQ(client_->Move(MakeVector({wc_->Path(nfc)}), MakeVector({wc_->Path("\xc3\xa4rger/\xc3\xb8.txt")}), 0,
                          Text(u"")),
            S_OK)
      << TakeError().description;
  EXPECT_EQ(Items().at("\xc3\xa4rger/\xc3\xb8.txt"), "added");
  ASSERT_EQ(client_->Revert(MakeVector({wc_->path()}), VARIANT_TRUE), S_OK) << TakeError().description;
  ASSERT_EQ(client_->CleanUp(MakeVector({wc_->Path("\xc3\xa4rger")})), S_OK) << TakeError().description;
  for (const auto& [path, item] : Items())
    EXPECT_TRUE(item == "normal" || item == "unversioned") << path << " " << item;
}

// ---- As a script calls them ----

TEST_F(Changes, ThroughIDispatchWithTheTypeLibraryDefaults) {
  wc_->Write("deep/inner/f.txt", "f\n");
  CComQIPtr<IDispatch> dispatch(client_);
  ASSERT_TRUE(dispatch);
  const auto call = [&](const char16_t* name, CComVariant& arg, CComVariant* result) {
    DISPID dispid = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    return dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
  };
  // AddFiles is recursive by default and returns its vector.
  CComVariant paths(static_cast<IDispatch*>(MakeVector({wc_->Path("deep")}).p));
  CComVariant result;
  ASSERT_EQ(call(u"AddFiles", paths, &result), S_OK);
  ASSERT_EQ(V_VT(&result), VT_DISPATCH);
  CComQIPtr<ISVNWcNotifyVector> added(V_DISPATCH(&result));
  ASSERT_TRUE(added);
  EXPECT_EQ(ReadNotifications(added).size(), 3u);
  // Commit is recursive by default, with the empty message.
  const long head = repo_->Head();
  CComVariant root(static_cast<IDispatch*>(MakeVector({wc_->path()}).p));
  ASSERT_EQ(call(u"Commit", root, nullptr), S_OK);
  EXPECT_EQ(repo_->Head(), head + 1);
  EXPECT_EQ(LogMessage(head + 1), "");
  // GetFiles updates to HEAD, recursively, externals left alone.
  repo_->PropSet("trunk", "svn:externals", repo_->Url("ext") + " external");
  result.Clear();
  ASSERT_EQ(call(u"GetFiles", root, &result), S_OK);
  EXPECT_EQ(wc_->StatusXml().front().revision, head + 2);
  EXPECT_FALSE(fs::exists(wc_->Path("external")));
}

}  // namespace
}  // namespace client_test
