#include "parser.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "attributes.h"
#include "base_types.h"
#include "builtin_interfaces.h"
#include "constants.h"
#include "diagnostics.h"
#include "lexer.h"

namespace idlc {

namespace {

// Which attributes each kind of declaration takes.
const std::set<std::string> kLibraryAttrs = {"uuid", "version", "helpstring", "lcid", "hidden", "restricted"};
const std::set<std::string> kInterfaceAttrs = {"uuid",      "version",       "helpstring", "object",
                                               "dual",      "oleautomation", "nonextensible", "hidden",
                                               "restricted", "pointer_default", "local"};
const std::set<std::string> kDispinterfaceAttrs = {"uuid", "version", "helpstring", "hidden", "restricted",
                                                   "nonextensible"};
const std::set<std::string> kCoClassAttrs = {"uuid", "version", "helpstring", "hidden", "restricted"};
const std::set<std::string> kCoClassItemAttrs = {"default", "source", "restricted"};
const std::set<std::string> kMethodAttrs = {"id",     "propget",    "propput", "propputref", "helpstring",
                                            "hidden", "restricted", "local"};
const std::set<std::string> kPropertyAttrs = {"id", "helpstring", "hidden", "restricted"};
const std::set<std::string> kParamAttrs = {"in", "out", "retval", "optional", "defaultvalue", "lcid"};
const std::set<std::string> kEnumAttrs = {"uuid", "version", "helpstring", "hidden", "restricted"};
const std::set<std::string> kEnumConstantAttrs = {"helpstring"};

class Parser {
 public:
  Parser(const std::string& source, Module& m) : lex_(source), constants_(lex_), m_(m) {}

  void Run() {
    while (lex_.Peek().kind != Token::End) TopLevel(m_.items, false);
    m_.lastLine = lex_.Line();
  }

 private:
  // ---- names ----
  Interface* FindInterface(const std::string& name) {
    auto it = interfaces_.find(name);
    return it == interfaces_.end() ? nullptr : it->second;
  }
  // Interfaces, enumerations, coclasses and base types share one namespace, so a spelling has at
  // most one meaning and the order in which ParseType tries the kinds does not matter.
  void CheckNameFree(const std::string& name, int line) {
    if (interfaces_.count(name) || enums_.count(name) || coclasses_.count(name) || FindBaseType(name))
      Fail(line, "'" + name + "' is already defined");
  }
  // The interface of that name, made as an undefined forward declaration when new.
  Interface* DeclareInterface(const Token& name, bool dispinterface) {
    // A known name returns the entry made earlier, so pointers taken after a forward declaration
    // see the body once InterfaceDefinition fills it in.
    Interface* i = FindInterface(name.text);
    if (!i) {
      CheckNameFree(name.text, name.line);
      i = &m_.interfaces.emplace_back();
      i->name = name.text;
      i->line = name.line;
      i->dispinterface = dispinterface;
      interfaces_[name.text] = i;
    } else if (i->dispinterface != dispinterface) {
      // Both kinds sit in one map, so "interface IA;" followed by "dispinterface IA" fails here
      // instead of making a second entry.
      Fail(name.line, "'" + name.text + "' is " + (i->dispinterface ? "a dispinterface" : "an interface"));
    }
    return i;
  }
  // Enters imported interfaces as already defined but adds no Item for them, so they serve as
  // types and bases without being listed among the file's definitions.
  void AddBuiltins(const std::vector<const BuiltinInterface*>& list) {
    for (const BuiltinInterface* b : list) {
      // Names already present are passed over, so importing a file twice, or two files with an
      // interface in common, leaves one entry and does not disturb pointers to it.
      if (FindInterface(b->name)) continue;
      Interface& i = m_.interfaces.emplace_back();
      i.name = b->name;
      i.builtin = true;
      i.defined = true;
      i.builtinSlots = b->slots;
      i.iid = b->iid;
      // The base is looked up among the entries made so far, so a list has to name a base ahead of
      // the interfaces derived from it. Otherwise base stays null and Level returns 0.
      i.base = b->base ? FindInterface(b->base) : nullptr;
      i.attrs.uuid = b->iid;
      i.attrs.names = {"object"};
      interfaces_[b->name] = &i;
    }
  }

