// One hive: a SQLite database of keys and values, reached through a connection per thread.
#include "registry/hive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "registry/names.h"

namespace platform::registry {
namespace {

const char* const kStatements[] = {
    // FindChild
    "SELECT id FROM keys WHERE parent = ?1 AND name_fold = ?2",
    // InsertKey
    "INSERT INTO keys(parent, name, name_fold, last_write) VALUES(?1, ?2, ?3, ?4)",
    // KeyLastWrite
    "SELECT last_write FROM keys WHERE id = ?1",
    // Touch
    "UPDATE keys SET last_write = ?2 WHERE id = ?1",
    // HasChildren
    "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1",
    // ChildAt
    "SELECT name, last_write FROM keys WHERE parent = ?1 ORDER BY name_fold LIMIT 1 OFFSET ?2",
    // Children
    "SELECT name, name_fold, last_write FROM keys WHERE parent = ?1 ORDER BY name_fold",
    // GetValue
    "SELECT name, type, data FROM \"values\" WHERE key = ?1 AND name_fold = ?2",
    // UpsertValue: an existing value keeps its place in the enumeration and its spelling
    "INSERT INTO \"values\"(key, name, name_fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, name_fold) DO UPDATE SET type = excluded.type, data = excluded.data",
    // DeleteValue
    "DELETE FROM \"values\" WHERE key = ?1 AND name_fold = ?2",
    // ValueAt
    "SELECT name, type, data FROM \"values\" WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2",
    // Values
    "SELECT name, name_fold, type, length(data) FROM \"values\" WHERE key = ?1 ORDER BY rowid",
    // DeleteSubtreeValues
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "
    "DELETE FROM \"values\" WHERE key IN sub",
    // DeleteSubtreeKeys
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "
    "DELETE FROM keys WHERE id IN sub",
    // DeleteChildTreesValues
    "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent = ?1 "
    "UNION ALL SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "
    "DELETE FROM \"values\" WHERE key IN sub",
    // DeleteChildTreesKeys
    "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent = ?1 "
    "UNION ALL SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "
    "DELETE FROM keys WHERE id IN sub",
    // DeleteKeyValues
    "DELETE FROM \"values\" WHERE key = ?1",
    // GetCounter
    "SELECT value FROM meta WHERE name = 'changes'",
    // BumpCounter
    "UPDATE meta SET value = value + 1 WHERE name = 'changes'",
    // ParentOf
    "SELECT parent FROM keys WHERE id = ?1",
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT call",
    "RELEASE call",
    "ROLLBACK TO call",
};
static_assert(sizeof(kStatements) / sizeof(kStatements[0]) == size_t(Stmt::Count));

// AUTOINCREMENT keeps the ids of deleted keys from coming back, so an open handle to a deleted key
// can never reach a newer one.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, "
    "name TEXT NOT NULL, name_fold TEXT NOT NULL, last_write INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, name_fold);"
    "CREATE TABLE IF NOT EXISTS \"values\"(key INTEGER NOT NULL, name TEXT NOT NULL, name_fold TEXT NOT NULL, "
    "type INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS values_by_name ON \"values\"(key, name_fold);"
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO meta VALUES('changes', 0);"
    "INSERT OR IGNORE INTO keys(id, parent, name, name_fold) VALUES(1, 0, '', '');";

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 10000;
constexpr int kBusyRetries = 20;
constexpr int kOpenRetries = 500;

const unsigned char kEmptyBlob[1] = {0};

std::string RegistryDirectory() {
  if (const char* dir = getenv("PLATFORM_REGISTRY_DIR"); dir && *dir) return dir;
  std::string base;
  if (const char* xdg = getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.local/share";
  }
  return base + "/tarvik/registry";
}

// mkdir -p, every directory it makes owner-only.
bool MakeDirectories(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

const char* FileName(HiveKind kind) {
  switch (kind) {
    case HiveKind::Machine: return "machine.db";
    case HiveKind::User: return "user.db";
    case HiveKind::Users: return "users.db";
  }
  return "machine.db";
}

// The hives made so far, by file; they are never destroyed, since handles point at them.
struct HiveTable {
  std::mutex mu;
  std::map<std::string, std::unique_ptr<Hive>> hives;  // guarded by mu
};

HiveTable& Hives() {
  static HiveTable table;
  return table;
}

// This thread's connections, by hive. A forked child leaves its parent's connections alone (SQLite
// connections must not cross a fork) and opens its own.
struct ThreadConnections {
  std::unordered_map<const Hive*, std::unique_ptr<Db>> dbs;  // this thread only
  ~ThreadConnections() {
    if (!dbs.empty() && dbs.begin()->second->generation() != ForkGeneration()) {
      for (auto& [hive, db] : dbs) db.release();  // NOLINT: the parent's, not ours to close
    }
  }
};
thread_local ThreadConnections t_connections;

int Step(sqlite3_stmt* s) { return sqlite3_step(s); }

// Settings and schema of a fresh connection; throws DbError.
void SetUpConnection(Db& db, HiveKind kind) {
  sqlite3* raw = db.handle();
  db.Exec("PRAGMA journal_mode=WAL");
  // NORMAL: a commit is in the log once it returns, which the operating system keeps whatever
  // becomes of the process; the disk is synced at checkpoints and when RegFlushKey asks, as Windows
  // writes its hives lazily. FULL would sync the log on every write call.
  db.Exec("PRAGMA synchronous=NORMAL");
  // Pages read through a mapping rather than a read() each.
  db.Exec("PRAGMA mmap_size=268435456");
  int version = 0;
  {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &s, nullptr);
    if (rc != SQLITE_OK) throw DbError{rc};
    rc = Step(s);
    if (rc == SQLITE_ROW) version = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW) throw DbError{rc};
  }
  if (version == kSchemaVersion) return;
  if (version > kSchemaVersion) throw DbError{SQLITE_NOTADB};  // a newer layout than this code knows
  db.Exec("BEGIN IMMEDIATE");
  try {
    // Idempotent: another process may have made the schema since we looked.
    db.Exec(kSchema);
    // Software\Classes always exists on both sides of the classes view.
    if (kind != HiveKind::Users) {
      int64_t sw = db.FindChild(kRootId, FoldName(u"Software"));
      if (!sw) sw = db.CreateChild(kRootId, u"Software", FoldName(u"Software"));
      if (!db.FindChild(sw, FoldName(u"Classes"))) db.CreateChild(sw, u"Classes", FoldName(u"Classes"));
    }
    db.Exec("PRAGMA user_version=1");
    db.Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

LONG OpenConnection(const std::string& path, HiveKind kind, std::unique_ptr<Db>* out) {
  // Create the file owner-only ourselves: SQLite gives its -wal and -shm files the same rights.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_BADDB;
  close(fd);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  auto db = std::make_unique<Db>(raw, ForkGeneration());
  if (rc != SQLITE_OK) return ErrorFromSqlite(rc);
  sqlite3_extended_result_codes(raw, 0);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  // Processes opening a new hive together race for the switch to WAL and for the schema; the
  // losers see SQLITE_BUSY, sometimes without the busy handler being asked, and try again.
  for (int attempt = 0;; ++attempt) {
    try {
      SetUpConnection(*db, kind);
      break;
    } catch (const DbError& e) {
      bool busy = e.rc == SQLITE_BUSY || e.rc == SQLITE_LOCKED;
      if (!busy || attempt >= kOpenRetries) return ErrorFromSqlite(e.rc);
      std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt % 10));
    }
  }
  *out = std::move(db);
  return ERROR_SUCCESS;
}

}  // namespace

