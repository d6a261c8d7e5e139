// Everything of CSVNWcNotifyVector is in its header and CRecordVectorImpl.
#include "values/svn_wc_notify_vector.h"
