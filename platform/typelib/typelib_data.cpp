// The binary form of a type-library description: little-endian, a magic and a format version,
// then the library's fields and its types in order. Every read is bounds-checked.
#include "typelib/typelib_data.h"

#include <cstring>

namespace platform::tlb {
namespace {

constexpr uint8_t kMagic[4] = {'P', 'T', 'L', 'B'};
constexpr uint16_t kFormatVersion = 1;
constexpr int kMaxTypeDepth = 32;  // VT_PTR / VT_SAFEARRAY nesting; deeper is corrupt data

class Writer {
 public:
  std::vector<uint8_t> out;
  void U8(uint8_t v) { out.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void U64(uint64_t v) {
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
  }
  void F64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    U64(v);
  }
  void Str(const std::u16string& s) {
    U32(uint32_t(s.size()));
    for (char16_t c : s) U16(uint16_t(c));
  }
  void Guid(const GUID& g) {
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    for (uint8_t b : g.Data4) U8(b);
  }
  void Type(const TypeDesc& t) {
    U16(t.vt);
    if (t.vt == VT_PTR || t.vt == VT_SAFEARRAY) {
      U8(t.inner ? 1 : 0);
      if (t.inner) Type(*t.inner);
    } else if (t.vt == VT_USERDEFINED) {
      U32(t.href);
    }
  }
  void Const(const Constant& c) {
    U16(c.vt);
    U64(uint64_t(c.i));
    F64(c.r);
    Str(c.s);
  }
};

// Reads fail soft: the first out-of-bounds or invalid read sets ok = false, and later reads give
// zeros, so the parser can run to a checkpoint and report one error.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok = true;
  HRESULT hr = S_OK;

