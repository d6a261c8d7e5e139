// Interlocked operations and the re-entrant critical section.
#pragma once
#include "base.h"

inline LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedIncrement64(LONGLONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }

// Re-entrant: the owning thread may enter again; it leaves as often as it entered.
typedef struct _CRITICAL_SECTION {
  void* impl;  // the platform's recursive mutex, made by InitializeCriticalSection
  LONG RecursionCount;
  DWORD OwningThread;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

EXTERN_C PLATFORM_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C PLATFORM_API BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin);
EXTERN_C PLATFORM_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C PLATFORM_API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C PLATFORM_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C PLATFORM_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs);

// The calling thread's id (the kernel thread id, unique among live threads of the process).
EXTERN_C PLATFORM_API DWORD WINAPI GetCurrentThreadId(void);
