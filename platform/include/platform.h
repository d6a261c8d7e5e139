// The SDK-shaped platform API: everything an automation client or server of this system calls.
#pragma once

#include "platform/base.h"
#include "platform/guid.h"
#include "platform/sync.h"
#include "platform/oleauto.h"
#include "platform/errorinfo.h"
#include "platform/nls.h"
#include "platform/registry.h"
#include "platform/threads.h"
#include "platform/com.h"
#include "platform/rpcproxy.h"
#include "platform/typelib.h"
#include "platform/module.h"
#include "platform/dialog.h"
#include "platform/commdlg.h"
