// GetOpenFileName: the toolkit's file-open dialog behind the OPENFILENAME contract.
#include <platform/commdlg.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "dialog/window_text.h"
#include "dialog/windows.h"
#include "nls/utf8.h"

using namespace platform::dialog;

namespace {

thread_local DWORD t_lastError = 0;  // CommDlgExtendedError, this thread's

// What both forms of the structure ask, in UTF-8.
struct OpenRequest {
  HWND owner = nullptr;
  std::vector<std::string> filterTexts;  // name, patterns, name, patterns...
  DWORD filterIndex = 0;
  std::string file;
  std::string initialDir;
  std::string title;
  std::string defExt;
  DWORD flags = 0;
};

struct OpenAnswer {
  std::string path;
  DWORD filterIndex = 0;
  bool extensionDifferent = false;  // from the default extension
};

constexpr DWORD kUnsupportedFlags =
    OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE | OFN_ALLOWMULTISELECT;

// "*.*" is every file on Windows; a toolkit pattern wants "*" for that.
std::vector<std::string> Patterns(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string p = list.substr(start, end - start);
    while (!p.empty() && p.front() == ' ') p.erase(0, 1);
    if (!p.empty()) out.push_back(p == "*.*" ? "*" : p);
    start = end + 1;
  }
  return out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string CurrentDirectory() {
  std::string dir(4096, '\0');
  return getcwd(dir.data(), dir.size()) ? std::string(dir.c_str()) : std::string("/");
}

LRESULT CALLBACK FileDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr w = Lookup(hwnd);
  if (!w) return 0;
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) EndModal(*w, LOWORD(wParam));
  if (msg == WM_CLOSE) EndModal(*w, IDCANCEL);
  return 0;
}

// Shows the dialog; false on cancel or failure (t_lastError tells which).
bool RunOpenDialog(const OpenRequest& request, OpenAnswer* answer) {
  t_lastError = 0;
  if (request.flags & kUnsupportedFlags) {
    t_lastError = CDERR_INITIALIZATION;
    return false;
  }
  WindowPtr owner = request.owner ? TopLevelOf(request.owner) : nullptr;
  Toolkit* toolkit = TheToolkit();
  if (!toolkit || (request.owner && !owner)) {
    t_lastError = CDERR_DIALOGFAILURE;
    return false;
  }
  auto window = std::make_shared<Window>();
  window->hwnd = NewHandle();
  window->kind = WindowKind::kFileDialog;
  window->thread = GetCurrentThreadId();
  window->owner = owner ? owner->hwnd : nullptr;

  FileDialogSpec spec{window->hwnd, window->owner, request.title.empty() ? "Open" : request.title, {}, 0, {}, {}};
  for (size_t i = 0; i + 1 < request.filterTexts.size(); i += 2)
    spec.filters.push_back({request.filterTexts[i], Patterns(request.filterTexts[i + 1])});
  // Filter indexes count from 1; 0 (the custom filter, which is not offered) and indexes past the
  // end select the first.
  if (request.filterIndex >= 1 && request.filterIndex <= spec.filters.size()) spec.filter = request.filterIndex - 1;
  spec.folder = request.initialDir.empty() ? CurrentDirectory() : request.initialDir;
  size_t slash = request.file.rfind('/');
  if (slash != std::string::npos) {
    spec.folder = request.file.substr(0, slash + 1);
    spec.fileName = request.file.substr(slash + 1);
  } else {
    spec.fileName = request.file;
  }

  TopLevelScope scope(*toolkit, window, {}, FileDialogProc);
  if (!toolkit->CreateFileDialog(spec)) {
    t_lastError = CDERR_DIALOGFAILURE;
    return false;
  }
  if (RunModal(*toolkit, *window) != IDOK) return false;
  FileDialogResult chosen = toolkit->FileDialogChoice(window->hwnd);
  if (chosen.path.empty()) return false;
  // The default extension (its first three characters, as on Windows) completes a name that has
  // none and names no file as it stands.
  size_t name = chosen.path.rfind('/') + 1;
  if (!request.defExt.empty() && chosen.path.find('.', name) == std::string::npos && !Exists(chosen.path))
    chosen.path += "." + request.defExt.substr(0, 3);
  if (!request.defExt.empty()) {
    size_t dot = chosen.path.rfind('.');
    answer->extensionDifferent = dot == std::string::npos || dot < name || chosen.path.compare(dot + 1, std::string::npos, request.defExt) != 0;
  }
  answer->path = chosen.path;
  answer->filterIndex = spec.filters.empty() ? request.filterIndex : static_cast<DWORD>(chosen.filter + 1);
  return true;
}

