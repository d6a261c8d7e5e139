// The binary form of a type-library description: little-endian, a magic and a format version,
// then the library's fields and its types in order. Every read is bounds-checked.
#include "typelib/typelib_data.h"

#include <cstring>

namespace platform::tlb {
namespace {

constexpr uint8_t kMagic[4] = {'P', 'T', 'L', 'B'};
constexpr uint16_t kFormatVersion = 1;
constexpr int kMaxTypeDepth = 32;  // VT_PTR / VT_SAFEARRAY nesting; deeper is corrupt data

// Writer and Reader share one vocabulary (Int, Str, Guid, Type, Const, List) so that each record's
// layout is written down once, in the *Fields functions below, for both directions.
class Writer {
 public:
  std::vector<uint8_t> out;

  template <class Wire, class T>
  void Int(const T& v) {
    auto w = static_cast<uint64_t>(static_cast<Wire>(v));
    for (size_t k = 0; k < sizeof(Wire); ++k) out.push_back(uint8_t(w >> (8 * k)));
  }
  void F64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    Int<uint64_t>(v);
  }
  void Str(const std::u16string& s) {
    Int<uint32_t>(s.size());
    for (char16_t c : s) Int<uint16_t>(c);
  }
  void Guid(const GUID& g) {
    Int<uint32_t>(g.Data1);
    Int<uint16_t>(g.Data2);
    Int<uint16_t>(g.Data3);
    for (uint8_t b : g.Data4) Int<uint8_t>(b);
  }
  void Type(const TypeDesc& t) {
    Int<uint16_t>(t.vt);
    if (t.vt == VT_PTR || t.vt == VT_SAFEARRAY) {
      Int<uint8_t>(t.inner ? 1 : 0);
      if (t.inner) Type(*t.inner);
    } else if (t.vt == VT_USERDEFINED) {
      Int<uint32_t>(t.href);
    }
  }
  void Const(const Constant& c) {
    Int<uint16_t>(c.vt);
    Int<uint64_t>(c.i);
    F64(c.r);
    Str(c.s);
  }
  template <class E, class Each>
  void List(const std::vector<E>& v, size_t /*minSize*/, Each each) {
    Int<uint32_t>(v.size());
    for (const E& e : v) each(e);
  }
};

// Reads fail soft: the first out-of-bounds or invalid read sets ok = false, and later reads give
// zeros, so the parser can run to a checkpoint and report one error.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok = true;

  void Fail() { ok = false; }
  size_t Remaining() const { return ok ? n_ - pos_ : 0; }

