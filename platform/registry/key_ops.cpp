// The registry's operations on open keys, shared by the wide and the ANSI functions.
#include "registry/key_ops.h"

#include <unicode/ustring.h>

#include <algorithm>

#include "registry/names.h"

namespace platform::registry {
namespace {

// Opens, creates, reads, lists and deletes keys and values for an OpenKey with one side or two.
// ReadOrder reduces a key to its sides with a nonzero id, user before machine, and the loops over
// it run one Hive transaction per side, in which the stored id is checked against the live rows. A
// side whose key has gone is skipped, and the operation reports the key as gone only when no side
// is left. Two sides are never read in one call to Hive::Read, so a merged result can combine two
// moments.
struct SideList {
  Side sides[2];
  int count = 0;
  void Add(const Side& s) {
    if (s) sides[count++] = s;
  }
  const Side* begin() const { return sides; }
  const Side* end() const { return sides + count; }
};

// The sides of a key in the order reads look at them.
SideList ReadOrder(const OpenKey& k) {
  SideList list;
  if (!k.merged) {
    list.Add(k.plain);
  } else {
    list.Add(k.user);
    list.Add(k.machine);
  }
  return list;
}

// Runs fn(db, id) on each live side in read order until one gives something other than
// ERROR_FILE_NOT_FOUND. No live side: ERROR_KEY_DELETED.
template <class F>
LONG FirstSide(const OpenKey& key, F fn) {
  // Separates a live key that lacks the item from a key that is gone on both sides.
  bool live = false;
  for (const Side& side : ReadOrder(key)) {
    LONG r = side.hive->Read([&](Db& db) -> LONG {
      int64_t id = ResolveSide(db, side.id);
      return id ? fn(db, id) : ERROR_KEY_DELETED;
    });
    if (r == ERROR_KEY_DELETED) continue;
    live = true;
    // Any other result ends the search, including success, ERROR_NO_MORE_ITEMS and database
    // errors.
    if (r != ERROR_FILE_NOT_FOUND) return r;
  }
  return live ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

// Folds compare in code point order, as SQLite orders the folded names.
bool FoldLess(const std::u16string& a, const std::u16string& b) {
  // The last argument asks for code point order. It matters beyond the BMP: U+1F600 starts with
  // the unit 0xD83D and would sort before U+FF5E by code units, but sorts after it here.
  return u_strCompare(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), true) < 0;
}

struct NamedEntry {
  std::u16string name;
  std::u16string fold;
  int64_t last_write = 0;  // subkeys
  DWORD type = 0;          // values
  DWORD size = 0;          // values
};

// Walks parts down from id; returns how many were found and leaves id at the deepest one.
size_t Walk(Db& db, int64_t* id, const std::vector<std::u16string>& parts) {
  // For parts A, B, C with only A present, this returns 1 and leaves id at A, so the caller can go
  // on creating from index 1.
  size_t i = 0;
  for (; i < parts.size(); ++i) {
    int64_t child = db.FindChild(*id, FoldName(parts[i]));
    if (!child) break;
    *id = child;
  }
  return i;
}

// Walks again inside the write transaction, because another thread or process may have made some
// of the parts since the caller's read. Only the parts still missing are created, and all of them
// in this one transaction.
LONG CreatePath(const Side& side, const std::vector<std::u16string>& parts, int64_t* out) {
  return side.hive->Write([&](Db& db) -> LONG {
    int64_t id = ResolveSide(db, side.id);
    if (!id) return ERROR_KEY_DELETED;
    for (size_t i = Walk(db, &id, parts); i < parts.size(); ++i) id = db.CreateChild(id, parts[i], FoldName(parts[i]));
    *out = id;
    return ERROR_SUCCESS;
  });
}

LONG OpenPlain(const OpenKey& parent, const std::vector<std::u16string>& parts, bool create, OpenKey* out,
               DWORD* disposition) {
  int64_t id = 0;
  LONG err = parent.plain.hive->Read([&](Db& db) -> LONG {
    // A child found proves its parent is there; only a miss at the top needs the parent looked at.
    id = parent.plain.id;
    size_t found = Walk(db, &id, parts);
    // With no parts, found is also 0, so this is the check that the parent itself still exists.
    if (found == 0 && !db.KeyExists(id)) return ERROR_KEY_DELETED;
    return found == parts.size() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (err == ERROR_FILE_NOT_FOUND && create) {
    // The right is needed only when something is missing; opening an existing key with create set
    // does not ask for it.
    if (!(parent.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    err = CreatePath(parent.plain, parts, &id);
    if (err == ERROR_SUCCESS) *disposition = REG_CREATED_NEW_KEY;
  }
  if (err != ERROR_SUCCESS) return err;
  out->plain = {parent.plain.hive, parts.empty() ? parent.plain.id : id};
  return ERROR_SUCCESS;
}

// A key below a merged one exists where either side has it. A new key goes to the machine side when
// its deepest existing parent is there, else to the user's side.
LONG OpenMerged(const OpenKey& parent, const std::vector<std::u16string>& parts, bool create, OpenKey* out,
                DWORD* disposition) {
  const Side sides[2] = {parent.user, parent.machine};
  bool live[2] = {false, false};
  size_t depth[2] = {0, 0};
  int64_t ids[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    if (!sides[s]) continue;
    LONG err = sides[s].hive->Read([&](Db& db) -> LONG {
      int64_t id = ResolveSide(db, sides[s].id);
      // A side that is gone is no error here: live stays false and the other side decides.
      if (!id) return ERROR_SUCCESS;
      live[s] = true;
      depth[s] = Walk(db, &id, parts);
      ids[s] = id;
      return ERROR_SUCCESS;
    });
    if (err != ERROR_SUCCESS) return err;
  }
  if (!live[0] && !live[1]) return ERROR_KEY_DELETED;
  // The live test matters when parts is empty, since a dead side's depth of 0 would then count as
  // a full match.
  bool full[2] = {live[0] && depth[0] == parts.size(), live[1] && depth[1] == parts.size()};
  out->merged = true;
  // A side without the whole path gets id 0, so ReadOrder leaves it out for the life of the new
  // key, even if the path is created there later.
  if (full[0] || full[1]) {
    // No parts: keep the parent's sides, so the classes root stays the classes root.
    out->user = {sides[0].hive, full[0] ? (parts.empty() ? sides[0].id : ids[0]) : 0};
    out->machine = {sides[1].hive, full[1] ? (parts.empty() ? sides[1].id : ids[1]) : 0};
    return ERROR_SUCCESS;
  }
  if (!create) return ERROR_FILE_NOT_FOUND;
  if (!(parent.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  size_t deepest = std::max(live[0] ? depth[0] : 0, live[1] ? depth[1] : 0);
  // A tie goes to the machine side. For parts A, B, C with A on the user's side and A\B on the
  // machine's, deepest is 2 and C is created in the machine hive; with A alone on both sides, B
  // and C go there too.
  int target = live[1] && depth[1] == deepest ? 1 : 0;
  int64_t id = 0;
  if (LONG err = CreatePath(sides[target], parts, &id); err != ERROR_SUCCESS) return err;
  out->user = {sides[0].hive, target == 0 ? id : 0};
  out->machine = {sides[1].hive, target == 1 ? id : 0};
  *disposition = REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

// Produces one list sorted by fold, without duplicates between the sides. ERROR_KEY_DELETED comes
// back only when no side is live.
LONG GatherChildren(const OpenKey& key, std::vector<NamedEntry>* out) {
  bool live = false;
  std::vector<NamedEntry> lists[2];
  int n = 0;
  for (const Side& side : ReadOrder(key)) {
    // Lists fill in read order: when the user side has id 0, the machine's children are in
    // lists[0] and lists[1] stays empty.
    std::vector<NamedEntry>& list = lists[n++];
    LONG err = side.hive->Read([&](Db& db) -> LONG {
      int64_t id = ResolveSide(db, side.id);
      if (!id) return ERROR_KEY_DELETED;
      Query q = db.Use(Stmt::Children);
      q.Bind(1, id);
      while (q.Step()) list.push_back({q.Text(0), q.Text(1), q.Int(2), 0, 0});
      return ERROR_SUCCESS;
    });
    if (err == ERROR_KEY_DELETED) continue;
    if (err != ERROR_SUCCESS) return err;
    live = true;
  }
  if (!live) return ERROR_KEY_DELETED;
  // Both lists are sorted by fold: merge them, the user's spelling winning.
  out->clear();
  size_t i = 0, j = 0;
  while (i < lists[0].size() || j < lists[1].size()) {
    // The merge relies on FoldLess agreeing with the order of the rows; otherwise equal folds
    // would not meet and a name would appear twice. User a, c and machine b, c give a, b, c.
    if (j == lists[1].size() || (i < lists[0].size() && FoldLess(lists[0][i].fold, lists[1][j].fold))) {
      out->push_back(std::move(lists[0][i++]));
    } else if (i == lists[0].size() || FoldLess(lists[1][j].fold, lists[0][i].fold)) {
      out->push_back(std::move(lists[1][j++]));
    } else {
      // Equal folds: the first list's entry stays, with its own last write time, and the other is
      // stepped over.
      out->push_back(std::move(lists[0][i++]));
      ++j;
    }
  }
  return ERROR_SUCCESS;
}

// The values of all live sides: the user's in their order, then the machine's that the user's hide not.
LONG GatherValues(const OpenKey& key, std::vector<NamedEntry>* out, int64_t* last_write) {
  bool live = false;
  out->clear();
  *last_write = 0;
  for (const Side& side : ReadOrder(key)) {
    LONG err = side.hive->Read([&](Db& db) -> LONG {
      int64_t id = ResolveSide(db, side.id);
      if (!id) return ERROR_KEY_DELETED;
      {
        Query lw = db.Use(Stmt::KeyLastWrite);
        lw.Bind(1, id);
        // The merged key's time is the later of its live sides' times.
        if (lw.Step()) *last_write = std::max(*last_write, lw.Int(0));
      }
      // Entries before this index came from the earlier side. Only those can hide a value, so rows
      // of the same side are not compared with each other.
      size_t seen = out->size();
      Query q = db.Use(Stmt::Values);
      q.Bind(1, id);
      while (q.Step()) {
        NamedEntry e{q.Text(0), q.Text(1), 0, DWORD(q.Int(2)), DWORD(q.Int(3))};
        bool hidden = std::any_of(out->begin(), out->begin() + seen, [&](const NamedEntry& o) { return o.fold == e.fold; });
        if (!hidden) out->push_back(std::move(e));
      }
      return ERROR_SUCCESS;
    });
    if (err == ERROR_KEY_DELETED) continue;
    if (err != ERROR_SUCCESS) return err;
    live = true;
  }
  return live ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Expects name, type and data in columns 0 to 2, so the statements behind QueryValue and EnumValue
// must both select them in that order. The name returned is the stored spelling, not the caller's.
LONG ReadValueRow(Query& q, ValueData* out) {
  out->name = q.Text(0);
  out->type = DWORD(q.Int(1));
  out->data = q.Blob(2);
  return ERROR_SUCCESS;
}

}  // namespace

// Resets *out before the parent is read, so out must not point at parent. The access is stored as
// given and not compared with the parent's. The disposition changes from "opened" only when the
// create path succeeds, and may be null.
LONG OpenSubKey(const OpenKey& parent, const std::vector<std::u16string>& parts, bool create, REGSAM access,
                OpenKey* out, DWORD* disposition) {
  DWORD ignored;
  if (!disposition) disposition = &ignored;
  *disposition = REG_OPENED_EXISTING_KEY;
  *out = OpenKey();
  out->access = access;
  return parent.merged ? OpenMerged(parent, parts, create, out, disposition)
                       : OpenPlain(parent, parts, create, out, disposition);
}

// The first side holding the name wins, so a user value hides a machine value with the same fold.
// A live user side without the value lets the search go on to the machine's.
LONG QueryValue(const OpenKey& key, const std::u16string& name, ValueData* out) {
  std::u16string fold = FoldName(name);
  bool live = false;
  for (const Side& side : ReadOrder(key)) {
    LONG r = side.hive->Read([&](Db& db) -> LONG {
      // A value found proves its key is there; only a miss needs the key looked at.
      int64_t id = side.id == kClassesRootId ? ResolveSide(db, side.id) : side.id;
      if (!id) return ERROR_KEY_DELETED;
      Query q = db.Use(Stmt::GetValue);
      q.Bind(1, id).Bind(2, fold);
      if (q.Step()) return ReadValueRow(q, out);
      return db.KeyExists(id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    });
    if (r == ERROR_KEY_DELETED) continue;
    live = true;
    if (r != ERROR_FILE_NOT_FOUND) return r;
  }
  return live ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

// Writes to one side only. The machine side is tried just when the user side is absent or its key
// has been deleted.
LONG SetValue(const OpenKey& key, const std::u16string& name, DWORD type, const BYTE* data, size_t size) {
  std::u16string fold = FoldName(name);
  // A merged key takes the value where reads find it first: the user's side when that exists.
  for (const Side& side : ReadOrder(key)) {
    LONG err = side.hive->Write([&](Db& db) -> LONG {
      int64_t id = ResolveSide(db, side.id);
      if (!id) return ERROR_KEY_DELETED;
      // The temporary Query lasts until the end of this statement, so it is reset before Touch
      // runs.
      db.Use(Stmt::UpsertValue).Bind(1, id).Bind(2, name).Bind(3, fold).Bind(4, type).BindBlob(5, data, size).Step();
      db.Touch(id);
      return ERROR_SUCCESS;
    });
    // Success and real failures both stop here; only a deleted key moves on to the next side.
    if (err != ERROR_KEY_DELETED) return err;
  }
  return ERROR_KEY_DELETED;
}

LONG DeleteValue(const OpenKey& key, const std::u16string& name) {
  std::u16string fold = FoldName(name);
  bool live = false, deleted = false;
  // Through a merged key the value goes from both sides, so that no copy shows through afterwards.
  for (const Side& side : ReadOrder(key)) {
    LONG err = side.hive->Write([&](Db& db) -> LONG {
      int64_t id = ResolveSide(db, side.id);
      if (!id) return ERROR_KEY_DELETED;
      db.Use(Stmt::DeleteValue).Bind(1, id).Bind(2, fold).Step();
      // The count must be read before Touch, whose own statement would replace it.
      if (sqlite3_changes(db.handle()) == 0) return ERROR_FILE_NOT_FOUND;
      db.Touch(id);
      return ERROR_SUCCESS;
    });
    if (err == ERROR_KEY_DELETED) continue;
    live = true;
    if (err == ERROR_SUCCESS) deleted = true;
    else if (err != ERROR_FILE_NOT_FOUND) return err;
  }
  if (!live) return ERROR_KEY_DELETED;
  return deleted ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG DeleteKey(const OpenKey& key, const std::vector<std::u16string>& parts) {
  // This must test key itself: the target that OpenSubKey fills in always has predefined false.
  if (parts.empty() && (key.predefined || (!key.merged && key.plain.id == kRootId))) return ERROR_ACCESS_DENIED;
  OpenKey target;
  if (LONG err = OpenSubKey(key, parts, false, 0, &target, nullptr); err != ERROR_SUCCESS) return err;
  // With no parts, OpenSubKey keeps the kClassesRootId sides, which is how the classes root is
  // recognised here.
  if (target.merged && (target.user.id == kClassesRootId || target.machine.id == kClassesRootId))
    return ERROR_ACCESS_DENIED;
  // A key with subkeys on either side stays, on both.
  LONG err = FirstSide(target, [](Db& db, int64_t id) -> LONG {
    // ERROR_FILE_NOT_FOUND means "no subkeys here" and makes FirstSide go on to the next side, so
    // that result after the last side means the delete may proceed.
    return db.HasChildren(id) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  });
  if (err != ERROR_FILE_NOT_FOUND) return err == ERROR_KEY_DELETED ? ERROR_FILE_NOT_FOUND : err;
  bool deleted = false;
  for (const Side& side : ReadOrder(target)) {
    err = side.hive->Write([&](Db& db) -> LONG {
      int64_t id = ResolveSide(db, side.id);
      if (!id) return ERROR_FILE_NOT_FOUND;
      // Checked again under the write transaction, since a subkey may have been added after the
      // first check.
      if (db.HasChildren(id)) return ERROR_ACCESS_DENIED;
      db.DeleteSubtree(id);
      return ERROR_SUCCESS;
    });
    if (err == ERROR_SUCCESS) deleted = true;
    else if (err != ERROR_FILE_NOT_FOUND) return err;
  }
  return deleted ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// With whole_key the key named by parts goes too. Without it, parts is ignored and key itself is
// emptied but kept.
LONG DeleteTree(const OpenKey& key, const std::vector<std::u16string>& parts, bool whole_key) {
  OpenKey target;
  if (whole_key) {
    if (LONG err = OpenSubKey(key, parts, false, 0, &target, nullptr); err != ERROR_SUCCESS) return err;
  } else {
    target = key;
  }
  bool done = false, live = false;
  for (const Side& side : ReadOrder(target)) {
    LONG err = side.hive->Write([&](Db& db) -> LONG {
      int64_t id = ResolveSide(db, side.id);
      if (!id) return ERROR_KEY_DELETED;
      if (whole_key) db.DeleteSubtree(id);
      else db.DeleteContents(id);
      return ERROR_SUCCESS;
    });
    if (err == ERROR_KEY_DELETED) continue;
    live = true;
    if (err != ERROR_SUCCESS) return err;
    done = true;
  }
  // A key to be removed by name is simply not found, while emptying an open key reports that the
  // key behind it was deleted.
  if (!live) return whole_key ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  return done ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// A plain key fetches just the row at index. A merged key has no single row order, so each call
// gathers both sides and index counts in the merged list; with user a, c and machine b, c, index 1
// is b and index 3 is past the end.
LONG EnumSubkey(const OpenKey& key, DWORD index, SubkeyEntry* out) {
  if (!key.merged) {
    return FirstSide(key, [&](Db& db, int64_t id) -> LONG {
      Query q = db.Use(Stmt::ChildAt);
      q.Bind(1, id).Bind(2, int64_t(index));
      if (!q.Step()) return ERROR_NO_MORE_ITEMS;
      out->name = q.Text(0);
      out->last_write = q.Int(1);
      return ERROR_SUCCESS;
    });
  }
  std::vector<NamedEntry> all;
  if (LONG err = GatherChildren(key, &all); err != ERROR_SUCCESS) return err;
  if (index >= all.size()) return ERROR_NO_MORE_ITEMS;
  out->name = std::move(all[index].name);
  out->last_write = all[index].last_write;
  return ERROR_SUCCESS;
}

LONG EnumValue(const OpenKey& key, DWORD index, ValueData* out) {
  if (!key.merged) {
    return FirstSide(key, [&](Db& db, int64_t id) -> LONG {
      Query q = db.Use(Stmt::ValueAt);
      q.Bind(1, id).Bind(2, int64_t(index));
      return q.Step() ? ReadValueRow(q, out) : ERROR_NO_MORE_ITEMS;
    });
  }
  std::vector<NamedEntry> all;
  int64_t last_write;
  if (LONG err = GatherValues(key, &all, &last_write); err != ERROR_SUCCESS) return err;
  if (index >= all.size()) return ERROR_NO_MORE_ITEMS;
  // The gathered list holds no data, so the value is fetched by name; the user's side comes first
  // here as well, which matches the copy that was listed.
  LONG err = QueryValue(key, all[index].name, out);
  // The value may be deleted between the two reads, and that ends the enumeration instead of
  // reporting a missing value.
  return err == ERROR_FILE_NOT_FOUND ? ERROR_NO_MORE_ITEMS : err;
}

// Values and subkeys are gathered in separate reads and may reflect different moments. Both finish
// before *out is touched, so a failure leaves the caller's KeyInfo as it was.
LONG QueryInfo(const OpenKey& key, KeyInfo* out) {
  std::vector<NamedEntry> children, values;
  int64_t last_write = 0;
  if (LONG err = GatherValues(key, &values, &last_write); err != ERROR_SUCCESS) return err;
  if (LONG err = GatherChildren(key, &children); err != ERROR_SUCCESS) return err;
  *out = KeyInfo();
  out->last_write = last_write;
  for (NamedEntry& c : children) out->subkeys.push_back(std::move(c.name));
  // Names and types are pushed together, so the same index in both vectors describes one value.
  // Without values the maximum size keeps its initial value.
  for (NamedEntry& v : values) {
    out->values.push_back(std::move(v.name));
    out->value_types.push_back(v.type);
    out->max_value_size = std::max(out->max_value_size, v.size);
  }
  return ERROR_SUCCESS;
}

}  // namespace platform::registry
