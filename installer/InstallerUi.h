#pragma once
// What the installer's core asks of its windows: message boxes, the newer-file question, the folder
// browser, the progress bar and the window-message pump. The dialogs implement it; tests use
// ScriptedUi.
#include <functional>
#include <string>

namespace installer {

// Message box styles and answers, numbered as the system's message boxes number them.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// The newer-file dialog's two further buttons.
constexpr int IDYESTOALL = 1004;
constexpr int IDNOTOALL = 1005;

class InstallerUi {
 public:
  virtual ~InstallerUi() = default;
  // A message box; textId is the string table's id of the text (0 for a text of no table).
  virtual int Message(int textId, const std::string& text, const std::string& caption, unsigned style) = 0;
  // The newer-file dialog (text: string 10 formatted; heading: string 11). Returns the button's id.
  virtual int AskNewerFile(const std::string& text, const std::string& heading) = 0;
  // The folder browser; OK is allowed only on a folder that `acceptable` accepts. False on cancel.
  virtual bool BrowseFolder(const std::string& title, const std::function<bool(const std::string&)>& acceptable,
                            std::string* folder) = 0;
  // The progress dialog: shown, moved (0..100), destroyed.
  virtual void ShowProgress(const std::string& title, const std::string& text) = 0;
  virtual void SetProgress(int percent) = 0;
  virtual void HideProgress() = 0;
  // Handles every pending window message (the progress dialog's Cancel among them).
  virtual void PumpMessages() = 0;
};

}  // namespace installer
