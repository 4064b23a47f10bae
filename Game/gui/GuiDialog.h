#pragma once
// The menus' dialogs and push buttons. A dialog is a panel shown as a top-level window in front;
// it hides the window it was opened from and brings it back when it closes. Push buttons act on
// the left release: one opens a dialog, one closes it, one calls a function.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/GuiPanel.h"

class GuiDialog : public GuiPanel {
 public:
  // Hidden and outside the window list until opened.
  explicit GuiDialog(const GuiRect& rect);
  // Also destroys a window it still stands in for.
  ~GuiDialog() override;

  // The previous window (may be null) leaves the window list while the dialog is open. Opening an
  // open dialog does nothing.
  void Open(GuiWidget* previous);
  void Close();
  void AddRef() { ++refCount; }
  // True when the count reached 0; a negative count (the dialog is being destroyed) stays.
  bool Release();
  // Data not owned.
  void SetOpenCallback(GuiCallback callback, void* data) {
    openCallback = callback;
    openData = data;
  }
  void SetCloseCallback(GuiCallback callback, void* data) {
    closeCallback = callback;
    closeData = data;
  }
  GuiWidget* GetPreviousWindow() const { return previous_; }
  // The frontmost open dialog of the window list that stands in for the window, directly or
  // through the dialogs it stands in for; null for none.
  static GuiDialog* OpenOver(const GuiWidget* window);

  virtual void OnOpen() {}
  virtual void OnClose() {}
  int Draw(const GuiPoint* offset) override;
  // Escape closes in the second pass, after every widget under the mouse could take it.
  int OnChar(int key, int firstPass) override;
  void OnMouseEnter() override {}
  void OnMouseLeave() override {}

  GuiCallback closeCallback = nullptr;
  GuiCallback openCallback = nullptr;
  void* openData = nullptr;
  void* closeData = nullptr;
  int refCount = 0;
  bool escapeCloses = true;

 private:
  GuiWidget* previous_ = nullptr;
};

class GuiPushButton : public GuiPanel {
 public:
  static constexpr uint32_t kPressed = 0x1;

  explicit GuiPushButton(const GuiRect& rect);
  bool IsPressed() const { return (state & kPressed) != 0; }
  // The left release over the button, wherever the press was; x, y relative to the button.
  virtual int OnClick(int x, int y) = 0;
  int OnMouseButton(int button, int down, int x, int y) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  uint32_t state = 0;
};

// Opens its dialog in place of the top-level window the button is in. Buttons share a dialog by
// reference: the last one destroyed destroys it.
class GuiOpenDialogButton : public GuiPushButton {
 public:
  GuiOpenDialogButton(const GuiRect& rect, GuiDialog* dialog);
  ~GuiOpenDialogButton() override;
  int OnClick(int x, int y) override;
  GuiDialog* GetDialog() const { return dialog_; }

 private:
  GuiDialog* dialog_;
};

class GuiCloseDialogButton : public GuiPushButton {
 public:
  GuiCloseDialogButton(const GuiRect& rect, GuiDialog* dialog) : GuiPushButton(rect), dialog_(dialog) {}
  int OnClick(int x, int y) override;

 private:
  GuiDialog* dialog_;  // not owned
};

class GuiCallbackButton : public GuiPushButton {
 public:
  explicit GuiCallbackButton(const GuiRect& rect) : GuiPushButton(rect) {}
  // The button keeps its own copy of the data block (size bytes; null or 0 for none).
  void SetCallback(GuiCallback callback, const void* data, size_t size);
  void* GetData() { return data_.empty() ? nullptr : data_.data(); }
  int OnClick(int x, int y) override;

  GuiCallback callback = nullptr;

 private:
  std::vector<uint8_t> data_;
};

// The click of the menus (dialogs opening and closing, push buttons).
void PlayMenuClick();
