// One hive: a SQLite database of keys and values, reached through a connection per thread.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base.h"
#include "registry/change_board.h"

namespace platform::registry {

enum class HiveKind { Machine, User, Users };

// An SQLite failure inside a transaction; Hive::Run turns it into a Win32 error.
struct DbError {
  int rc;
};

enum class Stmt {
  FindChild,
  InsertKey,
  KeyLastWrite,
  Touch,
  HasChildren,
  ChildAt,
  Children,
  GetValue,
  UpsertValue,
  DeleteValue,
  ValueAt,
  Values,
  DeleteSubtreeValues,
  DeleteSubtreeKeys,
  DeleteChildTreesValues,
  DeleteChildTreesKeys,
  DeleteKeyValues,
  GetCounter,
  BumpCounter,
  ParentOf,
  Begin,
  BeginImmediate,
  Commit,
  Rollback,
  Savepoint,
  ReleaseSavepoint,
  RollbackToSavepoint,
  Count
};

// A cached prepared statement in use; resets it and clears its bindings when it goes.
class Query {
 public:
  explicit Query(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Query() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Bind(int i, int64_t v);
  Query& Bind(int i, const std::u16string& s);
  Query& BindBlob(int i, const void* data, size_t size);
  // Steps once: true for a row, false when done; throws DbError on failure.
  bool Step();
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::u16string Text(int col) const;
  std::vector<BYTE> Blob(int col) const;

 private:
  sqlite3_stmt* stmt_;
};

inline constexpr int64_t kRootId = 1;

// This thread's connection to one hive, with its prepared statements.
class Db {
 public:
  Db(sqlite3* db, unsigned generation) : db_(db), generation_(generation) {}
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Query Use(Stmt s);
  void Exec(const char* sql);
  // Runs a cached statement without rows (BEGIN, COMMIT, ...); returns SQLite's result.
  int Run(Stmt s);
  // The process generation the connection was made in (see ForkGeneration).
  unsigned generation() const { return generation_; }
  sqlite3* handle() const { return db_; }

  // ---- key and value operations inside a transaction ----
  bool KeyExists(int64_t id);
  int64_t FindChild(int64_t parent, const std::u16string& fold);
  int64_t CreateChild(int64_t parent, const std::u16string& name, const std::u16string& fold);
  void Touch(int64_t id);
  bool HasChildren(int64_t id);
  // Deletes the key, its values and everything below it.
  void DeleteSubtree(int64_t id);
  // Deletes everything below the key and its values, keeping the key.
  void DeleteContents(int64_t id);
  void BumpCounter();
  // Syncs the hive's log and database file to disk; returns SQLite's result.
  int Sync();

 private:
  sqlite3* db_;  // owned; used only by the thread that made it
  unsigned generation_;
  sqlite3_stmt* stmts_[size_t(Stmt::Count)] = {};
};

// A number that changes in the child of every fork: connections of another generation are the
// parent's. Cheaper than getpid, which is a system call.
unsigned ForkGeneration();

// Current time as a FILETIME count (100 ns since 1601).
int64_t NowFileTime();

class Hive {
 public:
  Hive(HiveKind kind, std::string path, ChangeBoard* board) : kind_(kind), path_(std::move(path)), board_(board) {}
  HiveKind kind() const { return kind_; }
  const std::string& path() const { return path_; }
  // The board of the hive's directory; null when it could not be mapped (writes then fail).
  ChangeBoard* board() const { return board_; }

  // The hive of that kind in the current registry directory (PLATFORM_REGISTRY_DIR or the user's
  // data directory). Hive objects live as long as the process.
  static Hive* Current(HiveKind kind);

  // Runs fn(Db&) as one transaction on this thread's connection: a deferred one for reads, an
  // immediate one (which also counts a change) for writes. fn returns a Win32 error; SQLite failures
  // become ERROR_BADDB and the like, and a busy database is retried.
  template <class F>
  LONG Read(F&& fn) {
    return Run(false, [&](Db& db) { return LONG(fn(db)); });
  }
  template <class F>
  LONG Write(F&& fn) {
    return Run(true, [&](Db& db) { return LONG(fn(db)); });
  }

 private:
  struct Body {
    virtual LONG operator()(Db& db) = 0;
  };
  template <class F>
  struct BodyOf : Body {
    F& f;
    explicit BodyOf(F& fn) : f(fn) {}
    LONG operator()(Db& db) override { return f(db); }
  };
  template <class F>
  LONG Run(bool write, F&& fn) {
    BodyOf<F> body(fn);
    return RunBody(write, body);
  }
  LONG RunBody(bool write, Body& body);
  LONG RunJoined(struct ThreadTransaction& tx, bool write, Body& body);
  LONG Connection(Db** out);

 public:
  // Makes what has been committed to this hive (by any connection or process) durable on disk.
  // Commits themselves only reach the operating system, which keeps them when the process dies.
  LONG Flush();

  // A RegistryTransaction's end on this hive, on the connection that joined it; a batch that wrote
  // is flushed.
  LONG CommitJoined(Db& db, bool wrote);
  static void RollbackJoined(Db& db);

 private:

  const HiveKind kind_;      // read-only after construction
  const std::string path_;   // read-only after construction
  ChangeBoard* const board_;  // read-only after construction
};

// The calling thread's open RegistryTransaction scopes: the hives they have written, each with its
// connection inside one transaction. Used by this thread only.
struct ThreadTransaction {
  struct Joined {
    Hive* hive;
    Db* db;
    bool wrote;  // a write call succeeded in it
  };
  int depth = 0;                // open scopes
  LONG failure = ERROR_SUCCESS;  // set once the batch can no longer commit
  std::vector<Joined> joined;
};
// This thread's transaction while a scope is open, else null.
ThreadTransaction* CurrentTransaction();

// Maps an SQLite result code to the Win32 error a registry function returns.
LONG ErrorFromSqlite(int rc);

}  // namespace platform::registry
