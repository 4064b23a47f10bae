#pragma once
// The window list, the mouse and the cursor.
#include <vector>

class GuiWidget;

class GuiManager {
 public:
  void Update(float realTime);
  void AddWindow(GuiWidget* window);
  void RemoveWindow(GuiWidget* window, int destroy);
  void RemoveAllWindows();
  // STUB: the window list's order, reduced to a move to its end; the GUI toolkit draws the last
  // window on top.
  void BringToFront(GuiWidget* window);
  bool HasWindow(const GuiWidget* window) const;
  int WindowCount() const { return static_cast<int>(windows_.size()); }
  GuiWidget* FrontWindow() const { return windows_.empty() ? nullptr : windows_.back(); }
  void GetMousePosNormalized(float* x, float* y) const;
  // STUB: the mouse in screen pixels as the view's input code last set it; the GUI toolkit's
  // mouse state replaces it.
  void GetMousePos(int* x, int* y) const {
    *x = mousePixelX;
    *y = mousePixelY;
  }
  bool IsMouseOverWindow() const { return mouseOverWindow; }
  void ShowCursor(bool show) { cursorShown = show; }
  // STUB: the cursor slots of the GUI toolkit replace these fields (cursor 3: the direction choice).
  int GetCursor() const { return cursorIndex; }
  int GetCursorSize() const { return cursorSize; }
  int cursorIndex = 0;
  int cursorSize = 32;
  int mousePixelX = 0, mousePixelY = 0;

  bool mouseOverWindow = false;
  bool cursorShown = true;
  float mouseX = 0.5f, mouseY = 0.5f;
  bool refreshFlags[2] = {false, false};

 private:
  std::vector<GuiWidget*> windows_;
};

GuiManager& theGuiManager();
