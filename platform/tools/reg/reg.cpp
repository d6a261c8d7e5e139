// reg: query, add, delete and export registry keys from the command line, as Windows' reg.exe does.
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <platform.h>

#include "reg_format.h"
#include "base/reg_key.h"

using namespace reg_tool;

namespace {

const char kNotFound[] = "ERROR: The system was unable to find the specified registry key or value.";
const char kSuccess[] = "The operation completed successfully.";
const char kCancelled[] = "The operation was cancelled by the user.";

using platform::RegKey;

// The return value is the process exit code, so a command can end with `return Fail(...)`. Errors
// go to stderr, while results, questions and the cancel message go to stdout.
int Fail(const std::string& message) {
  std::cerr << message << "\n";
  return 1;
}

int InvalidSyntax() { return Fail("ERROR: Invalid syntax.\nType \"REG /?\" for usage."); }

// A key name split at its first backslash. An empty path means the root itself, which can be
// queried and exported but which Add and key deletion refuse.
struct KeyName {
  HKEY root = nullptr;
  std::string root_name;  // spelled out: HKEY_CURRENT_USER
  std::u16string path;    // below the root, without leading or trailing backslash
  std::string Full() const { return path.empty() ? root_name : root_name + "\\" + Utf8(path); }
};

// Takes the short or long root name in any letter case: "hkcu\Software\" gives root_name
// HKEY_CURRENT_USER and path "Software". For an unknown root it returns false and leaves *out
// untouched.
bool ParseKey(const std::string& text, KeyName* out) {
  struct Root {
    const char* abbrev;
    const char* name;
    HKEY key;
  } roots[] = {
      {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {"HKU", "HKEY_USERS", HKEY_USERS},
  };
  size_t slash = text.find('\\');
  std::string head = text.substr(0, slash);
  for (const Root& r : roots) {
    if (strcasecmp(head.c_str(), r.abbrev) == 0 || strcasecmp(head.c_str(), r.name) == 0) {
      out->root = r.key;
      out->root_name = r.name;
      // npos + 1 wraps to 0, so without this test a bare "HKCU" would be taken as its own path.
      std::string rest = slash == std::string::npos ? "" : text.substr(slash + 1);
      while (!rest.empty() && rest.back() == '\\') rest.pop_back();
      out->path = Wide(rest);
      return true;
    }
  }
  return false;
}

// Options: /v NAME, /ve, /va, /t TYPE, /s [SEP], /d DATA, /f, /y (also with '-').
struct Options {
  // An optional keeps `/v ""` apart from no /v at all; an empty name addresses the key's default
  // value.
  std::optional<std::string> value;
  bool default_value = false, all_values = false, recurse = false, force = false, yes = false;
  // The separator is filled only for add, where /s takes an argument; for the other commands /s
  // sets recurse.
  std::optional<std::string> type, data, separator;
};

bool Is(const std::string& arg, const char* name) {
  return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') && strcasecmp(arg.c_str() + 1, name) == 0;
}

// Reads the arguments from index `from`, behind the operation, the key and, for export, the file
// name. It checks only what holds for all commands; each command then refuses the options it has
// no use for. When it returns false, *o may be partly filled.
bool ParseOptions(const std::vector<std::string>& args, size_t from, bool add, Options* o) {
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the following argument whatever it looks like, so data may begin with a dash or slash:
    // `/d /f` stores "/f" and does not set force. Advancing i here keeps the loop from reading it
    // again as an option.
    auto next = [&](std::optional<std::string>* into) {
      if (i + 1 >= args.size()) return false;
      *into = args[++i];
      return true;
    };
    if (Is(a, "v")) {
      // A second /v is an error, whereas a repeated /t or /d replaces the earlier one.
      if (o->value || !next(&o->value)) return false;
    } else if (Is(a, "ve")) {
      o->default_value = true;
    } else if (Is(a, "va")) {
      o->all_values = true;
    } else if (Is(a, "t")) {
      if (!next(&o->type)) return false;
    } else if (Is(a, "d")) {
      if (!next(&o->data)) return false;
    } else if (Is(a, "s")) {
      if (add && !next(&o->separator)) return false;
      if (!add) o->recurse = true;
    } else if (Is(a, "f")) {
      o->force = true;
    } else if (Is(a, "y")) {
      o->yes = true;
    } else {
      return false;
    }
  }
  // At most one of /v, /ve and /va may be given. None is valid too and makes the command work on
  // the key as a whole.
  return int(bool(o->value)) + int(o->default_value) + int(o->all_values) <= 1;
}

// Asks on standard input; no input is no.
bool Confirm(const std::string& question) {
  std::cout << question << " " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::cout << "\n";
    return false;
  }
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
  // Anything but "y" or "yes", in any letter case, is a no, including an empty line. Only trailing
  // spaces and carriage returns were removed, so " yes" is a no as well.
  return strcasecmp(answer.c_str(), "yes") == 0 || strcasecmp(answer.c_str(), "y") == 0;
}

