#pragma once
// The panel of a selected unit: every command of the page in one strip along the top, the unit's
// name and figures, and the horizontal list (row 1) for its cargo. No tabs, no title icon, no
// extra buttons: the pages are chosen by the owner.
#include <string>

#include "gui/GuiSidebar.h"

class Entity;
class GuiHudButton;

// The 64 command buttons of a unit panel or action popup (index = packed grid index, row * 4 +
// column) laid out in a strip: the non-empty commands side by side, 35 pixels apart, the empty ones
// hidden. takeState: the buttons take the page's command states (the popup's do not). Returns the
// strip's length in pixels (the last button's right edge).
int LayOutCommandStrip(GuiHudButton* const (&grid)[GuiSidebar::kGridColumns][GuiSidebar::kGridRows],
                       const TextureSlot (&sheets)[GuiSidebar::kIconSheets], const SidebarPage* page,
                       bool unitPanel);

// The click of a strip button: the command at its packed index. The strip shows every command,
// so the page's grid scroll takes no part.
int OnCommandStripClick(GuiWidget* button, void* panel);

class GuiUnitSidebar : public GuiSidebar {
 public:
  static constexpr int kMinWidth = 196;
  static constexpr int kStrip = 35;  // command pitch
  static constexpr int kBarAbove = 34;  // the panel stands this far above the screen's bottom

  // The rectangle only gives the size (256 or 257 wide, 296 or 297 high); the panel stands at the
  // left edge on the bottom bar, hidden until shown.
  GuiUnitSidebar(int mode, const GuiRect& rect, Entity* unit);

  int Draw(const GuiPoint* offset) override;
  // On: back to its place at the left edge above the bar, then shown.
  void Show(bool on) override;
  int AddPage(SidebarPage* page) override;
  // Lays the page's commands out in the strip and fits the panel's width to it.
  int SelectPage(int index) override;
  virtual void LoadBarTextures(const char* dir, const char* name);
  virtual void LoadBackground(const char* dir, const char* name);

  // Packed grid index 0-63; null outside.
  GuiHudButton* CommandButton(int k) const;
  int StripLength() const { return strip_; }
  // The figure lines as drawn: 0-2 the left column (values 0/1, 4/5, 2/3), 3-6 the right one
  // (value 11, 10 with 23, 8/7, 9).
  std::string FigureText(int n) const;

 private:
  void ShowRow1(const SidebarPage* page);

  TextureSlot barTextures_[2] = {-1, -1};
  TextureSlot background_ = -1;
  int strip_ = 0;
};