  // ---- types ----
  TypeRef ParseType() {
    // Reads const, the type and its trailing stars, but leaves the declared name to the caller.
    TypeRef t;
    t.line = lex_.Line();
    t.isConst = lex_.AcceptIdent("const");
    Token first = lex_.ExpectIdent("a type");
    if (first.text == "SAFEARRAY") {
      lex_.Expect('(');
      t.kind = TypeRef::SafeArray;
      // The element is a complete type of its own, so SAFEARRAY(IUnknown*) recurses here and the
      // element has already passed the checks at the end of this method.
      t.element = std::make_shared<TypeRef>(ParseType());
      if (t.element->kind == TypeRef::Base && t.element->base->vt == VT_VOID && t.element->pointers == 0)
        Fail(t.line, "SAFEARRAY of void");
      lex_.Expect(')');
    } else if (first.text == "enum") {
      Token name = lex_.ExpectIdent("an enumeration name");
      auto it = enums_.find(name.text);
      // Enumerations have no forward form, so this works only below the definition. Either the tag
      // or the typedef name will do, as both are keys of the map.
      if (it == enums_.end()) Fail(name.line, "unknown enumeration '" + name.text + "'");
      t.kind = TypeRef::EnumType;
      t.enumType = it->second;
    } else if (first.text == "struct" || first.text == "union") {
      Fail(first.line, "structures and unions are not supported");
    } else {
      std::string spelling = first.text;
      // A sign keyword is joined with the size word after it into one spelling for FindBaseType,
      // and alone it stands for int. "unsigned long x" gives "unsigned long" and "unsigned x"
      // gives "unsigned int", with x left in the stream as the name.
      if (spelling == "unsigned" || spelling == "signed") {
        const Token& next = lex_.Peek();
        static const std::set<std::string> kSized = {"char", "short", "int", "long", "hyper", "__int64"};
        if (next.kind == Token::Ident && kSized.count(next.text))
          spelling += " " + lex_.Next().text;
        else
          spelling += " int";
      }
      // Consumes the redundant int of forms such as "long int" or "unsigned short int". Left in
      // the stream, it would be taken for the name of the parameter or member.
      if ((first.text == "short" || first.text == "long" || spelling == "unsigned short" ||
           spelling == "unsigned long") &&
          lex_.Peek().IsIdent("int"))
        lex_.Next();
      if (const BaseType* b = FindBaseType(spelling)) {
        t.kind = TypeRef::Base;
        t.base = b;
      } else if (auto e = enums_.find(spelling); e != enums_.end()) {
        t.kind = TypeRef::EnumType;
        t.enumType = e->second;
      } else if (Interface* i = FindInterface(spelling)) {
        t.kind = TypeRef::InterfaceType;
        t.iface = i;
      } else {
        Fail(first.line, "unknown type '" + spelling + "'");
      }
    }
    // const may also follow the type name, as in "VARIANT const *"; both positions set the same
    // flag.
    if (lex_.AcceptIdent("const")) t.isConst = true;
    while (lex_.Accept('*')) ++t.pointers;
    // The binary type library bounds the nesting of pointers and arrays; stay well inside it.
    int depth = t.pointers;
    // Each array level adds one plus the pointers on its element: SAFEARRAY(long*)* counts 1 for
    // the outer star and 1 + 1 for the element, 3 in all.
    for (const TypeRef* e = t.element.get(); e; e = e->element.get()) depth += e->pointers + 1;
    if (depth > 16) Fail(t.line, "type nests more than 16 pointers and arrays");
    // The type library builder depends on this: for IUnknown and IDispatch it takes one pointer
    // off without testing for zero.
    if (t.kind == TypeRef::InterfaceType && t.pointers == 0)
      Fail(t.line, "interface '" + t.iface->name + "' can only be used through a pointer");
    return t;
  }
  static bool IsVoid(const TypeRef& t) { return t.kind == TypeRef::Base && t.base->vt == VT_VOID && t.pointers == 0; }

