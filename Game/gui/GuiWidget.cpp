/*
 * Keeps a tree of rectangles, each counted from its parent's client origin, the corner inside the
 * parent's border. Drawing hands that origin down from parent to child, hit tests subtract it, and
 * ScreenClientOrigin adds it up again along the parent links. A parent deletes its children, while
 * a help popup is a window of the manager, linked to its widget by a pointer on each side that has
 * to be cut before either goes. The icon functions turn an id into a texture sheet and a cell on
 * it.
 */
#include "gui/GuiWidget.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "gui/GuiManager.h"
#include "gui/GuiStringList.h"
#include "gui/GuiTextPopup.h"
#include "render/Cr2D.h"
#include "render/CrFrame.h"
#include "screens/ScreenServices.h"
#include "screens/ViewInput.h"

namespace {
constexpr uint32_t kHelpTextColour = 0xffaaffaa;
constexpr uint32_t kHelpBackColour = 0xba002800;
}  // namespace

// The position in the list is the low 16 bits of a layout 2 icon id, so inserting or removing an
// entry shifts every id behind it. IconCellOf reads entries with top byte 0x20 as cells of an 8 by
// 8 sheet and all others as cells of a 5 by 5 sheet.
const uint32_t kGuiIconTable[kGuiIconTableSize] = {
    0x20000030, 0x20000031, 0x20000032, 0x20000033, 0x20000070, 0,          0,          0,          0x2000003a, 0x2000003b,
    0,          0,          0x200000b1, 0x200000b2, 0,          0,          0x30000032, 0x30000033, 0x30000034, 0x30000035,
    0x30000036, 0x30000037, 0x30000038, 0x30000039, 0x3000003a, 0x3000003b, 0x3000003c, 0x3000003d, 0x3000003e, 0x3000003f,
    0x30000040, 0x30000041, 0x30000042, 0x30000043, 0x30000044, 0x30000045, 0x3000004b, 0x3000004c, 0x3000004d, 0x3000004e,
    0x3000004f, 0x30000050, 0x30000051, 0x30000052, 0x30000053, 0x30000054, 0x30000055, 0x30000056, 0x30000057, 0x30000058,
    0x30000059, 0x3000005a, 0x3000005b, 0x3000005c, 0x3000005d, 0x3000005e, 0x30000064, 0x30000065, 0,          0x30000066,
    0x30000027, 0,          0,          0,          0x20000130, 0x20000131, 0x20000132, 0x20000133, 0x20000134, 0x20000135,
    0x20000136, 0x20000137, 0x20000138, 0x20000139, 0x2000013a, 0x2000013b, 0x2000013c, 0x2000013d, 0x2000013e, 0x30000067,
    0x30000068, 0x30000069, 0x3000006a, 0x3000006b, 0x3000006c, 0x3000006d, 0x3000006e, 0x3000006f, 0x30000070, 0x30000071,
    0x30000072, 0x30000073, 0x30000074, 0x30000075, 0x30000076, 0x30000077, 0x30000028, 0x30000029, 0,          0x3000002d,
    0x20000034, 0x20000035, 0x20000036, 0x20000037, 0x2000003e, 0x2000003f, 0x3000002a, 0,          0x200000fb, 0x3000002b,
    0x3000002c, 0,          0,          0x2000013f, 0x200000fc, 0x200000fd, 0x200000fe, 0x200000ff, 0,          0,
    0x20000038, 0x20000039, 0x2000003a, 0x2000003b, 0x2000003c, 0x2000003d, 0,          0,          0x30000000, 0x30000001,
    0x30000002, 0x30000003, 0x30000004, 0x30000005, 0x30000006, 0x30000007, 0x30000008, 0x30000009, 0x3000000a, 0x3000000b,
    0x3000000c, 0x3000000d, 0x3000000e, 0x3000000f, 0x30000010, 0x30000011, 0x30000012, 0x30000013, 0x30000019, 0x3000001a,
    0x3000001b, 0x3000001c, 0x3000001e, 0x3000001f, 0x30000020, 0x30000021, 0x30000022, 0x30000023, 0x30000024, 0x30000025,
    0x20000070, 0x20000071, 0x20000072, 0x20000073, 0x30000026, 0x200000b5, 0x200000b6, 0x200000b7, 0x200000b8, 0x200000b9,
    0x200000ba, 0x200000bb, 0x200000bc, 0x200000bd, 0x200000be, 0x200000bf, 0x200000f0, 0x200000f1, 0x200000f2, 0x200000f3,
    0x200000f4, 0x200000f5, 0x200000f6, 0x200000f7, 0x200000f8, 0x200000f9, 0x200000fa, 0x3000001d, 0x20000072, 0x20000075,
    0x20000074, 0x20000076, 0x20000077, 0x2000007a, 0x20000133, 0x20000133, 0x2000007c, 0x2000007c, 0x2000007e, 0x2000007b,
};

