#pragma once
// The one owner of the interface's top-level windows: their order, the mouse, hover and capture,
// input routing, the tooltip, window timers, the styles, the skin directory and the frame draw.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiWidget.h"

class GuiTooltip;

struct GuiStyle {
  int metrics[9];
  uint32_t colours[9];
};

// Set when the text under the mouse changed: a visible tooltip is shown again with the new text.
extern bool TooltipRefresh;

namespace papp {
struct Cursor;
}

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
  static constexpr int kStyles = 8;
  static constexpr float kTooltipDelay = 0.7f;
  static constexpr float kTimerPeriod = 0.2f;

  GuiManager();
  ~GuiManager();
  GuiManager(const GuiManager&) = delete;
  GuiManager& operator=(const GuiManager&) = delete;

  // The window list: index 0 is the front (drawn last, hit first).
  // Appends behind every other window; BringToFront puts it on top.
  void AddWindow(GuiWidget* window);
  // 0, or -1 when the widget is not a window.
  int BringToFront(GuiWidget* window);
  int SendToBack(GuiWidget* window);
  int FindWindow(const GuiWidget* window) const;
  bool HasWindow(const GuiWidget* window) const { return FindWindow(window) >= 0; }
  // A window, or a widget anywhere below one.
  bool ContainsWidget(const GuiWidget* widget) const;
  int RemoveWindow(GuiWidget* window, int destroy);
  // Tells the owners of pointers to windows (RemoveAllListener), then deletes every window.
  void RemoveAllWindows();
  // Code that keeps a pointer to a window across frames forgets it here (and deletes what the
  // window list does not hold): after RemoveAllWindows the address is freed and may come back as
  // another window. Each function is kept once.
  using RemoveAllListener = void (*)();
  void AddRemoveAllListener(RemoveAllListener forget);
  int WindowCount() const { return static_cast<int>(windows_.size()); }
  GuiWidget* GetWindow(int index) const { return windows_[static_cast<size_t>(index)]; }
  GuiWidget* FrontWindow() const { return windows_.empty() ? nullptr : windows_.front(); }

  // The mouse in screen pixels.
  void OnMouseMove(int x, int y) { SetMousePos(x, y); }
  void SetMousePos(int x, int y);
  void GetMousePos(int* x, int* y) const {
    *x = mouseX_;
    *y = mouseY_;
  }
  // The mouse as fractions of the screen size (the centre without a screen).
  void GetMousePosNormalized(float* x, float* y) const;
  GuiWidget* WindowAtPoint(GuiPoint p) const;
  void UpdateHover();
  // Forgets the window under the mouse and the hovered widget, then updates the hover.
  void ResetHover();
  // A window is under the mouse and it does not let clicks pass to the world.
  bool IsMouseOverWindow() const;
  // A widget is under the mouse: a window that keeps the clicks, or a child of one that passes
  // them (an icon of an edge list), not the bare space between such a window's children.
  bool IsMouseOverWidget() const;
  GuiWidget* GetHovered() const { return hovered_; }
  GuiWidget* GetWindowUnderMouse() const { return windowUnderMouse_; }
  void SetCapture(GuiWidget* widget);
  void ReleaseCapture();
  GuiWidget* GetCapture() const { return capture_; }
  // Clears the capture when it lies below the widget; true when it did.
  bool ReleaseCaptureInside(const GuiWidget* widget);
  // A widget being destroyed is no longer hovered, captured or under the mouse.
  void ForgetWidget(const GuiWidget* widget);

  // Input of the window messages; true when a widget used it. Buttons: 0 left, 1 right, 2 middle.
  bool OnMouseButton(int button, int down);
  bool OnMouseWheel(float delta);
  // key: the typed character (8 backspace, 13 enter, 27 escape); offered in two passes.
  bool OnChar(int key);
  // Once a frame with the real clock: the tooltip delay and the window timers.
  void Update(float realTime);

  void HideTooltip();
  void ShowTooltip(const char* text);
  void RequestTooltipRefresh() { tooltipHold = true; }
  void BringPopupsToFront();
  // The help popups of every window and of each window's direct children.
  void CloseHelpPopups();
  GuiTooltip* GetTooltipLabel() const { return tooltip_; }

  // Once a frame after the 3D scene, before the cursor.
  void Draw();

  void SetSkinDir(const char* path);
  const char* GetSkinDir() const { return skinDir_.c_str(); }
  void ResetStyles();
  const GuiStyle& Style(int n) const { return styles_[n]; }
  // The manager's style n for widgets being built, also while the manager itself is built.
  static const GuiStyle& StyleFor(int n);

  // The screen size the interface lays itself out on.
  static void ScreenSize(int* width, int* height);

  bool suspended = false;      // a briefing runs: no input, no drawing, no timers
  bool tooltipHold = false;    // every hover update hides the tooltip
  bool textPopupOpen = false;  // a text popup exists

  // Mouse cursors (GuiCursors.cpp): 19 slots that the cursor loader fills; slot 17 is also the
  // overlay that marks an order as not possible. Slot numbers outside 0..18 are ignored.
  static constexpr int kCursorSlots = 19;
  static constexpr int kOverlayCursor = 17;
  // Takes the record over; the one already there is not freed (the loader frees all first).
  void SetCursorSlot(int index, CursorRecord* record);
  const CursorRecord* GetCursorSlot(int index) const;
  void FreeCursors();
  // Ignored while no cursor set is loaded (every slot empty).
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
  // The system cursor a hardware slot shows: its own, or the overlay's while the overlay is on.
  papp::Cursor* HardwareShape(const CursorRecord* r) const;
  bool cursorShown = true;
  // Once a frame: the cursor for what lies under the pointer (ChooseWorldCursor); a choice above
  // 0x8000 is that slot less 0x8000 with the overlay (WorldCursor.cpp).
  void UpdateWorldCursor();

  // Highlighted command ids (GuiHighlights.cpp); -1 in the list lights every button. An id added
  // twice stays lit until removed twice.
  // add: appends and returns the new count. Remove -1: empties the list and turns off the
  // highlight of every window and its direct children; another id: drops its first occurrence.
  int SetButtonHighlight(int id, bool add);
  bool IsButtonHighlighted(int id) const;
  int GetHighlightCount() const { return static_cast<int>(highlights_.size()); }

 private:
  void Leave(GuiWidget* widget);

  GuiStyle styles_[kStyles];
  int mouseX_ = 0, mouseY_ = 0;
  std::vector<GuiWidget*> windows_;
  GuiWidget* windowUnderMouse_ = nullptr;
  GuiWidget* hovered_ = nullptr;
  GuiWidget* capture_ = nullptr;
  float lastTimerTick_ = 0.0f;
  GuiTooltip* tooltip_ = nullptr;
  float hoverStart_ = 0.0f;
  std::string skinDir_;
  std::vector<int> highlights_;
  std::vector<RemoveAllListener> removeAllListeners_;
};

GuiManager& theGuiManager();

// The cursor for the game world under the pointer: 0 normal while paused or over a widget, else
// the first selected entity's target cursor for the entity there, else 1 over an own selectable
// entity, 0 otherwise.
int ChooseWorldCursor();

// The text's size in whole pixels in the selected font; 0 without a font.
int GuiTextWidth(const char* text);
int GuiTextHeight(const char* text);

// The interface's blending: counter-clockwise culling, source alpha over its inverse, no depth.
void SetGuiBlendState();
// Stage 0's addressing on both axes and its minification and magnification filters.
void SetGuiStage0(uint32_t address, uint32_t filter);

// crTGet with the mip chain limited to one level; -1 on failure.
TextureSlot LoadGuiTexture(const char* dir, const char* name, uint32_t flags);