// On success *out owns the new handle and closes it; on failure *out is left as it was.
LONG OpenKey(const KeyName& k, REGSAM sam, RegKey* out) {
  HKEY h = nullptr;
  LONG err = RegOpenKeyExW(k.root, k.path.empty() ? nullptr : k.path.c_str(), 0, sam, &h);
  if (err == ERROR_SUCCESS) out->reset(h);
  return err;
}

// Asks for the size first and then reads. If the value grows in between, the read fails with
// ERROR_MORE_DATA and stores the new size, and the loop tries again: measured at 10 bytes but now
// 14, the next round allocates 14.
LONG ReadValue(HKEY key, const std::u16string& name, DWORD* type, std::vector<BYTE>* data) {
  DWORD size = 0;
  LONG err = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
  while (err == ERROR_SUCCESS || err == ERROR_MORE_DATA) {
    data->assign(size, 0);
    err = RegQueryValueExW(key, name.c_str(), nullptr, type, data->data(), &size);
    // The value may also have shrunk since it was measured, so the zero padding behind the real
    // data is cut off.
    if (err == ERROR_SUCCESS) data->resize(size);
    if (err != ERROR_MORE_DATA) break;
  }
  return err;
}

struct Value {
  std::u16string name;
  DWORD type;
  std::vector<BYTE> data;
};

