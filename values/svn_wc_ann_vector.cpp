// Everything of CSVNWcAnnVector is in its header and CRecordVectorImpl.
#include "values/svn_wc_ann_vector.h"
