// The login dialog of the built-in prompts: user name, password, certificate file or passphrase,
// by the kind of request. Its texts are ANSI strings in the system's ANSI code page.
#pragma once

#include <atl.h>

#include <string>

#include "server/resource.h"

class CLoginDlg : public CAxDialogImpl<CLoginDlg> {
 public:
  enum { IDD = IDD_LOGINDLG };

  int m_nAskType = 3;          // the SVNAuthProviderAsk of the request
  std::string m_sCaption;      // window caption
  std::string m_sLoginLabel;   // both IDC_STATIC_LOGIN and IDC_STATIC_FILE
  std::string m_sUserName;     // the user name, or the certificate file for kind 5
  std::string m_sPasswordLabel;
  std::string m_sPassword;     // the password or passphrase
  std::string m_sRealm;        // the realm line in IDC_EDIT_REALM
  int m_bMaySave = 0;          // the may-save box: 1 ticked, 0 not

  BEGIN_MSG_MAP(CLoginDlg)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  COMMAND_HANDLER(IDOK, BN_CLICKED, OnOK)
  COMMAND_HANDLER(IDCANCEL, BN_CLICKED, OnCancel)
  COMMAND_HANDLER(IDC_BUTTON_BROWSE, BN_CLICKED, OnBrowse)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnOK(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnBrowse(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

 private:
  std::string ItemText(int id) const;
};
