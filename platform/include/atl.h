// The ATL-style class templates: object roots, COM maps, smart types, class factories, the module
// class and its object map, dispatch, error information, enumerators, collections and connection
// points, windows and dialogs. Header-only: everything lives in the module that includes it.
#pragma once

#include <platform.h>

#include "../atl/thread_model.h"
#include "../atl/com_ptr.h"
#include "../atl/com_bstr.h"
#include "../atl/com_variant.h"
#include "../atl/com_git_ptr.h"
#include "../atl/object_root.h"
#include "../atl/module_base.h"
#include "../atl/com_object.h"
#include "../atl/class_factory.h"
#include "../atl/error.h"
#include "../atl/module.h"
#include "../atl/co_class.h"
#include "../atl/dispatch_impl.h"
#include "../atl/enum.h"
#include "../atl/collection.h"
#include "../atl/connection_point.h"
#include "../atl/window.h"
#include "../atl/dialog_impl.h"

#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using namespace ATL;
#endif
