// The files a running operation wrote, committed or re-synchronised, as its notifications name
// them, so that the read-only checkout rule can follow each of them once the operation's Subversion
// calls are over (the linked library has no place for the rule of its own).
#pragma once

#include <apr_hash.h>
#include <apr_tables.h>
#include <svn_wc.h>

#include "values/apr_pool.h"
#include "wcrules/svn_internals.h"

namespace tarvik {

// Filled on the operation's thread by the notify callback, read by the operation's frame.
class TouchedFiles {
 public:
  // Until Start, notifications are ignored: most operations write no file the rule concerns.
  void Start();
  bool Started() const { return m_pool != nullptr; }
  // Keeps the path of a notification that says a file was written, committed or re-synchronised.
  void Notice(const svn_wc_notify_t* notify);
  // The rule for every kept file, in the order first named; the first failure ends the walk.
  svn_error_t* ApplyReadOnlyRule(svn_wc__db_t* db);

 private:
  AprPool m_pool;                       // holds the paths
  apr_hash_t* m_seen = nullptr;         // path -> itself, so a file named twice is seen once
  apr_array_header_t* m_paths = nullptr;  // const char*, in notification order
};

// Setting or deleting these properties makes the library re-synchronise a file's read-only and
// executable flags; other properties leave the flags alone.
bool SyncsFileFlags(const char* propertyName);

}  // namespace tarvik
