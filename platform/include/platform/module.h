// Modules and resources: GetModuleHandle, GetModuleFileName, LoadLibrary, FindResource, LoadString,
// DllMain.
#pragma once
#include "base.h"

#include <cstddef>

// An HMODULE/HINSTANCE is the load base address of the module (the main program's for NULL).
// void(*)(void) rather than the SDK's INT_PTR(*)(): GCC lets it be cast to any function type
// without -Wcast-function-type, which is all callers do with it.
typedef void(WINAPI* FARPROC)(void);

// ---- DllMain reasons ----
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// A module's entry point. The module defines it (hidden); the platform_module_entry objects linked
// into the module call it with DLL_PROCESS_ATTACH once the module's globals are constructed and with
// DLL_PROCESS_DETACH before they are destroyed.
EXTERN_C BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

// The exports of an in-process server module.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
STDAPI DllCanUnloadNow(void);
STDAPI DllRegisterServer(void);
STDAPI DllUnregisterServer(void);

// ---- loading ----
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000

EXTERN_C PLATFORM_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
EXTERN_C PLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
// hFile must be NULL. The data-file flags load the module as usual.
EXTERN_C PLATFORM_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
EXTERN_C PLATFORM_API HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
EXTERN_C PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
EXTERN_C PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// NULL gives the main program; otherwise a full path or a file name of a loaded module.
EXTERN_C PLATFORM_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
EXTERN_C PLATFORM_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
// The module's full path; returns the characters copied without the NUL. A small buffer gets the
// path cut to nSize - 1 characters and NUL, the result is nSize and the last error
// ERROR_INSUFFICIENT_BUFFER.
EXTERN_C PLATFORM_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
EXTERN_C PLATFORM_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// ---- resources ----
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_MANIFEST MAKEINTRESOURCE(24)

// Names and types are integer ids (MAKEINTRESOURCE) or strings (compared without regard to case).
EXTERN_C PLATFORM_API HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
EXTERN_C PLATFORM_API HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
EXTERN_C PLATFORM_API HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
EXTERN_C PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
EXTERN_C PLATFORM_API LPVOID WINAPI LockResource(HGLOBAL hResData);
EXTERN_C PLATFORM_API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
EXTERN_C PLATFORM_API BOOL WINAPI FreeResource(HGLOBAL hResData);
// Copies string uID of the module's string table (cut to cchBufferMax - 1 characters, NUL
// terminated) and returns its length; 0 when it is absent. cchBufferMax 0 stores a read-only
// pointer to the string in *lpBuffer instead.
EXTERN_C PLATFORM_API int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
EXTERN_C PLATFORM_API int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

#define LoadLibrary LoadLibraryW
#define LoadLibraryEx LoadLibraryExW
#define GetModuleHandle GetModuleHandleW
#define GetModuleFileName GetModuleFileNameW
#define FindResource FindResourceW
#define FindResourceEx FindResourceExW
#define LoadString LoadStringW

namespace platform {

// The table of resources that the build compiles into a module (cmake/Resources.cmake).
// A string type or name is upper-case UTF-16; otherwise the integer id is used.
struct ResourceEntry {
  const char16_t* typeName;  // NULL for an integer type
  WORD typeId;
  const char16_t* name;  // NULL for an integer name
  WORD id;
  const void* data;
  DWORD size;
};

struct ResourceTable {
  const ResourceEntry* entries;
  size_t count;
};

// Called by the generated source's static constructor and destructor: the table serves the module
// that contains anyAddressInModule.
PLATFORM_API void RegisterModuleResources(const void* anyAddressInModule, const ResourceTable* table);
PLATFORM_API void UnregisterModuleResources(const void* anyAddressInModule);

// Called by the module's entry objects with what its DllMain answered to DLL_PROCESS_ATTACH;
// LoadLibrary fails with ERROR_DLL_INIT_FAILED for a module that answered FALSE.
PLATFORM_API void ReportModuleAttach(HMODULE module, BOOL succeeded);
// TRUE when the module's DllMain answered FALSE to DLL_PROCESS_ATTACH.
PLATFORM_API BOOL ModuleAttachFailed(HMODULE module);

// The instance handle of the module that contains the address.
PLATFORM_API HMODULE ModuleFromAddress(const void* anyAddressInModule);

}  // namespace platform