  // ---- methods ----
  std::vector<Param> ParseParams() {
    std::vector<Param> params;
    lex_.Expect('(');
    if (lex_.Accept(')')) return params;
    do {
      Param p;
      p.line = lex_.Line();
      p.attrs = ParseAttributes(lex_, constants_, kParamAttrs, "a parameter");
      p.type = ParseType();
      if (IsVoid(p.type)) {
        // A lone (void) means no parameters: the loop ends before anything is added, and the
        // closing parenthesis is consumed below. With an attribute, a name or an earlier
        // parameter, void is an error, while void* counts as an ordinary pointer.
        if (params.empty() && p.attrs.names.empty() && lex_.Peek().IsPunct(')')) break;
        Fail(p.line, "a parameter cannot be void");
      }
      // The name is optional; without one p.name stays empty, and messages about the parameter
      // then show ''.
      if (lex_.Peek().kind == Token::Ident) p.name = lex_.Next().text;
      if (lex_.Peek().IsPunct('[')) Fail(lex_.Line(), "array parameters are not supported");
      params.push_back(std::move(p));
    } while (lex_.Accept(','));
    lex_.Expect(')');
    return params;
  }
  // Called once the whole parameter list is known, because the rules for [retval] and for optional
  // parameters depend on position.
  void CheckMethod(const Method& m) {
    int accessors = m.attrs.Has("propget") + m.attrs.Has("propput") + m.attrs.Has("propputref");
    if (accessors > 1) Fail(m.line, "method '" + m.name + "' has more than one of propget, propput, propputref");
    if ((m.attrs.Has("propput") || m.attrs.Has("propputref")) && m.params.empty())
      Fail(m.line, "property '" + m.name + "' is set without a parameter");
    bool seenOptional = false;
    for (size_t k = 0; k < m.params.size(); ++k) {
      const Param& p = m.params[k];
      const Attributes& a = p.attrs;
      bool out = a.Has("out");
      if (out && p.type.pointers == 0) Fail(p.line, "[out] parameter '" + p.name + "' must be a pointer");
      if (a.Has("retval")) {
        if (!out) Fail(p.line, "[retval] parameter '" + p.name + "' must also be [out]");
        if (k + 1 != m.params.size()) Fail(p.line, "[retval] parameter '" + p.name + "' must be the last one");
      }
      // A default value makes a parameter optional even without the attribute. After the first
      // such parameter only [lcid] and [retval] ones may be neither: ([optional] VARIANT a, [lcid]
      // long l, [out, retval] long* r) passes, while ([optional] VARIANT a, long b) fails at b.
      if (a.Has("optional") || a.defaultValue) {
        seenOptional = true;
      } else if (seenOptional && !a.Has("retval") && !a.Has("lcid")) {
        Fail(p.line, "parameter '" + p.name + "' follows an optional parameter but is not optional");
      }
    }
  }
  Method ParseMethod() {
    Method m;
    m.line = lex_.Line();
    m.attrs = ParseAttributes(lex_, constants_, kMethodAttrs, "a method");
    m.result = ParseType();
    Token name = lex_.ExpectIdent("a method name");
    m.name = name.text;
    m.line = name.line;
    m.params = ParseParams();
    lex_.Expect(';');
    CheckMethod(m);
    return m;
  }