static std::atomic<unsigned> g_fork_generation{0};  // raised in each forked child

unsigned ForkGeneration() {
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(nullptr, nullptr, [] { g_fork_generation.fetch_add(1); }); });
  return g_fork_generation.load(std::memory_order_relaxed);
}

// ---- Query ----

Query& Query::Bind(int i, int64_t v) {
  sqlite3_bind_int64(stmt_, i, v);
  return *this;
}

Query& Query::Bind(int i, const std::u16string& s) {
  sqlite3_bind_text16(stmt_, i, s.empty() ? u"" : s.data(), int(s.size() * 2), SQLITE_TRANSIENT);
  return *this;
}

Query& Query::BindBlob(int i, const void* data, size_t size) {
  sqlite3_bind_blob(stmt_, i, size ? data : kEmptyBlob, int(size), SQLITE_TRANSIENT);
  return *this;
}

bool Query::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DbError{rc};
}

std::u16string Query::Text(int col) const {
  auto* p = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, col));
  size_t n = size_t(sqlite3_column_bytes16(stmt_, col)) / 2;
  return p ? std::u16string(p, n) : std::u16string();
}

std::vector<BYTE> Query::Blob(int col) const {
  auto* p = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, col));
  size_t n = size_t(sqlite3_column_bytes(stmt_, col));
  return p ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>();
}

// ---- Db ----

Db::~Db() {
  for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
  sqlite3_close_v2(db_);
}

Query Db::Use(Stmt s) {
  sqlite3_stmt*& stmt = stmts_[size_t(s)];
  if (!stmt) {
    int rc = sqlite3_prepare_v3(db_, kStatements[size_t(s)], -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      stmt = nullptr;
      throw DbError{rc};
    }
  }
  return Query(stmt);
}

