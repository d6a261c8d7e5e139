// Everything of CSVNWcInfoVector is in its header and CRecordVectorImpl.
#include "values/svn_wc_info_vector.h"