  // ---- definitions ----
  void Definition(const Attributes& attrs, std::vector<Item>& into, bool inLibrary) {
    Token kw = lex_.ExpectIdent("a definition");
    if (kw.text == "interface" || kw.text == "dispinterface") {
      InterfaceDefinition(attrs, kw.text == "dispinterface", into, inLibrary);
    } else if (kw.text == "coclass") {
      CoClassDefinition(attrs, into);
    } else if (kw.text == "typedef") {
      // Attributes may stand before typedef or between typedef and enum, but not in both places.
      // The inner list is checked against the enumeration's set while it is read, the outer one
      // later in EnumDefinition.
      Attributes inner = ParseAttributes(lex_, constants_, kEnumAttrs, "an enumeration");
      if (!attrs.names.empty() && !inner.names.empty()) Fail(inner.line, "attributes given twice");
      Token e = lex_.ExpectIdent("'enum'");
      if (e.text != "enum") Fail(e.line, "only enumerations can be declared with typedef");
      EnumDefinition(inner.names.empty() ? attrs : inner, true, into);
    } else if (kw.text == "enum") {
      EnumDefinition(attrs, false, into);
    } else if (kw.text == "library") {
      if (inLibrary) Fail(kw.line, "library blocks cannot be nested");
      LibraryDefinition(attrs, into);
    } else {
      Fail(kw.line, "unexpected " + Lexer::Describe(kw));
    }
  }
  // TopLevel reads the attributes before it knows what they belong to and so accepts a wider set;
  // each kind of definition narrows it here.
  void CheckAttrs(const Attributes& a, const std::set<std::string>& allowed, const char* where) {
    for (const std::string& n : a.names)
      if (!allowed.count(n)) Fail(a.line, "attribute '" + n + "' is not allowed on " + where);
  }
  void InterfaceDefinition(const Attributes& attrs, bool disp, std::vector<Item>& into, bool inLibrary) {
    Token name = lex_.ExpectIdent(disp ? "a dispinterface name" : "an interface name");
    Interface* i = DeclareInterface(name, disp);
    if (lex_.Accept(';')) {  // a forward declaration, or in a library a reference to bring it in
      if (!attrs.names.empty()) Fail(attrs.line, "a forward declaration takes no attributes");
      // Outside a library a forward declaration leaves no Item; its only trace is the entry
      // DeclareInterface made.
      if (inLibrary) into.push_back({Item::InterfaceRef, i, nullptr, nullptr, {}, name.line});
      return;
    }
    CheckAttrs(attrs, disp ? kDispinterfaceAttrs : kInterfaceAttrs, disp ? "a dispinterface" : "an interface");
    // Tested only after the forward form has returned, so naming a defined or built-in interface
    // again with just a semicolon is accepted and only a second body is refused.
    if (i->defined) Fail(name.line, "'" + name.text + "' is already defined");
    if (!attrs.uuid) Fail(name.line, "'" + name.text + "' has no uuid");
    i->defined = true;
    i->attrs = attrs;
    i->iid = *attrs.uuid;
    i->line = name.line;
    if (disp) {
      DispinterfaceBody(*i);
    } else {
      if (!lex_.Accept(':')) Fail(name.line, "interface '" + name.text + "' needs a base interface");
      Token base = lex_.ExpectIdent("a base interface");
      Interface* b = FindInterface(base.text);
      if (!b || b->dispinterface) Fail(base.line, "unknown base interface '" + base.text + "'");
      if (!b->defined) Fail(base.line, "base interface '" + base.text + "' is declared but not defined");
      i->base = b;
      lex_.Expect('{');
      while (!lex_.Accept('}')) i->methods.push_back(ParseMethod());
      CheckIds(*i);
    }
    lex_.Accept(';');
    into.push_back({Item::InterfaceDef, i, nullptr, nullptr, {}, name.line});
  }
  void DispinterfaceBody(Interface& i) {
    lex_.Expect('{');
    // Either section may be left out, but properties has to come before methods, since nothing
    // looks for it again afterwards.
    if (lex_.AcceptIdent("properties")) {
      lex_.Expect(':');
      while (!lex_.Peek().IsIdent("methods") && !lex_.Peek().IsPunct('}')) {
        Property p;
        p.attrs = ParseAttributes(lex_, constants_, kPropertyAttrs, "a property");
        p.type = ParseType();
        Token n = lex_.ExpectIdent("a property name");
        p.name = n.text;
        p.line = n.line;
        lex_.Expect(';');
        i.properties.push_back(std::move(p));
      }
    }
    if (lex_.AcceptIdent("methods")) {
      lex_.Expect(':');
      while (!lex_.Peek().IsPunct('}')) i.methods.push_back(ParseMethod());
    }
    lex_.Expect('}');
    // ParseMethod uses one attribute set for both kinds of interface, so the one attribute that a
    // dispinterface method may not have is refused afterwards.
    for (const Method& m : i.methods)
      if (m.attrs.Has("local")) Fail(m.line, "attribute 'local' is not allowed on a dispinterface method");
    CheckIds(i);
  }
  // Two members share an id only as accessors of one property.
  void CheckIds(const Interface& i) {
    struct Seen {
      // Points at the name inside the interface, whose members do not change during the check. The
      // lambda takes name by reference for the same reason: the address of a copy would dangle.
      const std::string* name;
      std::string kind;
    };
    std::map<int32_t, std::vector<Seen>> ids;
    auto kindOf = [](const Attributes& a) {
      return a.Has("propget") ? "get" : a.Has("propput") ? "put" : a.Has("propputref") ? "putref" : "";
    };
    auto check = [&](const Attributes& a, const std::string& name, int line, std::string kind) {
      if (!a.id) return;
      for (const Seen& s : ids[*a.id]) {
        // Sharing needs the same name and two different, non-empty kinds. With id(1) on a propget
        // Count, a propput Count may use id(1) too, but a second propget Count, a plain method
        // Count or a propput of another name fails.
        if (*s.name != name || kind.empty() || s.kind.empty() || s.kind == kind)
          Fail(line, "id(" + std::to_string(*a.id) + ") of '" + name + "' is already used by '" + *s.name + "'");
      }
      ids[*a.id].push_back({&name, kind});
    };
    for (const Property& p : i.properties) check(p.attrs, p.name, p.line, "");
    for (const Method& m : i.methods) check(m.attrs, m.name, m.line, kindOf(m.attrs));
  }
  void CoClassDefinition(const Attributes& attrs, std::vector<Item>& into) {
    Token name = lex_.ExpectIdent("a coclass name");
    CheckAttrs(attrs, kCoClassAttrs, "a coclass");
    CheckNameFree(name.text, name.line);
    if (!attrs.uuid) Fail(name.line, "'" + name.text + "' has no uuid");
    CoClass& c = m_.coclasses.emplace_back();
    c.name = name.text;
    c.attrs = attrs;
    c.line = name.line;
    // Registered only to reserve the name: ParseType does not search this map, so a coclass cannot
    // be used as a type.
    coclasses_[name.text] = &c;
    lex_.Expect('{');
    while (!lex_.Accept('}')) {
      CoClassItem item;
      item.attrs = ParseAttributes(lex_, constants_, kCoClassItemAttrs, "a coclass member");
      Token kw = lex_.ExpectIdent("'interface' or 'dispinterface'");
      if (kw.text != "interface" && kw.text != "dispinterface")
        Fail(kw.line, "expected 'interface' or 'dispinterface' but found " + Lexer::Describe(kw));
      Token iname = lex_.ExpectIdent("an interface name");
      Interface* i = FindInterface(iname.text);
      // A forward declaration is enough at this point; if the interface is still undefined when
      // the type library builder reaches the coclass, the error comes from there.
      if (!i) Fail(iname.line, "unknown interface '" + iname.text + "'");
      if (i->dispinterface != (kw.text == "dispinterface"))
        Fail(iname.line, "'" + iname.text + "' is " + (i->dispinterface ? "a dispinterface" : "an interface"));
      item.iface = i;
      item.line = iname.line;
      lex_.Expect(';');
      c.items.push_back(std::move(item));
    }
    lex_.Accept(';');
    into.push_back({Item::CoClassDef, nullptr, nullptr, &c, {}, name.line});
  }
  void EnumDefinition(const Attributes& attrs, bool isTypedef, std::vector<Item>& into) {
    CheckAttrs(attrs, kEnumAttrs, "an enumeration");
    std::string tag;
    int line = lex_.Line();
    if (lex_.Peek().kind == Token::Ident) {
      Token t = lex_.Next();
      tag = t.text;
      line = t.line;
    }
    if (!isTypedef && tag.empty()) Fail(line, "an enumeration needs a name");
    Enum e;
    e.attrs = attrs;
    lex_.Expect('{');
    int64_t next = 0;
    std::set<std::string> names;
    while (!lex_.Accept('}')) {
      EnumConstant c;
      c.attrs = ParseAttributes(lex_, constants_, kEnumConstantAttrs, "an enumeration constant");
      Token n = lex_.ExpectIdent("an enumeration constant");
      c.name = n.text;
      c.line = n.line;
      // Constants of all enumerations share one namespace, separate from the type names that
      // CheckNameFree covers.
      if (constants_.Defines(c.name)) Fail(n.line, "constant '" + c.name + "' is already defined");
      // Without a value a constant is one more than the one before it, starting at 0: { A, B = 5,
      // C } gives 0, 5 and 6. next has 64 bits so that the step past 2147483647 does not overflow;
      // the casts then wrap it to -2147483648.
      c.value = lex_.Accept('=') ? constants_.Int32Expr() : int32_t(uint32_t(next));
      next = int64_t(c.value) + 1;
      // Defined at once, so that a name repeated within the same enumeration is caught too.
      constants_.Define(c.name, c.value);
      e.constants.push_back(std::move(c));
      // After a comma the loop condition looks for the closing brace again, which is why a
      // trailing comma as in { A, B, } is accepted.
      if (!lex_.Accept(',')) {
        lex_.Expect('}');
        break;
      }
    }
    std::string name = tag;
    if (isTypedef) {
      Token n = lex_.ExpectIdent("the name of the enumeration");
      name = n.text;
      line = n.line;
      if (lex_.Peek().IsPunct('*') || lex_.Peek().IsPunct(',')) Fail(line, "only a single typedef name is supported");
    }
    lex_.Expect(';');
    CheckNameFree(name, line);
    // Tag and typedef name both become keys for the type, so both must be free. The comparison
    // skips a second check when they are the same.
    if (!tag.empty() && tag != name) CheckNameFree(tag, line);
    e.name = name;
    // The tag is filled in even when none was written, so users of the Enum need not handle an
    // empty one.
    e.tag = tag.empty() ? name : tag;
    e.line = line;
    Enum* stored = &m_.enums.emplace_back(std::move(e));
    enums_[name] = stored;
    if (!tag.empty()) enums_[tag] = stored;
    into.push_back({Item::EnumDef, nullptr, stored, nullptr, {}, line});
  }
  void LibraryDefinition(const Attributes& attrs, std::vector<Item>& into) {
    Token name = lex_.ExpectIdent("a library name");
    CheckAttrs(attrs, kLibraryAttrs, "a library");
    if (m_.library) Fail(name.line, "only one library block is allowed");
    if (!attrs.uuid) Fail(name.line, "library '" + name.text + "' has no uuid");
    CheckNameFree(name.text, name.line);
    m_.library.emplace();
    m_.library->name = name.text;
    m_.library->attrs = attrs;
    m_.library->line = name.line;
    into.push_back({Item::LibraryDef, nullptr, nullptr, nullptr, {}, name.line});
    lex_.Expect('{');
    // Collected apart from the file's list, because the contents end up in two lists that differ.
    std::vector<Item> items;
    while (!lex_.Accept('}')) {
      if (lex_.Peek().kind == Token::End) Fail(lex_.Line(), "library '" + name.text + "' is not closed");
      TopLevel(items, true);
    }
    lex_.Accept(';');
    // The file's list takes definitions and quotes but no bare references, which bring in an
    // interface without defining it. The copy has to come before the move below empties items.
    for (const Item& i : items) {
      if (i.kind != Item::InterfaceRef) into.push_back(i);
    }
    m_.library->items = std::move(items);
  }

