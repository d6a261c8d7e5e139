// The interfaces and class ids of the COM runtime's test server module.
#pragma once

#include <platform.h>

// A small custom interface, marshalled from the module's own proxy table.
inline constexpr IID IID_ITestCalls = {0x5B1E7C20, 0x4A11, 0x4C0D, {0x9A, 0x51, 0x2F, 0x60, 0x11, 0x7E, 0x3C, 0x01}};
struct ITestCalls : IUnknown {
  // The id of the thread the call runs on.
  STDMETHOD(ThreadId)(LONG* out) PURE;
  // Calls other->ThreadId and gives its answer.
  STDMETHOD(CallBack)(ITestCalls* other, LONG* out) PURE;
  // out = a * 2 + b; floating point and integers mixed on purpose.
  STDMETHOD(Mix)(double a, LONG b, double* out) PURE;
  // A new object of the same class, in this object's apartment.
  STDMETHOD(MakeChild)(ITestCalls** out) PURE;
  // The thread the object was made on.
  STDMETHOD(CreatedOn)(LONG* out) PURE;
  // Gives the thread id that DISPID 1 of byValue's VT_DISPATCH answers, and replaces *inOut with a
  // VT_DISPATCH of a new child object.
  STDMETHOD(Variants)(VARIANT byValue, VARIANT* inOut, LONG* threadOfValue) PURE;
};
DECLARE_UUIDOF(ITestCalls, IID_ITestCalls);

// The same class under one CLSID per threading model.
inline constexpr CLSID CLSID_TestApartment = {0x5B1E7C20, 0x4A11, 0x4C0D, {0x9A, 0x51, 0x2F, 0x60, 0x11, 0x7E, 0x3C, 0x10}};
inline constexpr CLSID CLSID_TestFree = {0x5B1E7C20, 0x4A11, 0x4C0D, {0x9A, 0x51, 0x2F, 0x60, 0x11, 0x7E, 0x3C, 0x11}};
inline constexpr CLSID CLSID_TestBoth = {0x5B1E7C20, 0x4A11, 0x4C0D, {0x9A, 0x51, 0x2F, 0x60, 0x11, 0x7E, 0x3C, 0x12}};
inline constexpr CLSID CLSID_TestSingle = {0x5B1E7C20, 0x4A11, 0x4C0D, {0x9A, 0x51, 0x2F, 0x60, 0x11, 0x7E, 0x3C, 0x13}};
// Aggregates the free-threaded marshaler.
inline constexpr CLSID CLSID_TestFtm = {0x5B1E7C20, 0x4A11, 0x4C0D, {0x9A, 0x51, 0x2F, 0x60, 0x11, 0x7E, 0x3C, 0x14}};
// Registered, but the module does not serve it.
inline constexpr CLSID CLSID_TestMissing = {0x5B1E7C20, 0x4A11, 0x4C0D, {0x9A, 0x51, 0x2F, 0x60, 0x11, 0x7E, 0x3C, 0x15}};
// The module's proxy/stub class.
inline constexpr CLSID CLSID_TestProxyStub = IID_ITestCalls;

// IDispatch of the test objects: DISPID 1 gives the thread id (VT_I4); DISPID 2 takes one
// VT_DISPATCH argument, invokes its DISPID 1 and gives that result.
inline constexpr DISPID kDispThreadId = 1;
inline constexpr DISPID kDispCallBack = 2;

// Extra exports of the module for the tests' bookkeeping.
extern "C" {
typedef LONG (*TestCounterFn)(void);  // TestLiveObjects, TestClassObjectRequests
}
