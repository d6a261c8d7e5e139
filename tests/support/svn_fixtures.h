// Real Subversion repositories, working copies and servers for tests, made with the command-line
// tools. Every failure throws std::runtime_error carrying the failing command and its output;
// everything a fixture starts or creates is gone when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace testing_support {

// ---- Running programs (never through a shell) ----

struct Command {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH unless it holds a '/'
  std::string cwd;                // empty: the test's current directory
  std::vector<std::pair<std::string, std::string>> env;  // added to (or replacing in) the environment
  std::string stdin_text;         // fed to the program; without it stdin is /dev/null
  std::chrono::milliseconds timeout{60000};
};

struct CommandResult {
  int exit_code = -1;  // the exit status, or 128 + signal when the program was killed
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs the program and waits for it; on timeout its whole process group is killed. Throws only when
// the program cannot be started.
CommandResult RunCommand(const Command& command);
// As RunCommand, but throws unless the program exits with 0; returns its stdout.
std::string RunChecked(const Command& command);
// "prog arg 'arg with blank'", for messages.
std::string DescribeCommand(const std::vector<std::string>& argv);

// A program left running in its own process group, with stdout and stderr going to a log file.
// Stop() (and the destructor) sends SIGTERM to the group, then SIGKILL after the grace time. The
// program also gets SIGTERM when the thread that started it ends, so a crashed test leaves nothing.
class BackgroundProcess {
 public:
  BackgroundProcess(const Command& command, const std::string& log_path);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  // False once the program has ended (its exit status is then kept in exit_code()).
  bool Running();
  int exit_code() const { return exit_code_; }
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));
  std::string Log() const;  // what the program wrote so far

 private:
  pid_t pid_ = -1;       // owned by the constructing thread; -1 once reaped
  int exit_code_ = -1;
  std::string log_path_;
  std::string description_;
};

// Percent-encodes a UTF-8 path for a URL the way Subversion writes it canonically ('/' stays).
std::string UriEncodePath(const std::string& path);

// A free loopback TCP port at the time of the call.
int PickLoopbackPort();
// Polls until 127.0.0.1:port accepts a connection or the time runs out.
bool WaitForPort(int port, std::chrono::milliseconds timeout);

// ---- Configuration ----

// A throw-away Subversion configuration directory, so that no command reads or writes the user's
// ~/.subversion. Password stores are off by default (no keyring is ever asked).
class SvnConfigDir {
 public:
  SvnConfigDir();
  SvnConfigDir(const SvnConfigDir&) = delete;
  SvnConfigDir& operator=(const SvnConfigDir&) = delete;

  const std::string& path() const { return dir_.path(); }
  // Sets option in [section] of "config" or "servers" and rewrites that file.
  void SetConfig(const std::string& section, const std::string& option, const std::string& value);
  void SetServers(const std::string& section, const std::string& option, const std::string& value);
  // Every later command authenticates as this user (--username/--password, --no-auth-cache); on
  // file:// it is also the author and lock owner. An empty name goes back to no credentials.
  void SetCredentials(const std::string& user, const std::string& password);
  // "--config-dir", path, "--non-interactive" and the credentials: append to every svn command.
  std::vector<std::string> Args() const;
  // The environment every svn command gets (a UTF-8 locale, English messages).
  static std::vector<std::pair<std::string, std::string>> Env();

 private:
  void Write(const std::string& file);

  TempDir dir_;
  // file -> section -> option -> value; these and the credentials: the test's thread only.
  std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> files_;
  std::string user_, password_;
};

// Runs `svn args... --config-dir ... --non-interactive` in cwd; throws on failure, returns stdout.
std::string RunSvn(const SvnConfigDir& config, const std::vector<std::string>& args,
                   const std::string& cwd = "");

// ---- Repository ----

// Files to create, by relative path; a path ending in '/' is a directory (parents are made as
// needed). Contents are written byte for byte.
using FileTree = std::map<std::string, std::string>;

// A fresh FSFS repository at <temp dir>/<name>. Its svn commands use config, which must outlive it.
class SvnRepository {
 public:
  explicit SvnRepository(const SvnConfigDir& config, const std::string& name = "repo");
  SvnRepository(const SvnRepository&) = delete;
  SvnRepository& operator=(const SvnRepository&) = delete;

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }   // the repository's directory
  const std::string& parent() const { return dir_.path(); }  // the directory holding it
  std::string url() const;                             // file:///... of the root
  std::string Url(const std::string& rel) const;       // url() + "/" + encoded rel
  const SvnConfigDir& config() const { return config_; }

  // Each returns the revision it committed.
  long Import(const FileTree& files, const std::string& message = "import",
              const std::string& into = "");
  long Mkdir(const std::vector<std::string>& rels, const std::string& message = "mkdir");
  long Copy(const std::string& from_rel, const std::string& to_rel,
            const std::string& message = "copy", long revision = -1);
  // Writes a file's content straight into the repository (adding it if new).
  long Put(const std::string& rel, const std::string& content, const std::string& message = "put");
  long PropSet(const std::string& rel, const std::string& name, const std::string& value,
               const std::string& message = "propset");
  void RevPropSet(long revision, const std::string& name, const std::string& value);
  // Installs (or removes) a pre-revprop-change hook that allows every revision property change.
  void AllowRevPropChanges(bool allow = true);
  long Head() const;
  // Who holds the repository lock on rel ("" when none), from svnlook.
  std::string LockOwner(const std::string& rel) const;

 private:
  const SvnConfigDir& config_;
  TempDir dir_;
  std::string name_;
  std::string path_;
};

