// Everything of CSVNWcLogVector is in its header and CRecordVectorImpl.
#include "values/svn_wc_log_vector.h"
