#pragma once
// The window list, the mouse and the cursor.
#include <vector>

class GuiWidget;
namespace papp {
struct Cursor;
}

using TextureSlot = int;

// One mouse cursor: a hardware cursor, or frames of textures that the manager animates and draws.
struct CursorRecord {
  std::vector<TextureSlot> frames;
  std::vector<int> frameTimes;  // hundredths of a second; 0 or less holds the frame
  float hotspotX = 0.0f, hotspotY = 0.0f;  // fractions of the image size from the top-left
  int loopBackFrame = 0;                   // where the animation goes on after the last frame
  papp::Cursor* hardwareCursor = nullptr;  // owned; null for a texture cursor
};

// Shows or hides the system cursor so that its display counter ends at exactly 0 when shown and
// -1 when hidden, whatever it was.
void ShowSystemCursor(bool on);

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
  // Mouse cursors (GuiCursors.cpp): 19 slots that the cursor loader fills; slot 17 is also the
  // overlay that marks an order as not possible. Slot numbers outside 0..18 are ignored.
  static constexpr int kCursorSlots = 19;
  static constexpr int kOverlayCursor = 17;
  // Takes the record over; the one already there is not freed (the loader frees all first).
  void SetCursorSlot(int index, CursorRecord* record);
  const CursorRecord* GetCursorSlot(int index) const;
  void FreeCursors();
  // Ignored while the current slot is empty.
  void SetCursor(int index);
  int GetCursor() const { return cursorIndex; }
  // With the cursor hidden nothing is hovered, so the interface takes no input.
  void ShowCursor(bool on);
  void SetCursorOverlay(bool on) { cursorOverlay = on; }
  // 0 for an empty slot, 32 for a hardware cursor, else the width of the frame's texture.
  int GetCursorSize() const;
  // The top-left corner of the cursor image, cached while no cursor is shown.
  void GetCursorDrawPos(int* x, int* y);
  // Once a frame after the windows: the cursor, then the tooltip.
  void DrawCursor(float frameSeconds);
  int cursorIndex = 0;
  int cursorFrame = -1;          // -1: restart at the next draw
  float cursorFrameClock = 0.0f;  // hundredths of a second in the current frame
  bool cursorOverlay = false;
  int cursorAlpha = 255;  // the cursor-alpha setting
  int cursorDrawX = 0, cursorDrawY = 0;
  CursorRecord* cursorSlots[kCursorSlots] = {};  // owned
  // The animation step of DrawCursor; the frame stays inside the current slot's frames.
  void AdvanceCursorFrame(float frameSeconds);
  void DrawSoftwareCursor();
  int mousePixelX = 0, mousePixelY = 0;

  bool suspended = false;  // a briefing runs: no input, no drawing, no timers
  bool mouseOverWindow = false;
  bool cursorShown = true;
  float mouseX = 0.5f, mouseY = 0.5f;
  bool refreshFlags[2] = {false, false};

 private:
  std::vector<GuiWidget*> windows_;
};

GuiManager& theGuiManager();
