// The client's connection point for _ISVNClientEvents.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"

template <class T>
class CProxy_ISVNClientEvents : public IConnectionPointImpl<T, &DIID__ISVNClientEvents, CComDynamicUnkArray> {};
