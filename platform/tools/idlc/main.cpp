// idlc: compiles an interface definition into a C++ header, the GUID definitions, a binary type
// library and the proxy table.
//
//   idlc INPUT.idl [--header OUT.h] [--iid OUT_i.cpp] [--proxy OUT_p.cpp] [--tlb OUT.tlb]
//        [--name BASENAME]
//
// An error prints "file:line: message" and leaves no output file.
#include <typelib/typelib_data.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "diagnostics.h"
#include "output_files.h"
#include "parser.h"
#include "typelib_builder.h"
#include "writers.h"

namespace {

// An empty string means the option was not given, and Compile then skips that output.
struct Options {
  std::string input, header, iid, proxy, tlb, name;
};

// Returns 2 to set a bad command line apart from a failed compilation, which returns 1. main
// returns this directly, so no output is removed after a usage error.
int Usage(const std::string& why) {
  std::cerr << "idlc: " << why << "\n"
            << "usage: idlc INPUT.idl [--header OUT.h] [--iid OUT_i.cpp] [--proxy OUT_p.cpp] [--tlb OUT.tlb] "
               "[--name BASENAME]\n";
  return 2;
}

std::string FileName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The directory is cut off first so that a dot in it is not mistaken for the extension: "a.b/foo"
// gives "foo". Only the last extension goes: "foo.bar.idl" gives "foo.bar".
std::string Stem(const std::string& path) {
  std::string f = FileName(path);
  size_t dot = f.find_last_of('.');
  return dot == std::string::npos ? f : f.substr(0, dot);
}

// Parses the whole input, builds the requested outputs in memory and commits them together at the
// end. A CompileError at any stage therefore leaves before anything is written.
int Compile(const Options& opt) {
  std::ifstream in(opt.input, std::ios::binary);
  if (!in) {
    std::cerr << opt.input << ": cannot open the input file\n";
    return 1;
  }
  std::stringstream source;
  // An empty input sets the stream's fail bit, but str() still returns an empty text, which goes
  // to the parser like any other.
  source << in.rdbuf();

  idlc::Names names{FileName(opt.input), opt.name.empty() ? Stem(opt.input) : opt.name};
  std::vector<idlc::Output> outputs;
  try {
    idlc::Module m;
    idlc::Parse(source.str(), m);
    // Both descriptions are built even when not written, so that every run reports the same faults.
    platform::tlb::TypeLib library = idlc::BuildLibraryTypeLib(m);
    std::vector<const idlc::Interface*> marshalled = idlc::MarshalledInterfaces(m);
    std::vector<uint8_t> proxyMetadata = platform::tlb::Serialize(idlc::BuildProxyTypeLib(m, marshalled, names.basename));
    if (!opt.header.empty()) outputs.push_back({opt.header, idlc::WriteHeader(m, names)});
    if (!opt.iid.empty()) outputs.push_back({opt.iid, idlc::WriteGuids(m, names)});
    if (!opt.proxy.empty()) outputs.push_back({opt.proxy, idlc::WriteProxy(marshalled, proxyMetadata, names)});
    if (!opt.tlb.empty()) {
      // A missing library block is an error only when a type library was asked for. Outputs queued
      // before the throw are dropped with the vector.
      if (!m.library) throw idlc::CompileError(m.lastLine, "no library block to make the type library of");
      std::vector<uint8_t> bytes = platform::tlb::Serialize(library);
      // The string serves as a byte container here; building it from iterators keeps zero bytes.
      outputs.push_back({opt.tlb, std::string(bytes.begin(), bytes.end())});
    }
  } catch (const idlc::CompileError& e) {
    std::cerr << opt.input << ":" << e.line() << ": " << e.what() << "\n";
    return 1;
  }
  std::string error;
  if (!idlc::CommitOutputs(outputs, error)) {
    std::cerr << "idlc: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    // Points at the field an option fills, or is null for anything else. The next argument is
    // taken as the value whatever it looks like, so `--header --iid` names a header "--iid"; when
    // an option is repeated, the last value stays.
    std::string* target = a == "--header" ? &opt.header
                          : a == "--iid"  ? &opt.iid
                          : a == "--proxy" ? &opt.proxy
                          : a == "--tlb"   ? &opt.tlb
                          : a == "--name"  ? &opt.name
                                           : nullptr;
    if (target) {
      if (k + 1 >= argc) return Usage("missing value after " + a);
      *target = argv[++k];
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (opt.input.empty()) {
      opt.input = a;
    } else {
      return Usage("more than one input file");
    }
  }
  if (opt.input.empty()) return Usage("no input file");
  int rc = Compile(opt);
  // All four paths are passed even if the failure came before any writing, so that files from an
  // earlier run do not pass for the result of this one. Options not given appear as empty strings.
  if (rc != 0) idlc::RemoveOutputs({opt.header, opt.iid, opt.proxy, opt.tlb});
  return rc;
}
