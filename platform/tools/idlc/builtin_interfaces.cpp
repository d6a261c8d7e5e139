/*
 * Holds fixed descriptions of standard COM interfaces and selects them by the name of an imported
 * file or library. The results point at these constants, so repeated lookups yield the same
 * addresses and nothing has to be freed.
 */
#include "builtin_interfaces.h"

namespace idlc {

namespace {
// Fills in the part these IIDs share, leaving the first field to vary: Ole(0x00020400) is
// 00020400-0000-0000-C000-000000000046.
constexpr GUID Ole(uint32_t d1) { return {d1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}; }

// Bases come before the interfaces built on them.
const BuiltinInterface kUnknown = {"IUnknown", nullptr, Ole(0x00000000), 3};
// The slot count includes inherited methods: three from IUnknown plus CreateInstance and
// LockServer make 5.
const BuiltinInterface kClassFactory = {"IClassFactory", "IUnknown", Ole(0x00000001), 5};
const BuiltinInterface kDispatch = {"IDispatch", "IUnknown", Ole(0x00020400), 7};
const BuiltinInterface kEnumVariant = {"IEnumVARIANT", "IUnknown", Ole(0x00020404), 7};
const BuiltinInterface kErrorInfo = {
    "IErrorInfo", "IUnknown", {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}}, 8};
const BuiltinInterface kSupportErrorInfo = {
    "ISupportErrorInfo", "IUnknown", {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}},
    4};
const BuiltinInterface kConnectionPointContainer = {
    "IConnectionPointContainer", "IUnknown",
    {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}}, 5};
const BuiltinInterface kConnectionPoint = {
    "IConnectionPoint", "IUnknown", {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}},
    8};
}  // namespace

// File names match exactly, including case. Each list starts with the whole of the one before it,
// which keeps IUnknown ahead of the interfaces derived from it.
std::vector<const BuiltinInterface*> BuiltinsOfImport(const std::string& file) {
  // Each file brings what it imports itself: ocidl.idl imports oaidl.idl, which imports unknwn.idl.
  std::vector<const BuiltinInterface*> unknwn = {&kUnknown, &kClassFactory};
  if (file == "unknwn.idl") return unknwn;
  std::vector<const BuiltinInterface*> oaidl = unknwn;
  oaidl.insert(oaidl.end(), {&kDispatch, &kEnumVariant, &kErrorInfo, &kSupportErrorInfo});
  if (file == "oaidl.idl") return oaidl;
  std::vector<const BuiltinInterface*> ocidl = oaidl;
  ocidl.insert(ocidl.end(), {&kConnectionPointContainer, &kConnectionPoint});
  if (file == "ocidl.idl") return ocidl;
  // A known file yields at least two entries, so an empty list can only mean an unknown name.
  return {};
}

std::vector<const BuiltinInterface*> BuiltinsOfImportLib(const std::string& file) {
  if (file == "stdole2.tlb" || file == "stdole32.tlb") return {&kUnknown, &kDispatch, &kEnumVariant};
  return {};
}

}  // namespace idlc
