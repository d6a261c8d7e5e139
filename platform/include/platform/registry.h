// The registry: Reg* functions over the SQLite hives.
#pragma once
#include "base.h"
#include "threads.h"

// Declares the Win32 registry surface that callers use: constants, wide and ANSI entry points, and
// two C++ helpers for caching and batching. A caller starts from a predefined root key, opens or
// creates a subkey to get a handle, passes that handle to the value, enumeration or delete calls,
// and closes it at the end. Errors come back as the return value, an LSTATUS with ERROR_SUCCESS
// for success, so results are tested directly. The helpers sit around these calls: the change
// counter tells when cached lookups are stale, and a transaction scope groups one thread's calls
// until its Commit.
typedef LONG LSTATUS;
typedef DWORD ACCESS_MASK;
// REGSAM, ACCESS_MASK and DWORD are one type to the compiler. It therefore accepts samDesired and
// ulOptions in swapped order in RegOpenKeyEx without a warning; check the argument order by hand.
typedef ACCESS_MASK REGSAM;

// ---- predefined keys ----
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
// The cast through LONG makes the value negative before it is widened. With a 64-bit ULONG_PTR
// this root becomes 0xFFFFFFFF80000001, not 0x80000001, so compare handles with the macros and not
// with a bare 32-bit number.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

// ---- access rights ----
#ifndef DELETE
#define DELETE 0x00010000L
// The guard tests DELETE alone. A header that defines DELETE earlier switches off this whole block
// down to GENERIC_ALL, and must then supply the STANDARD_RIGHTS_* names that KEY_READ, KEY_WRITE
// and KEY_ALL_ACCESS expand to.
#define READ_CONTROL 0x00020000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
// The read, write and execute sets are the same single bit, so this part of a mask can't tell a
// read request from a write request. The KEY_* bits make that difference.
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define MAXIMUM_ALLOWED 0x02000000L
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L
#endif

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
// The two view bits choose a registry view and grant no access; they are combined with a mask such
// as KEY_READ. KEY_WOW64_RES is both together (0x0100 | 0x0200 = 0x0300), which suits it to
// masking the view out of a REGSAM.
#define KEY_WOW64_32KEY 0x0200
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_RES 0x0300
// Works out to 0x20019: READ_CONTROL 0x20000 plus 0x1, 0x8 and 0x10.
#define KEY_READ \
  ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & (~SYNCHRONIZE))
// Works out to 0x20006. It has no query or enumerate bit, so a handle meant for both reading and
// writing asks for KEY_READ | KEY_WRITE, which is 0x2001F.
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & (~SYNCHRONIZE))
#define KEY_EXECUTE ((KEY_READ) & (~SYNCHRONIZE))
// Works out to 0xF003F: the six KEY_* rights give 0x3F, and clearing SYNCHRONIZE turns 0x1F0000
// into 0xF0000.
#define KEY_ALL_ACCESS                                                                                  \
  ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | \
    KEY_NOTIFY | KEY_CREATE_LINK) &                                                                     \
   (~SYNCHRONIZE))

// ---- RegCreateKeyEx options and dispositions ----
#define REG_OPTION_RESERVED 0x00000000L
// Zero is the absence of REG_OPTION_VOLATILE, so a test with & against this name can't succeed;
// test the volatile bit instead.
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_OPTION_CREATE_LINK 0x00000002L
#define REG_OPTION_BACKUP_RESTORE 0x00000004L
#define REG_OPTION_OPEN_LINK 0x00000008L
// The dispositions are results written through lpdwDisposition, not options. Their numbers overlap
// the options above (1 is also REG_OPTION_VOLATILE), so the two sets must not be mixed.
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// ---- value types ----
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
// Same number as REG_DWORD, so a switch can't have a case for both names. The same holds for the
// two REG_QWORD names.
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_RESOURCE_LIST 8
#define REG_FULL_RESOURCE_DESCRIPTOR 9
#define REG_RESOURCE_REQUIREMENTS_LIST 10
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

// ---- RegGetValue flags ----
#define RRF_RT_REG_NONE 0x00000001
// These are filter bits, not REG_* type numbers. Up to REG_DWORD the bit is 1 << type (REG_DWORD
// is 4, giving 0x10), but REG_MULTI_SZ is type 7 with bit 0x20 and REG_QWORD is type 11 with bit
// 0x40. Converting a type to its bit therefore needs a table or switch, not a shift.
#define RRF_RT_REG_SZ 0x00000002
#define RRF_RT_REG_EXPAND_SZ 0x00000004
#define RRF_RT_REG_BINARY 0x00000008
#define RRF_RT_REG_DWORD 0x00000010
#define RRF_RT_REG_MULTI_SZ 0x00000020
#define RRF_RT_REG_QWORD 0x00000040
// Accepts either type: 0x08 | 0x10 = 0x18. Raw binary data passes the filter along with a true
// REG_DWORD.
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
#define RRF_RT_ANY 0x0000ffff
// From here on the bits lie above RRF_RT_ANY's 0xffff, so they combine with a type filter without
// touching it. The view bits are the KEY_WOW64_* ones shifted left by 8: 0x0100 becomes
// 0x00010000.
#define RRF_SUBKEY_WOW6464KEY 0x00010000
#define RRF_SUBKEY_WOW6432KEY 0x00020000
#define RRF_WOW64_MASK 0x00030000
#define RRF_NOEXPAND 0x10000000
#define RRF_ZEROONFAILURE 0x20000000