// Style 0 gives Metric and StyleColour valid arrays to read until AddChild or SetStyle puts others
// in their place.
GuiWidget::GuiWidget(const GuiRect& r) : rect(r) { SetStyle(0); }

GuiWidget::~GuiWidget() {
  GuiStringList::DestroyOpenListsUnder(this);
  std::vector<GuiWidget*> children;
  // The list is emptied before the children are deleted, so a child's destructor that reaches back
  // to this widget finds no half-deleted siblings in it.
  children.swap(children_);
  for (GuiWidget* child : children) delete child;
  if (GuiTextPopup* popup = helpPopup_) {
    helpPopup_ = nullptr;
    popup->helpOwner = nullptr;
    theGuiManager().RemoveWindow(popup, 0);
    delete popup;
  }
  theGuiManager().ForgetWidget(this);
}

namespace {

// One cell of an icon sheet: size is the edge as a fraction of the texture, and u0 moves the whole
// grid to the right.
struct IconCell {
  float size;
  int column, row, sheet;
  float u0 = 0.0f;
};

// False for ids without an icon (the empty rectangle).
bool IconCellOf(int iconId, IconCell* cell) {
  // As an unsigned number a negative id such as -1 becomes larger than the limit, so this one test
  // rejects both ends.
  const uint32_t id = static_cast<uint32_t>(iconId);
  if (id > 0x4ffffffu) return false;
  switch (id >> 24) {
    // Layout 0 is a 4 by 4 grid: id 6 is column 2, row 1, so GetIconUV gives 0.375 to 0.5625
    // across and 0.1875 to 0.375 down.
    case 0: *cell = {0.1875f, static_cast<int>(id & 3), static_cast<int>((id >> 2) & 3), 0}; return true;
    // Layout 1 is two columns of 16 half-size cells to the right of layout 0's grid: id 0x1000005
    // is column 1, row 2, which starts at 0.84375 across and 0.1875 down.
    case 1: *cell = {0.09375f, static_cast<int>(id & 1), static_cast<int>((id >> 1) & 15), 0, 0.75f}; return true;
    case 2: {
      const uint32_t index = id & 0xffff;
      if (index >= static_cast<uint32_t>(kGuiIconTableSize)) return false;
      // Index 2 holds 0x20000032, which is column 2, row 6 of sheet 0. Index 17 holds 0x30000033,
      // so k is 51, and with 25 cells to a sheet that is column 1, row 0 of sheet 2.
      const uint32_t e = kGuiIconTable[index];
      if ((e >> 24) == 0x20) {
        *cell = {0.125f, static_cast<int>(e & 7), static_cast<int>((e >> 3) & 7), static_cast<int>((e >> 6) & 0x3ff)};
      } else {
        const int k = static_cast<int>(e & 0xffff);
        *cell = {0.1875f, (k % 25) % 5, (k % 25) / 5, k / 25};
      }
      return true;
    }
    case 3: *cell = {0.5f, static_cast<int>(id & 1), static_cast<int>((id >> 1) & 1), 0}; return true;
    default: *cell = {1.0f, 0, 0, 0}; return true;
  }
}

}  // namespace

void GuiWidget::GetIconUV(int iconId, float* left, float* right, float* top, float* bottom) {
  IconCell c{};
  if (!IconCellOf(iconId, &c)) {
    *left = *right = *top = *bottom = 0.0f;
    return;
  }
  *left = c.u0 + static_cast<float>(c.column) * c.size;
  *right = *left + c.size;
  *top = static_cast<float>(c.row) * c.size;
  *bottom = *top + c.size;
}