  // ---- statements that may appear at file level and in a library ----
  void TopLevel(std::vector<Item>& into, bool inLibrary) {
    // Statements that take no attributes are recognised by their first token. Everything else is
    // read as attributes and a definition, so an attribute list in front of import ends in
    // Definition, which refuses the keyword.
    const Token& t = lex_.Peek();
    if (t.IsPunct(';')) {
      lex_.Next();
    } else if (t.IsIdent("import")) {
      Token kw = lex_.Next();
      if (inLibrary) Fail(kw.line, "import is not allowed inside a library block");
      do {
        Token file = lex_.ExpectString("a file name");
        auto list = BuiltinsOfImport(file.text);
        if (list.empty()) Fail(file.line, "cannot import '" + file.text + "': only oaidl.idl, ocidl.idl and unknwn.idl are known");
        AddBuiltins(list);
      } while (lex_.Accept(','));
      lex_.Expect(';');
    } else if (t.IsIdent("importlib")) {
      Token kw = lex_.Next();
      if (!inLibrary) Fail(kw.line, "importlib is only allowed inside a library block");
      lex_.Expect('(');
      Token file = lex_.ExpectString("a type library name");
      auto list = BuiltinsOfImportLib(file.text);
      if (list.empty()) Fail(file.line, "cannot import type library '" + file.text + "': only stdole2.tlb is known");
      AddBuiltins(list);
      lex_.Expect(')');
      lex_.Expect(';');
    } else if (t.IsIdent("cpp_quote")) {
      Token kw = lex_.Next();
      lex_.Expect('(');
      Item q{Item::CppQuote, nullptr, nullptr, nullptr, lex_.ExpectString("a string").text, kw.line};
      lex_.Expect(')');
      lex_.Accept(';');
      into.push_back(q);
    } else if (t.IsIdent("midl_pragma")) {
      lex_.Next();
      lex_.ExpectIdent("a pragma");
      lex_.Expect('(');
      // Skips to the matching parenthesis: for "(a(b)c)" depth runs 1, 2, 1, 0. The test for the
      // end of input is what stops the loop when the parenthesis is never closed.
      for (int depth = 1; depth > 0;) {
        Token x = lex_.Next();
        if (x.kind == Token::End) Fail(x.line, "midl_pragma is not closed");
        depth += x.IsPunct('(') - x.IsPunct(')');
      }
      lex_.Accept(';');
    } else {
      Attributes attrs = ParseAttributes(lex_, constants_, kAllAttrs(), "a definition");
      Definition(attrs, into, inLibrary);
    }
  }
  // The union of the sets of all definitions. The dispinterface set is not merged in because each
  // of its entries is already in the interface set; one added to it alone would be refused here
  // before CheckAttrs saw it.
  static const std::set<std::string>& kAllAttrs() {
    static const std::set<std::string> all = [] {
      std::set<std::string> s = kInterfaceAttrs;
      s.insert(kLibraryAttrs.begin(), kLibraryAttrs.end());
      s.insert(kCoClassAttrs.begin(), kCoClassAttrs.end());
      s.insert(kEnumAttrs.begin(), kEnumAttrs.end());
      return s;
    }();
    return all;
  }

  // Members are initialised in the order they are declared, and constants_ is constructed from
  // lex_, so lex_ has to stay first.
  Lexer lex_;
  ConstantReader constants_;
  Module& m_;
  // These maps own nothing; they point to objects in the Module, which has to outlive the parser.
  // An enumeration with both a tag and a typedef name has two keys for one object.
  std::map<std::string, Interface*> interfaces_;
  std::map<std::string, Enum*> enums_;
  std::map<std::string, CoClass*> coclasses_;
};

}  // namespace

// When a fault throws, module keeps whatever was read before it and is not a usable result.
void Parse(const std::string& source, Module& module) { Parser(source, module).Run(); }

}  // namespace idlc
