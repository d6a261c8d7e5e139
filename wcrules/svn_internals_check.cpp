// Linked, never run: the link fails when the installed libraries lack a function of
// svn_internals.h.
#include "wcrules/svn_internals.h"

int main() {
  const void* volatile functions[] = {
      reinterpret_cast<const void*>(&svn_wc__db_wclock_obtain),
      reinterpret_cast<const void*>(&svn_wc__db_wclock_release),
      reinterpret_cast<const void*>(&svn_wc__db_op_add_directory),
      reinterpret_cast<const void*>(&svn_wc__db_read_info),
      reinterpret_cast<const void*>(&svn_wc__read_conflicts),
      reinterpret_cast<const void*>(&svn_wc__mark_resolved_text_conflict),
      reinterpret_cast<const void*>(&svn_wc__wq_build_file_install),
      reinterpret_cast<const void*>(&svn_wc__db_wq_add),
      reinterpret_cast<const void*>(&svn_wc__wq_run),
      reinterpret_cast<const void*>(&svn_client__ra_session_from_path2),
  };
  return functions[0] == nullptr;
}