int GuiWidget::GetIconSheet(int iconId) {
  IconCell c{};
  return IconCellOf(iconId, &c) ? c.sheet : 0;
}

// Takes ownership: the destructor deletes the child. The child receives the style pointers the
// parent has now, so a later SetStyle on the parent does not reach it, and a child that needs its
// own style must set it after being added. The returned index holds until an earlier child is
// removed.
int GuiWidget::AddChild(GuiWidget* child) {
  child->parent_ = this;
  child->styleColours_ = styleColours_;
  child->styleMetrics_ = styleMetrics_;
  children_.push_back(child);
  theGuiManager().ResetHover();
  return static_cast<int>(children_.size()) - 1;
}

// With destroy 0 the caller owns the child from here on and has to delete it, as the voice bar
// does with its old target list.
int GuiWidget::RemoveChild(GuiWidget* child, int destroy) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return -1;
  children_.erase(it);
  if (destroy) delete child;
  return 0;
}

int GuiWidget::RemoveChildAt(int index, int destroy) {
  if (index < 0 || index >= GetChildCount()) return -1;
  GuiWidget* child = children_[static_cast<size_t>(index)];
  children_.erase(children_.begin() + index);
  GuiManager& gui = theGuiManager();
  // The capture has to go before the delete, or the manager would go on sending input to a widget
  // that no longer exists.
  if (gui.GetCapture() == child) gui.ReleaseCapture();
  if (destroy) delete child;
  gui.ResetHover();
  return 0;
}

// Both edges belong to the widget, so two neighbours sharing an edge both contain it, and
// ChildAtPoint then picks the one added first.
bool GuiWidget::ContainsPoint(GuiPoint p) const {
  return rect.left <= p.x && p.x <= rect.right && rect.top <= p.y && p.y <= rect.bottom;
}

GuiWidget* GuiWidget::ChildAtPoint(GuiPoint p) {
  int bx = 0, by = 0;
  GetBorder(&bx, &by);
  // Into the coordinates of the children: with left 100 and border 2, x 110 becomes 8. The
  // recursion repeats this step at each level.
  const GuiPoint local{p.x - rect.left - bx, p.y - rect.top - by};
  for (GuiWidget* child : children_)
    if (child->IsShown() && child->IsEnabled() && child->ContainsPoint(local)) return child->ChildAtPoint(local);
  return this;
}

int GuiWidget::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  const float l = static_cast<float>(rect.left + ox) - 0.5f, t = static_cast<float>(rect.top + oy) - 0.5f;
  const float r = static_cast<float>(rect.right + ox) - 0.5f, b = static_cast<float>(rect.bottom + oy) - 0.5f;
  crTBind(-1, 0);
  crDrawBorder(l, r, t, b, static_cast<float>(Metric(0)), StyleColour(0), StyleColour(1), StyleColour(2));
  const GuiPoint inner = ClientOrigin(offset);
  for (GuiWidget* child : children_) child->Draw(&inner);
  return 0;
}

// The result tells the caller whether to stop. It is true for every button event in help mode,
// whether or not a popup opens, and false outside it.
bool GuiWidget::HandleHelp(int button, int down) {
  if (button != 0 || !down || !hasHelpText_ || !theViewInput().helpMode) return theViewInput().helpMode;
  HideObjectHelpWindow();
  // A widget holds one popup pointer, so the old popup must be gone before helpPopup_ is
  // overwritten.
  CloseHelpPopup();
  auto* popup = new GuiTextPopup(ScreenRect(), helpText_.c_str(), 1);
  popup->SetColors(kHelpTextColour, kHelpBackColour);
  popup->helpOwner = this;
  helpPopup_ = popup;
  GuiManager& gui = theGuiManager();
  gui.AddWindow(popup);
  gui.BringToFront(popup);
  return true;
}

int GuiWidget::OnMouseButton(int button, int down, int, int) {
  if (HandleHelp(button, down)) return 1;
  if (button == 1) {
    // The right button works in two steps while this widget's popup is open: the press hides the
    // object help window, the release closes the popup. Without a popup both events hide the
    // object help window.
    if (!down && helpPopup_)
      CloseHelpPopup();
    else
      HideObjectHelpWindow();
  }
  return 1;
}

