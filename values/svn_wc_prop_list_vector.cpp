// Everything of CSVNWcPropListVector is in its header and CRecordVectorImpl.
#include "values/svn_wc_prop_list_vector.h"