  void Fail(HRESULT h = TYPE_E_INVDATAREAD) {
    if (ok) hr = h;
    ok = false;
  }
  size_t Remaining() const { return ok ? n_ - pos_ : 0; }
  uint8_t U8() {
    if (!ok || pos_ + 1 > n_) {
      Fail();
      return 0;
    }
    return p_[pos_++];
  }
  uint16_t U16() {
    uint16_t lo = U8();
    return uint16_t(lo | (uint16_t(U8()) << 8));
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | (uint32_t(U16()) << 16);
  }
  uint64_t U64() {
    uint64_t lo = U32();
    return lo | (uint64_t(U32()) << 32);
  }
  double F64() {
    uint64_t v = U64();
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
  // A count of elements each at least minSize bytes long: larger than the rest of the data is
  // corrupt, which also keeps a hostile count from allocating.
  uint32_t Count(size_t minSize) {
    uint32_t c = U32();
    if (ok && size_t(c) * minSize > Remaining()) Fail();
    return ok ? c : 0;
  }
  std::u16string Str() {
    uint32_t len = Count(2);
    std::u16string s;
    s.reserve(len);
    for (uint32_t i = 0; i < len && ok; ++i) s.push_back(char16_t(U16()));
    return s;
  }
  GUID Guid() {
    GUID g;
    g.Data1 = U32();
    g.Data2 = U16();
    g.Data3 = U16();
    for (uint8_t& b : g.Data4) b = U8();
    return g;
  }
  TypeDesc Type(int depth = 0) {
    TypeDesc t;
    if (depth > kMaxTypeDepth) {
      Fail();
      return t;
    }
    t.vt = U16();
    if (t.vt == VT_PTR || t.vt == VT_SAFEARRAY) {
      if (U8()) t.inner = std::make_shared<TypeDesc>(Type(depth + 1));
    } else if (t.vt == VT_USERDEFINED) {
      t.href = U32();
    }
    return t;
  }
  Constant Const() {
    Constant c;
    c.vt = U16();
    c.i = int64_t(U64());
    c.r = F64();
    c.s = Str();
    return c;
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

void WriteParam(Writer& w, const Param& p) {
  w.Str(p.name);
  w.Type(p.type);
  w.U16(p.flags);
  w.Const(p.defaultValue);
}

void WriteFunc(Writer& w, const Func& f) {
  w.U32(uint32_t(f.memid));
  w.Str(f.name);
  w.Str(f.helpString);
  w.U32(uint32_t(f.invkind));
  w.U32(uint32_t(f.funckind));
  w.U32(uint32_t(f.callconv));
  w.U16(uint16_t(f.vtableSlot));
  w.U16(f.funcFlags);
  w.Type(f.result);
  w.U32(uint32_t(f.params.size()));
  for (const Param& p : f.params) WriteParam(w, p);
  w.U16(uint16_t(f.optionalCount));
}

void WriteVar(Writer& w, const Var& v) {
  w.U32(uint32_t(v.memid));
  w.Str(v.name);
  w.Str(v.helpString);
  w.U32(uint32_t(v.varkind));
  w.U16(v.varFlags);
  w.Type(v.type);
  w.Const(v.value);
}

void WriteType(Writer& w, const TypeInfo& t) {
  w.U8(uint8_t(t.kind));
  w.Str(t.name);
  w.Str(t.helpString);
  w.Guid(t.guid);
  w.U16(t.majorVersion);
  w.U16(t.minorVersion);
  w.U16(t.typeFlags);
  w.U16(t.vtableSlots);
  w.U32(uint32_t(t.impls.size()));
  for (const ImplType& i : t.impls) {
    w.U32(i.href);
    w.U32(uint32_t(i.flags));
  }
  w.U32(uint32_t(t.funcs.size()));
  for (const Func& f : t.funcs) WriteFunc(w, f);
  w.U32(uint32_t(t.vars.size()));
  for (const Var& v : t.vars) WriteVar(w, v);
  w.Type(t.aliased);
}

Param ReadParam(Reader& r) {
  Param p;
  p.name = r.Str();
  p.type = r.Type();
  p.flags = r.U16();
  p.defaultValue = r.Const();
  return p;
}

Func ReadFunc(Reader& r) {
  Func f;
  f.memid = MEMBERID(r.U32());
  f.name = r.Str();
  f.helpString = r.Str();
  f.invkind = int32_t(r.U32());
  f.funckind = int32_t(r.U32());
  f.callconv = int32_t(r.U32());
  f.vtableSlot = int16_t(r.U16());
  f.funcFlags = r.U16();
  f.result = r.Type();
  uint32_t n = r.Count(8);
  for (uint32_t i = 0; i < n && r.ok; ++i) f.params.push_back(ReadParam(r));
  f.optionalCount = int16_t(r.U16());
  if (f.optionalCount < 0 || size_t(f.optionalCount) > f.params.size()) r.Fail();
  switch (f.invkind) {
    case 1: case 2: case 4: case 8: break;
    default: r.Fail();
  }
  return f;
}

Var ReadVar(Reader& r) {
  Var v;
  v.memid = MEMBERID(r.U32());
  v.name = r.Str();
  v.helpString = r.Str();
  v.varkind = int32_t(r.U32());
  v.varFlags = r.U16();
  v.type = r.Type();
  v.value = r.Const();
  if (v.varkind < 0 || v.varkind > 3) r.Fail();
  return v;
}

TypeInfo ReadType(Reader& r) {
  TypeInfo t;
  uint8_t kind = r.U8();
  if (kind > uint8_t(TypeKind::Union)) r.Fail();
  t.kind = TypeKind(kind);
  t.name = r.Str();
  t.helpString = r.Str();
  t.guid = r.Guid();
  t.majorVersion = r.U16();
  t.minorVersion = r.U16();
  t.typeFlags = r.U16();
  t.vtableSlots = r.U16();
  uint32_t n = r.Count(8);
  for (uint32_t i = 0; i < n && r.ok; ++i) {
    ImplType it;
    it.href = r.U32();
    it.flags = int32_t(r.U32());
    t.impls.push_back(it);
  }
  n = r.Count(20);
  for (uint32_t i = 0; i < n && r.ok; ++i) t.funcs.push_back(ReadFunc(r));
  n = r.Count(20);
  for (uint32_t i = 0; i < n && r.ok; ++i) t.vars.push_back(ReadVar(r));
  t.aliased = r.Type();
  return t;
}

// Every HREFTYPE must name a type of this library or an entry of its import table, so that the
// readers can index without checking again.
bool RefValid(const TypeLib& lib, HREFTYPE h) {
  return IsImport(h) ? RefIndex(h) < lib.imports.size() : h < lib.types.size();
}

bool TypeRefsValid(const TypeLib& lib, const TypeDesc& t) {
  for (const TypeDesc* d = &t; d; d = d->inner.get())
    if (d->vt == VT_USERDEFINED && !RefValid(lib, d->href)) return false;
  return true;
}

bool RefsValid(const TypeLib& lib) {
  for (const TypeInfo& t : lib.types) {
    for (const ImplType& i : t.impls)
      if (!RefValid(lib, i.href)) return false;
    for (const Func& f : t.funcs) {
      if (!TypeRefsValid(lib, f.result)) return false;
      for (const Param& p : f.params)
        if (!TypeRefsValid(lib, p.type)) return false;
    }
    for (const Var& v : t.vars)
      if (!TypeRefsValid(lib, v.type)) return false;
    if (!TypeRefsValid(lib, t.aliased)) return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> Serialize(const TypeLib& lib) {
  Writer w;
  for (uint8_t b : kMagic) w.U8(b);
  w.U16(kFormatVersion);
  w.U16(0);
  w.Guid(lib.libid);
  w.Str(lib.name);
  w.Str(lib.helpString);
  w.Str(lib.helpFile);
  w.U32(lib.lcid);
  w.U16(lib.majorVersion);
  w.U16(lib.minorVersion);
  w.U16(lib.libFlags);
  w.U32(uint32_t(lib.syskind));
  w.U32(uint32_t(lib.imports.size()));
  for (const ImportRef& i : lib.imports) {
    w.Guid(i.libid);
    w.U16(i.majorVersion);
    w.U16(i.minorVersion);
    w.Guid(i.guid);
    w.Str(i.name);
  }
  w.U32(uint32_t(lib.types.size()));
  for (const TypeInfo& t : lib.types) WriteType(w, t);
  return std::move(w.out);
}

HRESULT Deserialize(const void* data, size_t size, TypeLib& out) {
  if (!data && size) return E_INVALIDARG;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (size < 8 || std::memcmp(p, kMagic, 4) != 0) return TYPE_E_UNSUPFORMAT;
  Reader r(p + 4, size - 4);
  if (r.U16() != kFormatVersion) return TYPE_E_UNSUPFORMAT;
  r.U16();
  TypeLib lib;
  lib.libid = r.Guid();
  lib.name = r.Str();
  lib.helpString = r.Str();
  lib.helpFile = r.Str();
  lib.lcid = r.U32();
  lib.majorVersion = r.U16();
  lib.minorVersion = r.U16();
  lib.libFlags = r.U16();
  lib.syskind = int32_t(r.U32());
  uint32_t n = r.Count(40);
  for (uint32_t i = 0; i < n && r.ok; ++i) {
    ImportRef ir;
    ir.libid = r.Guid();
    ir.majorVersion = r.U16();
    ir.minorVersion = r.U16();
    ir.guid = r.Guid();
    ir.name = r.Str();
    lib.imports.push_back(std::move(ir));
  }
  n = r.Count(40);
  for (uint32_t i = 0; i < n && r.ok; ++i) lib.types.push_back(ReadType(r));
  if (!r.ok) return r.hr;
  if (r.Remaining() != 0) return TYPE_E_INVDATAREAD;
  if (!RefsValid(lib)) return TYPE_E_INVDATAREAD;
  out = std::move(lib);
  return S_OK;
}

}  // namespace platform::tlb