// ---- Working copy ----

// One entry of `svn status --xml`.
struct StatusEntry {
  std::string path;                  // as svn printed it (absolute: the target is absolute)
  std::string item;                  // wc-status item: normal, modified, added, deleted, replaced,
                                     // missing, unversioned, ignored, conflicted, obstructed,
                                     // external, incomplete, none
  std::string props;                 // none, normal, modified, conflicted
  long revision = -1;                // wc-status revision
  long committed_revision = -1;      // commit revision
  std::string author;                // commit author
  std::string date;                  // commit date, raw text
  bool wc_locked = false;
  bool copied = false;
  bool switched = false;
  bool tree_conflicted = false;
  bool file_external = false;
  std::string lock_token, lock_owner, lock_comment;  // the lock held in this working copy
  std::string changelist;
  // With show_updates: repos-status item/props and the repository lock. svn prints no repository
  // side for an item that is neither out of date nor locked there: all four stay empty then.
  std::string repos_item, repos_props;
  std::string repos_lock_token, repos_lock_owner;
};

struct StatusOptions {
  bool show_updates = false;  // -u
  bool no_ignore = true;      // --no-ignore, so ignored items are listed
  bool verbose = true;        // -v
  std::string target_rel;     // below the working copy's root; empty: the root
};

// Parses the XML that `svn status --xml` prints (every <target>, in order).
std::vector<StatusEntry> ParseStatusXml(const std::string& xml);

// An element of the XML that the command line prints with --xml.
struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // the character data directly inside it
  std::vector<XmlElement> children;

  const XmlElement* Child(const std::string& child) const;  // the first so named, or nullptr
  std::vector<const XmlElement*> Children(const std::string& child) const;
  std::vector<const XmlElement*> All(const std::string& descendant) const;  // at any depth, in document order
  std::string Attr(const std::string& attribute) const;  // "" when absent
  std::string ChildText(const std::string& child) const;  // "" when absent
};

// The document element of xml; throws on XML that does not parse.
XmlElement ParseXml(const std::string& xml);

// A working copy checked out into <temp dir>/<dir_name>; config must outlive it.
class SvnWorkingCopy {
 public:
  SvnWorkingCopy(const SvnConfigDir& config, const std::string& url, long revision = -1,
                 const std::string& dir_name = "wc");
  SvnWorkingCopy(const SvnWorkingCopy&) = delete;
  SvnWorkingCopy& operator=(const SvnWorkingCopy&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& rel) const;  // path() + "/" + rel (rel empty: path())
  const std::string& url() const { return url_; }
  // Runs svn in the working copy's root with the fixture's configuration; returns stdout.
  std::string Svn(const std::vector<std::string>& args) const;

  // File system, not Subversion.
  void Write(const std::string& rel, const std::string& content) const;
  void Append(const std::string& rel, const std::string& content) const;
  std::string Read(const std::string& rel) const;
  void Remove(const std::string& rel) const;  // a file or a whole tree
  void MakeDir(const std::string& rel) const;

  // Subversion commands on working-copy paths (relative to the root).
  void Add(const std::string& rel) const;
  void Delete(const std::string& rel) const;
  void Copy(const std::string& from, const std::string& to) const;
  void Move(const std::string& from, const std::string& to) const;
  void PropSet(const std::string& rel, const std::string& name, const std::string& value) const;
  void PropDel(const std::string& rel, const std::string& name) const;
  void Lock(const std::string& rel, const std::string& comment = "") const;
  void Unlock(const std::string& rel) const;
  void Update(long revision = -1, const std::string& rel = "") const;
  void Switch(const std::string& rel, const std::string& url) const;  // --ignore-ancestry
  long Commit(const std::string& message = "commit", const std::string& rel = "") const;
  void Resolve(const std::string& rel, const std::string& accept = "working") const;
  void Revert(const std::string& rel) const;