int Db::Run(Stmt s) {
  sqlite3_stmt*& stmt = stmts_[size_t(s)];
  if (!stmt) {
    int rc = sqlite3_prepare_v3(db_, kStatements[size_t(s)], -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      stmt = nullptr;
      return rc;
    }
  }
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void Db::Exec(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw DbError{rc};
}

bool Db::KeyExists(int64_t id) { return Use(Stmt::KeyLastWrite).Bind(1, id).Step(); }

int64_t Db::FindChild(int64_t parent, const std::u16string& fold) {
  Query q = Use(Stmt::FindChild);
  q.Bind(1, parent).Bind(2, fold);
  return q.Step() ? q.Int(0) : 0;
}

int64_t Db::CreateChild(int64_t parent, const std::u16string& name, const std::u16string& fold) {
  int64_t now = NowFileTime();
  {
    Query q = Use(Stmt::InsertKey);
    q.Bind(1, parent).Bind(2, name).Bind(3, fold).Bind(4, now);
    q.Step();
  }
  int64_t id = sqlite3_last_insert_rowid(db_);
  Use(Stmt::Touch).Bind(1, parent).Bind(2, now).Step();
  return id;
}

void Db::Touch(int64_t id) { Use(Stmt::Touch).Bind(1, id).Bind(2, NowFileTime()).Step(); }

bool Db::HasChildren(int64_t id) { return Use(Stmt::HasChildren).Bind(1, id).Step(); }

void Db::DeleteSubtree(int64_t id) {
  int64_t parent = 0;
  {
    Query q = Use(Stmt::ParentOf);
    q.Bind(1, id);
    if (q.Step()) parent = q.Int(0);
  }
  Use(Stmt::DeleteSubtreeValues).Bind(1, id).Step();
  Use(Stmt::DeleteSubtreeKeys).Bind(1, id).Step();
  // The parent's last-write time changes with its list of subkeys.
  if (parent) Touch(parent);
}

void Db::DeleteContents(int64_t id) {
  Use(Stmt::DeleteChildTreesValues).Bind(1, id).Step();
  Use(Stmt::DeleteChildTreesKeys).Bind(1, id).Step();
  Use(Stmt::DeleteKeyValues).Bind(1, id).Step();
  Touch(id);
}

void Db::BumpCounter() { Use(Stmt::BumpCounter).Step(); }

int Db::Sync() {
  // Through the connection's own open files: a sync covers the file whoever wrote to it, and a
  // file of ours opened and closed beside SQLite's would drop its locks.
  for (int op : {SQLITE_FCNTL_JOURNAL_POINTER, SQLITE_FCNTL_FILE_POINTER}) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", op, &file) != SQLITE_OK || !file || !file->pMethods) continue;
    if (int rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL); rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int64_t NowFileTime() {
  using namespace std::chrono;
  // 11644473600 seconds lie between 1601-01-01 and 1970-01-01.
  auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return since1970 / 100 + 116444736000000000LL;
}

// ---- Hive ----

Hive* Hive::Current(HiveKind kind) {
  std::string dir = RegistryDirectory();
  // The last directory this thread used, to skip the table's lock on the common path.
  thread_local std::string t_dir;
  thread_local Hive* t_hives[3] = {nullptr, nullptr, nullptr};
  if (dir == t_dir && t_hives[int(kind)]) return t_hives[int(kind)];
  std::string path = dir + "/" + FileName(kind);
  HiveTable& table = Hives();
  Hive* found;
  {
    std::lock_guard<std::mutex> lock(table.mu);
    auto it = table.hives.find(path);
    if (it != table.hives.end()) {
      found = it->second.get();
    } else {
      MakeDirectories(dir);
      auto hive = std::make_unique<Hive>(kind, path, ChangeBoard::Open(dir));
      found = hive.get();
      table.hives.emplace(path, std::move(hive));
    }
  }
  if (dir != t_dir) {
    t_dir = dir;
    for (Hive*& h : t_hives) h = nullptr;
  }
  t_hives[int(kind)] = found;
  return found;
}

LONG Hive::Connection(Db** out) {
  auto& dbs = t_connections.dbs;
  auto it = dbs.find(this);
  if (it != dbs.end()) {
    if (it->second->generation() == ForkGeneration()) {
      *out = it->second.get();
      return ERROR_SUCCESS;
    }
    for (auto& [hive, db] : dbs) db.release();  // NOLINT: the parent process's connections
    dbs.clear();
  }
  std::unique_ptr<Db> db;
  if (LONG err = OpenConnection(path_, kind_, &db); err != ERROR_SUCCESS) return err;
  *out = db.get();
  dbs.emplace(this, std::move(db));
  return ERROR_SUCCESS;
}

LONG Hive::RunBody(bool write, Body& body) {
  if (ThreadTransaction* tx = CurrentTransaction()) {
    // Reads of a hive the batch has not written need not wait for it.
    bool joined = false;
    for (auto& j : tx->joined) joined |= j.hive == this;
    if (joined || write) return RunJoined(*tx, write, body);
  }
  Db* db = nullptr;
  if (LONG err = Connection(&db); err != ERROR_SUCCESS) return err;
  for (int attempt = 0;; ++attempt) {
    int rc = db->Run(write ? Stmt::BeginImmediate : Stmt::Begin);
    if (rc == SQLITE_BUSY && attempt < kBusyRetries) continue;
    if (rc != SQLITE_OK) return ErrorFromSqlite(rc);
    LONG result;
    try {
      result = body(*db);
      if (write && result == ERROR_SUCCESS) {
        // Without the board, other processes' change counters would miss this write.
        if (!board_) throw DbError{SQLITE_IOERR};
        db->BumpCounter();
        int slot = board_->Enter();
        rc = db->Run(Stmt::Commit);
        board_->Leave(slot);
      } else {
        rc = db->Run(write ? Stmt::Rollback : Stmt::Commit);
      }
      if (rc != SQLITE_OK) throw DbError{rc};
      return result;
    } catch (const DbError& e) {
      if (!sqlite3_get_autocommit(db->handle())) db->Run(Stmt::Rollback);
      if (e.rc == SQLITE_BUSY && attempt < kBusyRetries) continue;
      return ErrorFromSqlite(e.rc);
    } catch (...) {
      // Out of memory and the like: never leave the thread's connection inside a transaction.
      if (!sqlite3_get_autocommit(db->handle())) db->Run(Stmt::Rollback);
      throw;
    }
  }
}

LONG Hive::RunJoined(ThreadTransaction& tx, bool write, Body& body) {
  if (tx.failure != ERROR_SUCCESS) return tx.failure;
  ThreadTransaction::Joined* joined = nullptr;
  for (auto& j : tx.joined)
    if (j.hive == this) joined = &j;
  if (!joined) {
    Db* db = nullptr;
    if (LONG err = Connection(&db); err != ERROR_SUCCESS) return err;
    int rc;
    for (int attempt = 0; (rc = db->Run(Stmt::BeginImmediate)) == SQLITE_BUSY && attempt < kBusyRetries; ++attempt) {
    }
    if (rc != SQLITE_OK) return ErrorFromSqlite(rc);
    tx.joined.push_back({this, db, false});
    joined = &tx.joined.back();
  }
  Db& db = *joined->db;
  // A savepoint keeps each call whole: a failed call leaves the batch's earlier calls in place.
  if (int rc = db.Run(Stmt::Savepoint); rc != SQLITE_OK) return ErrorFromSqlite(rc);
  auto undo = [&] {
    if (sqlite3_get_autocommit(db.handle())) {
      // SQLite gave up the whole transaction (a full disk, say): the batch cannot commit.
      tx.failure = ERROR_REGISTRY_IO_FAILED;
      return;
    }
    db.Run(Stmt::RollbackToSavepoint);
    db.Run(Stmt::ReleaseSavepoint);
  };
  try {
    LONG result = body(db);
    if (write && result == ERROR_SUCCESS) {
      if (!board_) throw DbError{SQLITE_IOERR};
      db.BumpCounter();
      joined->wrote = true;
    }
    if (write && result != ERROR_SUCCESS) {
      undo();
    } else if (int rc = db.Run(Stmt::ReleaseSavepoint); rc != SQLITE_OK) {
      throw DbError{rc};
    }
    return result;
  } catch (const DbError& e) {
    undo();
    return ErrorFromSqlite(e.rc);
  } catch (...) {
    undo();
    throw;
  }
}

LONG Hive::Flush() {
  Db* db = nullptr;
  if (LONG err = Connection(&db); err != ERROR_SUCCESS) return err;
  return ErrorFromSqlite(db->Sync());
}

LONG Hive::CommitJoined(Db& db, bool wrote) {
  if (sqlite3_get_autocommit(db.handle())) return ERROR_REGISTRY_IO_FAILED;  // already rolled back
  if (!wrote) return ErrorFromSqlite(db.Run(Stmt::Commit));
  int slot = board_->Enter();
  int rc = db.Run(Stmt::Commit);
  board_->Leave(slot);
  if (rc != SQLITE_OK) {
    RollbackJoined(db);
    return ErrorFromSqlite(rc);
  }
  return ErrorFromSqlite(db.Sync());
}

void Hive::RollbackJoined(Db& db) {
  if (!sqlite3_get_autocommit(db.handle())) db.Run(Stmt::Rollback);
}

LONG ErrorFromSqlite(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK: return ERROR_SUCCESS;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_IOERR:
    case SQLITE_FULL: return ERROR_REGISTRY_IO_FAILED;
    case SQLITE_TOOBIG: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_BADDB;  // corrupt, not a database, cannot open, schema faults
  }
}

}  // namespace platform::registry
