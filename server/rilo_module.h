// The module object of rilo.so and the process-wide instance handle.
#pragma once

#include <atl.h>

#include "TarvikSvn.h"
#include "server/resource.h"

#define RILO_APPID u"{5817B501-8AB7-4B7B-904D-FD1AC1457004}"

class CriloModule : public CAtlDllModuleT<CriloModule> {
 public:
  DECLARE_LIBID(LIBID_TarvikSvn)
  DECLARE_REGISTRY_APPID_RESOURCEID(IDR_RILO, RILO_APPID)

  // Every script of the module may name the AppID as %APPID%.
  HRESULT AddCommonRGSReplacements(IRegistrarBase* pRegistrar) override;
};

extern CriloModule _AtlModule;

// The module's instance handle as DllMain received it; NULL before the module is attached.
HINSTANCE RiloInstance();
void SetRiloInstance(HINSTANCE hInstance);
