#include "auth/login_dlg.h"

#include "TarvikSvn.h"

namespace {

// Controls each kind of request hides; the rest of the dialog stays visible.
struct Layout {
  int askType;
  std::initializer_list<int> hidden;
};

const Layout kLayouts[] = {
    {SVNAuthProviderAskUser,
     {IDC_STATIC_PASSWORD, IDC_EDIT_PASSWORD, IDC_STATIC_FILE, IDC_EDIT_FILE, IDC_BUTTON_BROWSE}},
    {SVNAuthProviderAskPassword, {IDC_STATIC_FILE, IDC_EDIT_FILE, IDC_BUTTON_BROWSE}},
    {SVNAuthProviderAskUserAndPassword, {IDC_STATIC_FILE, IDC_EDIT_FILE, IDC_BUTTON_BROWSE}},
    {SVNAuthProviderAskSslClientCert, {IDC_STATIC_LOGIN, IDC_EDIT_LOGIN, IDC_STATIC_PASSWORD, IDC_EDIT_PASSWORD}},
    {SVNAuthProviderAskSslClientCertPw,
     {IDC_STATIC_LOGIN, IDC_EDIT_LOGIN, IDC_STATIC_FILE, IDC_EDIT_FILE, IDC_BUTTON_BROWSE}},
};

}  // namespace

std::string CLoginDlg::ItemText(int id) const {
  int length = ::GetWindowTextLengthA(GetDlgItem(id));
  std::string text(static_cast<size_t>(length) + 1, '\0');
  text.resize(::GetDlgItemTextA(m_hWnd, id, text.data(), length + 1));
  return text;
}

LRESULT CLoginDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow();
  if (m_bMaySave) CheckDlgButton(IDC_CHECK_MAYSAVE, BST_CHECKED);
  // An empty text leaves the template's.
  auto set = [this](int id, const std::string& text) {
    if (!text.empty()) ::SetDlgItemTextA(m_hWnd, id, text.c_str());
  };
  if (!m_sCaption.empty()) ::SetWindowTextA(m_hWnd, m_sCaption.c_str());
  set(IDC_STATIC_LOGIN, m_sLoginLabel);
  set(IDC_STATIC_FILE, m_sLoginLabel);
  set(IDC_EDIT_LOGIN, m_sUserName);
  set(IDC_STATIC_PASSWORD, m_sPasswordLabel);
  set(IDC_EDIT_PASSWORD, m_sPassword);
  set(IDC_EDIT_REALM, m_sRealm);
  for (const Layout& layout : kLayouts) {
    if (layout.askType != m_nAskType) continue;
    for (int id : layout.hidden) ::ShowWindow(GetDlgItem(id), SW_HIDE);
  }
  // Only the password is asked for: the user name it belongs to is shown, not edited.
  if (m_nAskType == SVNAuthProviderAskPassword) ::SendMessageW(GetDlgItem(IDC_EDIT_LOGIN), EM_SETREADONLY, TRUE, 0);
  return TRUE;
}

LRESULT CLoginDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  m_bMaySave = IsDlgButtonChecked(IDC_CHECK_MAYSAVE) == BST_CHECKED ? 1 : 0;
  switch (m_nAskType) {
    case SVNAuthProviderAskUser:
      m_sUserName = ItemText(IDC_EDIT_LOGIN);
      break;
    case SVNAuthProviderAskPassword:
    case SVNAuthProviderAskSslClientCertPw:
      m_sPassword = ItemText(IDC_EDIT_PASSWORD);
      break;
    case SVNAuthProviderAskUserAndPassword:
      m_sUserName = ItemText(IDC_EDIT_LOGIN);
      m_sPassword = ItemText(IDC_EDIT_PASSWORD);
      break;
    case SVNAuthProviderAskSslClientCert:
      m_sUserName = ItemText(IDC_EDIT_FILE);
      break;
    default:
      break;
  }
  EndDialog(IDOK);
  return 0;
}

LRESULT CLoginDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  EndDialog(IDCANCEL);
  return 0;
}

LRESULT CLoginDlg::OnBrowse(WORD, WORD, HWND, BOOL&) {
  char file[260] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = ::GetActiveWindow();
  ofn.lpstrFilter = "All\0*.*\0P12 formatted certificate\0*.p12\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file - 1;
  ofn.lpstrFileTitle = nullptr;
  ofn.nMaxFileTitle = 0;
  ofn.lpstrInitialDir = nullptr;
  ofn.lpstrTitle = "Please select Sertificate file name.";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  ofn.lpstrDefExt = "*.p12";
  if (::GetOpenFileNameA(&ofn)) ::SetDlgItemTextA(m_hWnd, IDC_EDIT_FILE, file);
  return 0;
}
