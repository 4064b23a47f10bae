#pragma once
// The status window shown during slow steps: a small modeless popup with one centred line. Its owner
// is disabled while it exists; it is destroyed on every way out of the scope that made it.
#include <string>

class wxDialog;
class wxStaticText;
class wxWindow;

class CProgressWnd {
 public:
  CProgressWnd(wxWindow* owner, const std::string& text);
  ~CProgressWnd();
  CProgressWnd(const CProgressWnd&) = delete;
  CProgressWnd& operator=(const CProgressWnd&) = delete;
  void SetText(const std::string& text);

 private:
  wxWindow* owner_ = nullptr;
  bool ownerWasEnabled_ = false;
  wxDialog* window_ = nullptr;
  wxStaticText* line_ = nullptr;
};