void GuiWidget::GetBorder(int* x, int* y) const { *x = *y = Metric(0); }

void GuiWidget::GetClientSize(int* w, int* h) const {
  *w = rect.right - rect.left - 2 * Metric(0);
  *h = rect.bottom - rect.top - 2 * Metric(0);
}

// The flag keeps an empty tooltip apart from none: after an empty text GetTooltip returns an empty
// string, after null it returns null.
void GuiWidget::SetTooltip(const char* text) {
  hasTooltip_ = text != nullptr;
  tooltip_ = text ? text : "";
}

void GuiWidget::Show(bool show) {
  if (show) {
    theGuiManager().ResetHover();
    flags |= kVisible;
  } else {
    flags &= ~kVisible;
  }
}

void GuiWidget::SetStyle(int n) {
  n = std::clamp(n, 0, GuiManager::kStyles - 1);
  styleIndex_ = n;
  // Only pointers into the style are kept, so its arrays must outlive every widget that uses them.
  const GuiStyle& s = GuiManager::StyleFor(n);
  styleColours_ = s.colours;
  styleMetrics_ = s.metrics;
}

void GuiWidget::SetHelpText(const char* text) {
  hasHelpText_ = text && strcasecmp(text, "MissingText") != 0;
  helpText_ = hasHelpText_ ? text : "";
}

// The walk starts at the parent, so a widget is not its own ancestor, and null gives false.
bool GuiWidget::IsAncestorOf(const GuiWidget* widget) const {
  for (const GuiWidget* p = widget ? widget->parent_ : nullptr; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

bool GuiWidget::CloseHelpPopup() {
  GuiTextPopup* popup = helpPopup_;
  if (!popup) return false;
  // Both links are cleared before the delete, so neither object is left pointing at the other
  // while the popup goes.
  helpPopup_ = nullptr;
  popup->helpOwner = nullptr;
  theGuiManager().RemoveWindow(popup, 0);
  delete popup;
  return true;
}

void GuiWidget::BringHelpPopupToFront() {
  if (helpPopup_) theGuiManager().BringToFront(helpPopup_);
}

GuiPoint GuiWidget::ClientOrigin(const GuiPoint* offset) const {
  int bx = 0, by = 0;
  GetBorder(&bx, &by);
  return GuiPoint{rect.left + bx + (offset ? offset->x : 0), rect.top + by + (offset ? offset->y : 0)};
}

// Sums position and border over all ancestors: a window at 100 with border 4 and a child at 10
// with border 2 give 116 for the child.
GuiPoint GuiWidget::ScreenClientOrigin() const {
  int bx = 0, by = 0;
  GetBorder(&bx, &by);
  GuiPoint p{rect.left + bx, rect.top + by};
  for (const GuiWidget* a = parent_; a; a = a->parent_) {
    a->GetBorder(&bx, &by);
    p.x += a->rect.left + bx;
    p.y += a->rect.top + by;
  }
  return p;
}

GuiRect GuiWidget::ScreenRect() const {
  // Without a parent the rectangle is already in screen coordinates.
  GuiRect r = rect;
  if (parent_) {
    const GuiPoint o = parent_->ScreenClientOrigin();
    r = {r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
  }
  return r;
}

// The factor f is the cosine between the two directions, taken from their angles in radians. At 1
// the colour stays, at 0.5 0xff804020 becomes 0xff402010, and directions more than a right angle
// apart give a negative f, which the clamp turns into black.
uint32_t ShadeColorByAngle(uint32_t colour, float azimuth1, float elevation1, float azimuth2, float elevation2) {
  const float f = std::sin(elevation1) * std::sin(elevation2) +
                  std::cos(elevation1) * std::cos(elevation2) * std::cos(azimuth1 - azimuth2);
  auto channel = [&](int shift) {
    const float v = static_cast<float>((colour >> shift) & 0xff) * f;
    return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)) << shift;
  };
  return (colour & 0xff000000u) | channel(16) | channel(8) | channel(0);
}