  template <class Wire, class T>
  void Int(T& v) {
    uint64_t w = 0;
    if (!ok || n_ - pos_ < sizeof(Wire)) {
      Fail();
    } else {
      for (size_t k = 0; k < sizeof(Wire); ++k) w |= uint64_t(p_[pos_++]) << (8 * k);
    }
    v = static_cast<T>(static_cast<Wire>(w));
  }
  template <class Wire>
  Wire Get() {
    Wire v;
    Int<Wire>(v);
    return v;
  }
  void F64(double& d) {
    uint64_t v = Get<uint64_t>();
    std::memcpy(&d, &v, sizeof d);
  }
  // A count of elements each at least minSize bytes long: larger than the rest of the data is
  // corrupt, which also keeps a hostile count from allocating.
  uint32_t Count(size_t minSize) {
    uint32_t c = Get<uint32_t>();
    if (ok && size_t(c) * minSize > Remaining()) Fail();
    return ok ? c : 0;
  }
  void Str(std::u16string& s) {
    uint32_t len = Count(2);
    s.clear();
    s.reserve(len);
    for (uint32_t i = 0; i < len && ok; ++i) s.push_back(char16_t(Get<uint16_t>()));
  }
  void Guid(GUID& g) {
    Int<uint32_t>(g.Data1);
    Int<uint16_t>(g.Data2);
    Int<uint16_t>(g.Data3);
    for (uint8_t& b : g.Data4) Int<uint8_t>(b);
  }
  void Type(TypeDesc& t, int depth = 0) {
    if (depth > kMaxTypeDepth) {
      Fail();
      return;
    }
    Int<uint16_t>(t.vt);
    if (t.vt == VT_PTR || t.vt == VT_SAFEARRAY) {
      if (Get<uint8_t>()) {
        t.inner = std::make_shared<TypeDesc>();
        Type(*t.inner, depth + 1);
      }
    } else if (t.vt == VT_USERDEFINED) {
      Int<uint32_t>(t.href);
    }
  }
  void Const(Constant& c) {
    Int<uint16_t>(c.vt);
    Int<uint64_t>(c.i);
    F64(c.r);
    Str(c.s);
  }
  template <class E, class Each>
  void List(std::vector<E>& v, size_t minSize, Each each) {
    uint32_t n = Count(minSize);
    for (uint32_t i = 0; i < n && ok; ++i) each(v.emplace_back());
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

// The records' layouts; P is the record, const when writing.
template <class Io, class P>
void ParamFields(Io& io, P& p) {
  io.Str(p.name);
  io.Type(p.type);
  io.template Int<uint16_t>(p.flags);
  io.Const(p.defaultValue);
}

template <class Io, class F>
void FuncFields(Io& io, F& f) {
  io.template Int<uint32_t>(f.memid);
  io.Str(f.name);
  io.Str(f.helpString);
  io.template Int<uint32_t>(f.invkind);
  io.template Int<uint32_t>(f.funckind);
  io.template Int<uint32_t>(f.callconv);
  io.template Int<uint16_t>(f.vtableSlot);
  io.template Int<uint16_t>(f.funcFlags);
  io.Type(f.result);
  io.List(f.params, 8, [&](auto& p) { ParamFields(io, p); });
  io.template Int<uint16_t>(f.optionalCount);
}

template <class Io, class V>
void VarFields(Io& io, V& v) {
  io.template Int<uint32_t>(v.memid);
  io.Str(v.name);
  io.Str(v.helpString);
  io.template Int<uint32_t>(v.varkind);
  io.template Int<uint16_t>(v.varFlags);
  io.Type(v.type);
  io.Const(v.value);
}

template <class Io, class T>
void TypeFields(Io& io, T& t) {
  io.template Int<uint8_t>(t.kind);
  io.Str(t.name);
  io.Str(t.helpString);
  io.Guid(t.guid);
  io.template Int<uint16_t>(t.majorVersion);
  io.template Int<uint16_t>(t.minorVersion);
  io.template Int<uint16_t>(t.typeFlags);
  io.template Int<uint16_t>(t.vtableSlots);
  io.List(t.impls, 8, [&](auto& i) {
    io.template Int<uint32_t>(i.href);
    io.template Int<uint32_t>(i.flags);
  });
  io.List(t.funcs, 20, [&](auto& f) { FuncFields(io, f); });
  io.List(t.vars, 20, [&](auto& v) { VarFields(io, v); });
  io.Type(t.aliased);
}

// Everything after the magic and the format version.
template <class Io, class L>
void LibFields(Io& io, L& lib) {
  io.Guid(lib.libid);
  io.Str(lib.name);
  io.Str(lib.helpString);
  io.Str(lib.helpFile);
  io.template Int<uint32_t>(lib.lcid);
  io.template Int<uint16_t>(lib.majorVersion);
  io.template Int<uint16_t>(lib.minorVersion);
  io.template Int<uint16_t>(lib.libFlags);
  io.template Int<uint32_t>(lib.syskind);
  io.List(lib.imports, 40, [&](auto& i) {
    io.Guid(i.libid);
    io.template Int<uint16_t>(i.majorVersion);
    io.template Int<uint16_t>(i.minorVersion);
    io.Guid(i.guid);
    io.Str(i.name);
  });
  io.List(lib.types, 40, [&](auto& t) { TypeFields(io, t); });
}

// The kinds and counts that the readers index or switch on without checking again.
bool KindsValid(const TypeLib& lib) {
  for (const TypeInfo& t : lib.types) {
    if (uint8_t(t.kind) > uint8_t(TypeKind::Union)) return false;
    for (const Func& f : t.funcs) {
      if (f.optionalCount < 0 || size_t(f.optionalCount) > f.params.size()) return false;
      switch (f.invkind) {
        case 1: case 2: case 4: case 8: break;
        default: return false;
      }
    }
    for (const Var& v : t.vars)
      if (v.varkind < 0 || v.varkind > 3) return false;
  }
  return true;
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
  for (uint8_t b : kMagic) w.Int<uint8_t>(b);
  w.Int<uint16_t>(kFormatVersion);
  w.Int<uint16_t>(0);
  LibFields(w, lib);
  return std::move(w.out);
}

HRESULT Deserialize(const void* data, size_t size, TypeLib& out) {
  if (!data && size) return E_INVALIDARG;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (size < 8 || std::memcmp(p, kMagic, 4) != 0) return TYPE_E_UNSUPFORMAT;
  Reader r(p + 4, size - 4);
  if (r.Get<uint16_t>() != kFormatVersion) return TYPE_E_UNSUPFORMAT;
  r.Get<uint16_t>();
  TypeLib lib;
  LibFields(r, lib);
  if (!r.ok || r.Remaining() != 0) return TYPE_E_INVDATAREAD;
  if (!KindsValid(lib) || !RefsValid(lib)) return TYPE_E_INVDATAREAD;
  out = std::move(lib);
  return S_OK;
}

}  // namespace platform::tlb