// Walks the indexes until the enumeration reports an error, which is normally the end of the list.
// A value that can no longer be read when its data is fetched is left out.
std::vector<Value> AllValues(HKEY key) {
  std::vector<Value> out;
  // Registry value names have at most 16383 characters, plus the terminator.
  std::vector<char16_t> name(16384);
  for (DWORD i = 0;; ++i) {
    // The call replaces cch with the length of the name found, so it must be set back to the full
    // capacity in each round.
    DWORD cch = DWORD(name.size()), type = 0, size = 0;
    if (RegEnumValueW(key, i, name.data(), &cch, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    Value v{std::u16string(name.data(), cch), type, {}};
    if (ReadValue(key, v.name, &v.type, &v.data) == ERROR_SUCCESS) out.push_back(std::move(v));
  }
  return out;
}

std::vector<std::u16string> Subkeys(HKEY key) {
  std::vector<std::u16string> out;
  // Registry key names have at most 255 characters, plus the terminator.
  char16_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD cch = 256;
    if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(name, cch);
  }
  return out;
}

std::string ValueLine(const Value& v) {
  std::string name = v.name.empty() ? "(Default)" : Utf8(v.name);
  return "    " + name + "    " + TypeName(v.type) + "    " + QueryData(v.type, v.data);
}

// Leaves out the backslash directly below a root, because paths are kept without a leading one:
// "Software" under the root stays "Software", and "App" below that becomes "Software\App".
KeyName Child(const KeyName& k, const std::u16string& name) {
  KeyName c = k;
  c.path = k.path.empty() ? name : k.path + u"\\" + name;
  return c;
}

// Prints the key and its values, then either the names of its direct subkeys or, with recurse,
// each subtree depth first. The handle of every level stays open until its subtree is done, and
// subkeys that cannot be opened are passed over.
void PrintTree(const KeyName& k, HKEY key, bool recurse) {
  std::cout << "\n" << k.Full() << "\n";
  for (const Value& v : AllValues(key)) std::cout << ValueLine(v) << "\n";
  std::vector<std::u16string> subkeys = Subkeys(key);
  if (!recurse) {
    if (!subkeys.empty()) std::cout << "\n";
    for (const auto& s : subkeys) std::cout << Child(k, s).Full() << "\n";
    return;
  }
  for (const auto& s : subkeys) {
    KeyName c = Child(k, s);
    RegKey sub;
    if (OpenKey(c, KEY_READ, &sub) == ERROR_SUCCESS) PrintTree(c, sub.get(), true);
  }
}

int Query(const KeyName& k, const Options& o) {
  if (o.type || o.data || o.separator || o.all_values || o.force) return InvalidSyntax();
  RegKey key;
  if (OpenKey(k, KEY_READ, &key) != ERROR_SUCCESS) return Fail(kNotFound);
  if (!o.value && !o.default_value) {
    PrintTree(k, key.get(), o.recurse);
    return 0;
  }
  // The type is only a starting value; ReadValue replaces it with the stored one.
  Value v{o.value ? Wide(*o.value) : u"", REG_SZ, {}};
  LONG err = ReadValue(key.get(), v.name, &v.type, &v.data);
  // A default value that was never set is a normal result for /ve, with exit code 0. A missing
  // value asked for with /v is an error.
  if (err == ERROR_FILE_NOT_FOUND && o.default_value) {
    std::cout << "\n" << k.Full() << "\n    (Default)    REG_SZ    (value not set)\n\n";
    return 0;
  }
  if (err != ERROR_SUCCESS) return Fail(kNotFound);
  std::cout << "\n" << k.Full() << "\n" << ValueLine(v) << "\n\n";
  return 0;
}

// Type and data are parsed before the key is created, so a bad /t or /d leaves the registry
// unchanged. Without /v or /ve only the key is created, and parsed data is not stored.
int Add(const KeyName& k, const Options& o) {
  if (o.all_values || o.recurse) return InvalidSyntax();
  if (k.path.empty()) return Fail("ERROR: Invalid key name.");
  DWORD type = REG_SZ;
  if (o.type && !TypeFromName(*o.type, &type)) return Fail("ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.");
  std::vector<BYTE> data;
  // Without /d the text is empty, which gives an empty string for text types, 0 for numbers and no
  // bytes for binary data.
  if (!ParseData(type, o.data.value_or(""), o.separator.value_or(""), &data))
    return Fail("ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.");
  RegKey key;
  LONG err = key.Create(k.root, k.path);
  if (err != ERROR_SUCCESS) return Fail(err == ERROR_ACCESS_DENIED ? "ERROR: Access is denied." : kNotFound);
  if (o.value || o.default_value) {
    std::u16string name = o.value ? Wide(*o.value) : u"";
    DWORD old_type, size = 0;
    // A null data pointer asks for the size only; success shows that the value exists.
    bool exists = RegQueryValueExW(key.get(), name.c_str(), nullptr, &old_type, nullptr, &size) == ERROR_SUCCESS;
    if (exists && !o.force &&
        !Confirm("Value " + (name.empty() ? std::string("(Default)") : Utf8(name)) + " exists, overwrite(Yes/No)?")) {
      std::cout << kCancelled << "\n";
      return 1;
    }
    err = RegSetValueExW(key.get(), name.c_str(), 0, type, data.data(), DWORD(data.size()));
    if (err != ERROR_SUCCESS) return Fail("ERROR: Access is denied.");
  }
  std::cout << kSuccess << "\n";
  return 0;
}

// Deletes one value, all values of the key, or the key with everything below it, depending on the
// selector. The key must open with full access first, so a missing one is reported before any
// question is asked.
int Delete(const KeyName& k, const Options& o) {
  if (o.type || o.data || o.separator || o.recurse) return InvalidSyntax();
  RegKey key;
  if (OpenKey(k, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return Fail(kNotFound);
  std::string question;
  if (o.value || o.default_value) {
    std::u16string name = o.value ? Wide(*o.value) : u"";
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
      return Fail(kNotFound);
    if (!o.force && !Confirm("Delete the registry value " + (o.value ? *o.value : "(Default)") + " (Yes/No)?")) {
      std::cout << kCancelled << "\n";
      return 1;
    }
    if (RegDeleteValueW(key.get(), name.c_str()) != ERROR_SUCCESS) return Fail(kNotFound);
  } else if (o.all_values) {
    if (!o.force && !Confirm("Delete all values under the registry key " + k.Full() + " (Yes/No)?")) {
      std::cout << kCancelled << "\n";
      return 1;
    }
    // AllValues has finished its enumeration before the first deletion. Deleting during it would
    // shift the indexes and skip values.
    for (const Value& v : AllValues(key.get())) RegDeleteValueW(key.get(), v.name.c_str());
  } else {
    // Only this branch refuses a root; values directly in a root can still be deleted.
    if (k.path.empty()) return Fail("ERROR: Invalid key name.");
    if (!o.force && !Confirm("Permanently delete the registry key " + k.Full() + " (Yes/No)?")) {
      std::cout << kCancelled << "\n";
      return 1;
    }
    // On Windows a deleted key lingers until its last handle is closed, so this one is closed
    // before the tree is removed.
    key.reset();
    if (RegDeleteTreeW(k.root, k.path.c_str()) != ERROR_SUCCESS) return Fail(kNotFound);
  }
  std::cout << kSuccess << "\n";
  return 0;
}

// Appends the section of a key before those of its subkeys, so parents come first in the file. A
// key without values still gets its header, which keeps empty keys in the export.
void ExportTree(const KeyName& k, HKEY key, std::u16string* out) {
  *out += u"[" + Wide(k.Full()) + u"]\r\n";
  for (const Value& v : AllValues(key)) *out += ExportLine(v.name, v.type, v.data) + u"\r\n";
  *out += u"\r\n";
  for (const auto& s : Subkeys(key)) {
    KeyName c = Child(k, s);
    RegKey sub;
    if (OpenKey(c, KEY_READ, &sub) == ERROR_SUCCESS) ExportTree(c, sub.get(), out);
  }
}

// /y is the only option export takes. The key is opened and the whole text built before the file
// is opened for writing, so a missing key leaves an existing file as it was.
int Export(const KeyName& k, const std::string& file, const Options& o) {
  if (o.value || o.default_value || o.all_values || o.type || o.data || o.separator || o.recurse || o.force)
    return InvalidSyntax();
  RegKey key;
  if (OpenKey(k, KEY_READ, &key) != ERROR_SUCCESS) return Fail(kNotFound);
  struct stat st;
  if (stat(file.c_str(), &st) == 0 && !o.yes && !Confirm("File " + file + " already exists. Overwrite (Yes/No)?")) {
    std::cout << kCancelled << "\n";
    return 1;
  }
  // The text starts with the byte order mark U+FEFF. The W ends the hex escape; a letter from A to
  // F in its place would be read as part of it.
  std::u16string text = u"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n";
  ExportTree(k, key.get(), &text);
  // Binary mode keeps the CR LF pairs as they are. unique_ptr does not call fclose for a null
  // pointer, so a failed open needs no special care.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "wb"), &std::fclose);
  if (!f) return Fail("ERROR: Unable to write to the file. There may be a disk or file system error.");
  std::string bytes;
  for (char16_t c : text) {
    // The low byte goes first, which makes the file UTF-16LE whatever the host's byte order: the
    // mark U+FEFF is written as FF FE.
    bytes += char(c & 0xff);
    bytes += char(c >> 8);
  }
  // The flush brings errors of buffered writes to light here, since the result of the fclose in
  // the deleter is lost.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0)
    return Fail("ERROR: Unable to write to the file. There may be a disk or file system error.");
  std::cout << kSuccess << "\n";
  return 0;
}

}  // namespace

// The key is parsed before the operation is looked up, so a bad key name is reported even for an
// unknown operation. Export has its file name at index 2 and therefore its options from index 3.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return InvalidSyntax();
  const std::string& op = args[0];
  KeyName key;
  if (!ParseKey(args[1], &key)) return Fail("ERROR: Invalid key name.\nType \"REG " + op + " /?\" for usage.");
  Options o;
  bool is_export = strcasecmp(op.c_str(), "export") == 0;
  if (is_export && args.size() < 3) return InvalidSyntax();
  if (!ParseOptions(args, is_export ? 3 : 2, strcasecmp(op.c_str(), "add") == 0, &o)) return InvalidSyntax();
  if (strcasecmp(op.c_str(), "query") == 0) return Query(key, o);
  if (strcasecmp(op.c_str(), "add") == 0) return Add(key, o);
  if (strcasecmp(op.c_str(), "delete") == 0) return Delete(key, o);
  if (is_export) return Export(key, args[2], o);
  return InvalidSyntax();
}