// The double-NUL-terminated list of filter strings.
template <typename Char, typename Convert>
std::vector<std::string> FilterTexts(const Char* filter, Convert convert) {
  std::vector<std::string> out;
  for (const Char* p = filter; p && *p;) {
    const Char* end = p;
    while (*end) ++end;
    out.push_back(convert(p));
    p = end + 1;
  }
  return out;
}

// Fills the caller's structure from the answer in its own characters.
template <typename Ofn, typename Text>
BOOL Answer(Ofn* ofn, const OpenAnswer& answer, const Text& path, const Text& name) {
  if (path.size() + 1 > ofn->nMaxFile) {
    t_lastError = FNERR_BUFFERTOOSMALL;
    // The first WORD of the buffer tells the size needed.
    if (ofn->nMaxFile * sizeof(path[0]) >= sizeof(WORD)) {
      WORD need = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
      std::memcpy(ofn->lpstrFile, &need, sizeof need);
    }
    return FALSE;
  }
  std::copy(path.begin(), path.end(), ofn->lpstrFile);
  ofn->lpstrFile[path.size()] = 0;
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) CopyText(name, ofn->lpstrFileTitle, static_cast<int>(ofn->nMaxFileTitle));
  size_t offset = path.size() - name.size();
  size_t dot = name.rfind('.');
  ofn->nFileOffset = static_cast<WORD>(offset);
  ofn->nFileExtension = static_cast<WORD>(dot == Text::npos ? path.size() : offset + dot + 1);
  ofn->nFilterIndex = answer.filterIndex;
  ofn->Flags = answer.extensionDifferent ? ofn->Flags | OFN_EXTENSIONDIFFERENT : ofn->Flags & ~OFN_EXTENSIONDIFFERENT;
  return TRUE;
}

template <typename Ofn, typename Convert, typename Back>
BOOL GetOpenFileNameOf(Ofn* ofn, Convert convert, Back back) {
  try {
    t_lastError = 0;
    if (!ofn || (ofn->lStructSize != sizeof(Ofn) && ofn->lStructSize != offsetof(Ofn, pvReserved))) {
      t_lastError = CDERR_STRUCTSIZE;
      return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
      t_lastError = CDERR_INITIALIZATION;
      return FALSE;
    }
    OpenRequest request;
    request.owner = ofn->hwndOwner;
    request.filterTexts = FilterTexts(ofn->lpstrFilter, convert);
    request.filterIndex = ofn->nFilterIndex;
    request.file = convert(ofn->lpstrFile);
    request.initialDir = ofn->lpstrInitialDir ? convert(ofn->lpstrInitialDir) : std::string();
    request.title = ofn->lpstrTitle ? convert(ofn->lpstrTitle) : std::string();
    request.defExt = ofn->lpstrDefExt ? convert(ofn->lpstrDefExt) : std::string();
    request.flags = ofn->Flags;
    OpenAnswer answer;
    if (!RunOpenDialog(request, &answer)) return FALSE;
    auto path = back(answer.path);
    auto name = back(answer.path.substr(answer.path.rfind('/') + 1));
    return Answer(ofn, answer, path, name);
  } catch (const std::bad_alloc&) {
    t_lastError = CDERR_MEMALLOCFAILURE;
    return FALSE;
  }
}

}  // namespace

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA lpofn) {
  return GetOpenFileNameOf(
      lpofn, [](LPCSTR s) { return TextFromAnsi(s); }, [](const std::string& s) { return AnsiFromText(s); });
}

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn) {
  return GetOpenFileNameOf(
      lpofn, [](LPCWSTR s) { return TextFromWide(s); }, [](const std::string& s) { return WideFromText(s); });
}

DWORD WINAPI CommDlgExtendedError(void) { return t_lastError; }