  // Each status kind on demand; rel names the item that then shows that kind.
  void MakeModified(const std::string& rel) const;    // rel: a versioned file
  void MakeAdded(const std::string& rel) const;       // rel: a new file
  void MakeDeleted(const std::string& rel) const;     // rel: a versioned item
  void MakeReplaced(const std::string& rel) const;    // rel: a versioned file
  void MakeMissing(const std::string& rel) const;     // rel: a versioned item
  void MakeUnversioned(const std::string& rel) const; // rel: a new file
  // Adds rel's name to its parent's svn:ignore (uncommitted) and creates the file.
  void MakeIgnored(const std::string& rel) const;
  // A real text conflict: a second working copy commits a change to the file's first line, then
  // this one changes that line differently and updates. rel: a versioned, unmodified file.
  void MakeConflicted(const std::string& rel) const;
  // rel: a versioned directory, replaced on disk by a file of the same name.
  void MakeObstructed(const std::string& rel) const;
  // Sets svn:externals on dir_rel to "url name" and updates dir_rel, which fetches it; the external
  // then shows at dir_rel/name.
  void MakeExternal(const std::string& dir_rel, const std::string& name,
                    const std::string& url) const;
  void MakeLocked(const std::string& rel) const;                             // svn lock
  void MakeSwitched(const std::string& rel, const std::string& url) const;   // svn switch
  // svn cp in the wc; with a revision, the source as it was in that revision of the repository.
  void MakeCopied(const std::string& from, const std::string& to, long revision = -1) const;
  // svn rm --keep-local: scheduled for deletion, still on disk.
  void MakeDeletedKeepingLocal(const std::string& rel) const;
  // As MakeConflicted, on the property name of rel (a versioned item without local changes).
  void MakePropConflicted(const std::string& rel, const std::string& name) const;
  // A tree conflict: a second working copy deletes rel (a versioned file) and commits, then this
  // one changes the file and updates.
  void MakeTreeConflicted(const std::string& rel) const;
  // A text conflict whose marker files (rel.mine, rel.rN) were deleted afterwards.
  void MakeConflictWithoutMarkers(const std::string& rel) const;
  // svn lock --force and svn unlock --force: taking over, or breaking, another user's lock.
  void StealLock(const std::string& rel) const;
  void BreakLock(const std::string& rel) const;
  void SetDepth(const std::string& rel, const std::string& depth) const;  // update --set-depth
  void MakeChangelist(const std::string& rel, const std::string& changelist) const;
  void MakeSymlink(const std::string& rel, const std::string& target) const;  // file system only
  // What an interrupted update leaves, written into the working copy's database: rel (a
  // versioned directory) incomplete, or rel (a directory, "" the root) write-locked.
  void MakeIncomplete(const std::string& rel) const;
  void MakeWcLocked(const std::string& rel) const;

  std::vector<StatusEntry> StatusXml(const StatusOptions& options = StatusOptions()) const;
  // The entry whose path is Path(rel); throws when there is none.
  static const StatusEntry& Find(const std::vector<StatusEntry>& entries, const std::string& path);

 private:
  const SvnConfigDir& config_;
  TempDir dir_;
  std::string url_;
  std::string path_;
};

// ---- Servers (loopback only) ----

struct SvnUser {
  std::string name;
  std::string password;
};

// svnserve -d --foreground on 127.0.0.1 and a port of its own, root = the repository's parent,
// with a throw-away svnserve.conf (anon-access as given, auth-access write) and password file.
class SvnServe {
 public:
  // authz, when given, is the text of an authz-db file of path rules ("[/trunk/secret]\nalice =\n").
  SvnServe(const SvnRepository& repository, const std::vector<SvnUser>& users,
           const std::string& anon_access = "none", const std::string& realm = "fixture-realm",
           const std::string& authz = "");
  ~SvnServe();
  SvnServe(const SvnServe&) = delete;
  SvnServe& operator=(const SvnServe&) = delete;

  int port() const { return port_; }
  const std::string& realm() const { return realm_; }
  std::string url() const;                        // svn://127.0.0.1:port/<repository name>
  std::string Url(const std::string& rel) const;  // url() + "/" + encoded rel

 private:
  TempDir dir_;
  std::string repository_name_;
  std::string realm_;
  int port_ = 0;
  std::unique_ptr<BackgroundProcess> process_;
};

// Apache httpd (its own ServerRoot and configuration, not the system service) with mod_dav_svn over
// https on 127.0.0.1 and a port of its own, a self-signed certificate for 127.0.0.1 and Basic
// authentication from an htpasswd file. Anonymous access is refused. With a client certificate
// passphrase, every connection must also present a client certificate: one issued by an authority
// of the fixture's own is handed out as a PKCS#12 file protected by that passphrase.
class HttpdDav {
 public:
  HttpdDav(const SvnRepository& repository, const std::vector<SvnUser>& users,
           const std::string& realm = "fixture-realm", const std::string& client_cert_passphrase = "");
  ~HttpdDav();
  HttpdDav(const HttpdDav&) = delete;
  HttpdDav& operator=(const HttpdDav&) = delete;

  int port() const { return port_; }
  const std::string& realm() const { return realm_; }
  const std::string& certificate_path() const { return cert_path_; }  // PEM
  // The client certificate's PKCS#12 file; empty when none is required.
  const std::string& client_certificate_path() const { return client_cert_path_; }
  std::string url() const;                        // https://127.0.0.1:port/svn/<repository name>
  std::string Url(const std::string& rel) const;  // url() + "/" + encoded rel

 private:
  TempDir dir_;
  std::string repository_name_;
  std::string realm_;
  std::string cert_path_;
  std::string client_ca_path_;    // the authority that issued the client certificate
  std::string client_cert_path_;
  int port_ = 0;
  std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace testing_support
