// Malformed inputs: each stops with "file:line: message", a non-zero exit and no output file.
#include <gtest/gtest.h>

#include "run_idlc.h"
#include "support/temp_dir.h"

using idlc_test::ListDir;
using idlc_test::RunIdlc;
using idlc_test::WriteFile;

namespace {

// Written without brackets, so that other attributes can stand before it, as in Iface, or after
// it, as in the helpstring rows.
const char kUuid[] = "uuid(11111111-2222-3333-4444-555555555555)";

// One malformed input and the single diagnostic it must produce.
struct BadCase {
  // Names the test once its punctuation is replaced, and labels failures.
  const char* what;
  std::string idl;
  int line;
  // The exact text after "file:line: ", without the final newline.
  const char* message;
};

std::string Iface(const std::string& attrs, const std::string& body) {
  return "import \"oaidl.idl\";\n[object, " + attrs + std::string(kUuid) + "]\ninterface IA : IDispatch {\n" + body +
         "};\n";
}

// Asks for all four kinds of output, so that a failing run has every chance to leave a file
// behind.
std::vector<std::string> AllOutputs(const std::string& dir) {
  return {"--header", dir + "/Bad.h", "--iid", dir + "/Bad_i.cpp", "--proxy", dir + "/Bad_p.cpp",
          "--tlb",    dir + "/Bad.tlb"};
}

std::vector<std::string> Args(const std::string& input, const std::string& dir) {
  std::vector<std::string> args = {input};
  for (const std::string& a : AllOutputs(dir)) args.push_back(a);
  return args;
}

// Opens a library block and leaves it open, so the text that uses it must supply the closing
// brace. It takes up exactly one line. It must stay above kCases, whose initializers read it and
// run in order of definition.
const std::string kLib = std::string("[") + kUuid + "] library L { importlib(\"stdole2.tlb\");\n";

const BadCase kCases[] = {
    {"missing semicolon", Iface("", "  HRESULT F()\n"), 5, "expected ';' but found '}'"},
    {"unknown type", Iface("", "  HRESULT F([in] Widget w);\n"), 4, "unknown type 'Widget'"},
    {"unknown attribute", Iface("", "  [id(1), shiny] HRESULT F();\n"), 4, "unknown attribute 'shiny'"},
    {"attribute in the wrong place", Iface("", "  [retval] HRESULT F();\n"), 4,
     "attribute 'retval' is not allowed on a method"},
    {"duplicate attribute", Iface("dual, dual, ", ""), 2, "duplicate attribute 'dual'"},
    {"interface without uuid", "import \"oaidl.idl\";\n[object]\ninterface IA : IDispatch {};\n", 3,
     "'IA' has no uuid"},
    {"malformed uuid", "import \"oaidl.idl\";\n[object, uuid(1234-56)]\ninterface IA : IDispatch {};\n", 2,
     "malformed uuid '1234-56'"},
    {"retval not last", Iface("", "  HRESULT F([out, retval] long* a,\n            [in] long b);\n"), 4,
     "[retval] parameter 'a' must be the last one"},
    {"retval not out", Iface("", "  HRESULT F([in, retval] long* a);\n"), 4,
     "[retval] parameter 'a' must also be [out]"},
    {"out by value", Iface("", "  HRESULT F([out] long a);\n"), 4, "[out] parameter 'a' must be a pointer"},
    {"required after optional", Iface("", "  HRESULT F([in, optional] VARIANT a, [in] long b);\n"), 4,
     "parameter 'b' follows an optional parameter but is not optional"},
    {"propput without value", Iface("", "  [propput] HRESULT P();\n"), 4, "property 'P' is set without a parameter"},
    {"helpstring cut inside a character",
     "import \"oaidl.idl\";\n[" + std::string(kUuid) + ", helpstring(\"caf\xC3\")]\nlibrary L {};\n", 2,
     "string is not valid UTF-8"},
    {"helpstring with an encoded surrogate",
     "import \"oaidl.idl\";\n[" + std::string(kUuid) + ", helpstring(\"\xED\xA0\x80\")]\nlibrary L {};\n", 2,
     "string is not valid UTF-8"},
    {"duplicate dispid", Iface("", "  [id(3)] HRESULT F();\n  [id(3)] HRESULT G();\n"), 5,
     "id(3) of 'G' is already used by 'F'"},
    {"string default for a number", Iface("", "  HRESULT F([in, defaultvalue(\"x\")] long a);\n"), 4,
     "defaultvalue of 'a' must be an integer"},
    {"number default for a string", Iface("", "  HRESULT F([in, defaultvalue(1)] BSTR a);\n"), 4,
     "defaultvalue of 'a' must be a string"},
    {"default out of range", Iface("", "  HRESULT F([in, defaultvalue(70000)] short a);\n"), 4,
     "defaultvalue 70000 of 'a' is out of range"},
    {"pointers nested too deeply", Iface("", "  HRESULT F([in] long" + std::string(17, '*') + " p);\n"), 4,
     "type nests more than 16 pointers and arrays"},
    {"interface by value", Iface("", "  HRESULT F([in] IDispatch d);\n"), 4,
     "interface 'IDispatch' can only be used through a pointer"},
    {"base not imported", std::string("[object, ") + kUuid + "]\ninterface IA : IUnknown {};\n", 2,
     "unknown base interface 'IUnknown'"},
    {"unknown import", "import \"oaidl.idl\";\nimport \"mystery.idl\";\n", 2,
     "cannot import 'mystery.idl': only oaidl.idl, ocidl.idl and unknwn.idl are known"},
    {"unterminated string", Iface("helpstring(\"open, ", ""), 2, "unterminated string"},
    {"unterminated comment", "import \"oaidl.idl\";\n/* never\nclosed\n", 2, "unterminated comment"},
    {"preprocessor", "#include \"x.h\"\n", 1, "preprocessor directives are not supported"},
    {"redefinition", Iface("", "") + Iface("", ""), 7, "'IA' is already defined"},
    {"unknown enum constant", "typedef enum E { a = 1, b = c + 1 } E;\n", 1, "unknown constant 'c'"},
    {"enum value too large", "typedef enum E { a = 0x100000000 } E;\n", 1,
     "constant 4294967296 does not fit in 32 bits"},
    {"typedef of a non-enum", "typedef long Count;\n", 1, "only enumerations can be declared with typedef"},
    {"coclass of an unknown interface",
     "import \"oaidl.idl\";\n" + kLib + "[" + kUuid + "] coclass C {\n  [default] interface IMissing;\n};\n};\n", 4,
     "unknown interface 'IMissing'"},
    {"coclass of a declared, undefined interface",
     "import \"oaidl.idl\";\ninterface IFwd;\n" + kLib + "[" + kUuid + "] coclass C {\n  [default] interface IFwd;\n};\n};\n",
     5, "interface 'IFwd' is declared but never defined"},
    {"type library without a library block", Iface("", ""), 5, "no library block to make the type library of"},
    {"dispinterface without IDispatch",
     std::string("[") + kUuid + "] library L {\n[" + kUuid + "]\ndispinterface D { methods: };\n};\n", 3,
     "dispinterface 'D' needs IDispatch: import \"oaidl.idl\""},
    {"importlib outside a library", "importlib(\"stdole2.tlb\");\n", 1,
     "importlib is only allowed inside a library block"},
};

// Makes GoogleTest show the row's name instead of its raw bytes. It is found through the
// argument's namespace, so it has to stay in the same one as BadCase.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class IdlcErrors : public testing::TestWithParam<BadCase> {};

TEST_P(IdlcErrors, ReportsLineAndLeavesNoOutput) {
  const BadCase& c = GetParam();
  testing_support::TempDir dir("idlc-errors");
  const std::string input = dir.path() + "/Bad.idl";
  WriteFile(input, c.idl);
  idlc_test::RunResult r = RunIdlc(Args(input, dir.path()));
  // This alone would also accept 127 from a failed exec or -1 from a crash; the exact stderr text
  // below is what shows that the intended error occurred.
  EXPECT_NE(r.exitCode, 0);
  // The path is expected just as it was passed on the command line. Equality also rules out
  // follow-up errors after the first.
  EXPECT_EQ(r.err, input + ":" + std::to_string(c.line) + ": " + c.message + "\n") << c.what;
  // The listing covers the whole directory, so a leftover under any name fails, not just one of
  // the four requested outputs.
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"Bad.idl"}) << c.what;
}