// ---- keys ----
EXTERN_C PLATFORM_API LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                                     DWORD dwOptions, REGSAM samDesired,
                                                     const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                                     PHKEY phkResult, LPDWORD lpdwDisposition);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                                     DWORD dwOptions, REGSAM samDesired,
                                                     const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                                     PHKEY phkResult, LPDWORD lpdwDisposition);
// The short form has no disposition output, so a caller that must know whether the key was new
// uses RegCreateKeyEx.
EXTERN_C PLATFORM_API LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                                   PHKEY phkResult);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                                   PHKEY phkResult);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegCloseKey(HKEY hKey);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegFlushKey(HKEY hKey);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegDeleteKeyExA(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, DWORD Reserved);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
// By the Win32 convention lpcchName goes in as the buffer size in characters, terminator included,
// and comes back as the length without it, so it must be reset before each call of a loop.
// Deleting subkeys while counting dwIndex upward skips entries, because later ones move down.
EXTERN_C PLATFORM_API LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                                   LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                                   PFILETIME lpftLastWriteTime);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                                   LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                                   PFILETIME lpftLastWriteTime);
// cchName is passed by value, so the name's length isn't returned and must be measured from the
// terminator.
EXTERN_C PLATFORM_API LSTATUS WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass,
                                                      LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                                      LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                                      PFILETIME lpftLastWriteTime);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass,
                                                      LPDWORD lpReserved, LPDWORD lpcSubKeys,
                                                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                                      LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                                      PFILETIME lpftLastWriteTime);

// ---- values ----
EXTERN_C PLATFORM_API LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                                                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                                                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData);
// cbData counts bytes, and for string types it includes the terminator: "ab" with two-byte
// characters is 6, not 2 or 3.
EXTERN_C PLATFORM_API LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                                    const BYTE* lpData, DWORD cbData);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                                    const BYTE* lpData, DWORD cbData);
// The second argument names a subkey, not a value as in RegSetValueEx; this older form works on a
// key's unnamed value.
EXTERN_C PLATFORM_API LSTATUS WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData,
                                                  DWORD cbData);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData,
                                                  DWORD cbData);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags,
                                                  LPDWORD pdwType, PVOID pvData, LPDWORD pcbData);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags,
                                                  LPDWORD pdwType, PVOID pvData, LPDWORD pcbData);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// The two counts use different units: lpcchValueName is in characters, lpcbData in bytes.
EXTERN_C PLATFORM_API LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName,
                                                   LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                                                   LPBYTE lpData, LPDWORD lpcbData);
EXTERN_C PLATFORM_API LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName,
                                                   LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                                                   LPBYTE lpData, LPDWORD lpcbData);

// The plain names are the wide forms, as in a UNICODE build.
#define RegCreateKeyEx RegCreateKeyExW
// These are plain text macros, so they also rename any method or variable with the same name in a
// file that includes this header. ANSI callers must write the A suffix themselves.
#define RegCreateKey RegCreateKeyW
#define RegOpenKeyEx RegOpenKeyExW
#define RegOpenKey RegOpenKeyW
#define RegDeleteKey RegDeleteKeyW
#define RegDeleteKeyEx RegDeleteKeyExW
#define RegDeleteTree RegDeleteTreeW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumKey RegEnumKeyW
#define RegQueryInfoKey RegQueryInfoKeyW
#define RegQueryValueEx RegQueryValueExW
#define RegQueryValue RegQueryValueW
#define RegSetValueEx RegSetValueExW
#define RegSetValue RegSetValueW
#define RegGetValue RegGetValueW
#define RegDeleteValue RegDeleteValueW
#define RegEnumValue RegEnumValueW

#ifdef __cplusplus
namespace platform {
// A number that changes whenever any process writes to any hive; cheap enough to call before every
// use of a cached registry lookup. Equal numbers mean nothing was written in between.
PLATFORM_API uint64_t RegistryChangeCounter();

// Runs the calling thread's registry calls as one transaction per hive until Commit, instead of one
// transaction each; Commit then puts the hives on disk, as RegFlushKey does. Each call still
// succeeds or fails as a whole inside it. Other threads and processes see nothing until Commit,
// and cannot write the hives it has written meanwhile. A scope opened inside another joins it; the
// outermost one commits. Ending the scope without Commit rolls everything back.
class PLATFORM_API RegistryTransaction {
 public:
  // Scopes belong to the thread that opens them, so create and end one on the same thread and keep
  // it as a local variable.
  RegistryTransaction();
  // Runs on early returns and exceptions too, so a path that leaves before Commit counts as a
  // failure and loses its writes.
  ~RegistryTransaction();
  // A copy would carry the same outermost_ and done_, and two destructors would then end one
  // scope.
  RegistryTransaction(const RegistryTransaction&) = delete;
  RegistryTransaction& operator=(const RegistryTransaction&) = delete;

  // Commits the calls and syncs the hives they wrote to disk; ERROR_SUCCESS, or the Win32 error
  // that rolled them back. An inner scope's Commit only keeps its calls in the outer transaction.
  LONG Commit();

 private:
  // Unlike done_ it has no initializer here, so the constructor must set it before anything reads
  // it. It separates the scope that commits from those that joined it.
  bool outermost_;  // this thread only
  bool done_ = false;  // this thread only
};
}  // namespace platform
#endif
