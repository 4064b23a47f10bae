#pragma once
// The base of every window and control.

class GuiWidget {
 public:
  virtual ~GuiWidget() = default;
  void SetStyle(int style) { style_ = style; }
  void Show(bool show) { shown_ = show; }
  bool IsShown() const { return shown_; }

 private:
  int style_ = 0;
  bool shown_ = true;
};