// Test names may hold only letters, digits and underscores and must be unique, so two rows must
// not differ in punctuation alone. "retval not last" becomes retval_not_last.
INSTANTIATE_TEST_SUITE_P(Cases, IdlcErrors, testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  // The cast matters because isalnum is undefined for negative char values.
  for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(IdlcErrorsStale, FailedRunRemovesOutputsOfAnEarlierRun) {
  testing_support::TempDir dir("idlc-errors");
  const std::string input = dir.path() + "/Bad.idl";
  WriteFile(input, "import \"oaidl.idl\";\n" + kLib + "};\n");
  // Fatal, because without outputs from a good run the check for their removal would prove
  // nothing.
  ASSERT_EQ(RunIdlc(Args(input, dir.path())).exitCode, 0);
  // Five entries are the input and the four outputs.
  EXPECT_EQ(ListDir(dir.path()).size(), 5u);
  WriteFile(input, "import \"oaidl.idl\";\n" + kLib + "coclass;\n};\n");
  idlc_test::RunResult r = RunIdlc(Args(input, dir.path()));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.err, input + ":3: expected a coclass name but found ';'\n");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"Bad.idl"});
}

TEST(IdlcErrorsStale, UnwritableOutputFailsWithoutPartialFiles) {
  testing_support::TempDir dir("idlc-errors");
  const std::string input = dir.path() + "/Good.idl";
  WriteFile(input, "import \"oaidl.idl\";\n" + kLib + "};\n");
  idlc_test::RunResult r =
      RunIdlc({input, "--header", dir.path() + "/Good.h", "--tlb", dir.path() + "/missing/dir/Good.tlb"});
  EXPECT_NE(r.exitCode, 0);
  // Searches instead of comparing, so any text around this part of the message is left open.
  EXPECT_NE(r.err.find("cannot write " + dir.path() + "/missing/dir/Good.tlb"), std::string::npos) << r.err;
  // Good.h could be written on its own, so its absence shows that one failed output takes the
  // others with it.
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"Good.idl"});
}

}  // namespace
