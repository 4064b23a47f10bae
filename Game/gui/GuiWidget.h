#pragma once
// The base of every window and control: a rectangle, owned children, a style, a tooltip and a
// help text, and the virtual operations through which the manager draws it and feeds it input.
#include <cstdint>
#include <string>
#include <vector>

using TextureSlot = int;

class GuiTextPopup;
class GuiWidget;

// The callbacks of the widgets: (widget, data) -> int, stored with their data pointer.
using GuiCallback = int (*)(GuiWidget* widget, void* data);

struct GuiPoint {
  int x, y;
};

// Inclusive bounds.
struct GuiRect {
  int left, top, right, bottom;
};

// The command bar's help toggle is the view's help mode (theViewInput().helpMode): while set a
// left press on a widget with a help text opens its help popup, and every other button event is
// swallowed.

class GuiWidget {
 public:
  static constexpr uint32_t kVisible = 0x100;
  static constexpr uint32_t kHovered = 0x200;   // kept by the manager
  static constexpr uint32_t kDisabled = 0x400;  // skipped by hit tests: never hovered, no input
  static constexpr uint32_t kTimer = 0x800;     // OnTimer every 0.2 s (top-level windows only)
  static constexpr uint32_t kPassClicks = 0x1000;  // the mouse over it still counts as over the world

  GuiWidget() : GuiWidget(GuiRect{0, 0, 0, 0}) {}
  explicit GuiWidget(const GuiRect& rect);
  GuiWidget(int left, int top, int right, int bottom) : GuiWidget(GuiRect{left, top, right, bottom}) {}
  virtual ~GuiWidget();
  GuiWidget(const GuiWidget&) = delete;
  GuiWidget& operator=(const GuiWidget&) = delete;

  virtual void LoadGraphics() {}
  virtual void SetHighlight(int /*id*/, int /*on*/) {}
  virtual void GetIconUV(int iconId, float* left, float* right, float* top, float* bottom);
  virtual int GetIconSheet(int iconId);
  virtual int AddChild(GuiWidget* child);
  virtual int RemoveChild(GuiWidget* child, int destroy);
  virtual int RemoveChildAt(int index, int destroy);
  virtual bool ContainsPoint(GuiPoint p) const;
  // p in the parent's client coordinates; the deepest visible, enabled widget there, or this one.
  virtual GuiWidget* ChildAtPoint(GuiPoint p);
  virtual int Draw(const GuiPoint* offset);
  virtual int OnChar(int /*key*/, int /*firstPass*/) { return 0; }
  virtual int OnMouseButton(int button, int down, int x, int y);
  virtual int OnMouseWheel(float /*delta*/) { return 0; }
  virtual void OnMouseEnter() {}
  virtual void OnMouseLeave() {}
  virtual int OnMouseMove(GuiPoint /*p*/) { return 1; }
  virtual void OnTimer() {}
  virtual void GetBorder(int* x, int* y) const;
  virtual void GetClientSize(int* w, int* h) const;

  void SetTooltip(const char* text);
  // Null when there is none.
  const char* GetTooltip() const { return hasTooltip_ ? tooltip_.c_str() : nullptr; }
  void SetId(int id) { this->id = id; }
  int GetId() const { return id; }
  void SetIconTexture(TextureSlot slot) { iconTexture = slot; }
  // The unit panel places itself as it is shown.
  virtual void Show(bool show);
  bool IsShown() const { return (flags & kVisible) != 0; }
  bool IsEnabled() const { return (flags & kDisabled) == 0; }
  int GetChildCount() const { return static_cast<int>(children_.size()); }
  GuiWidget* GetChild(int index) const { return children_[static_cast<size_t>(index)]; }
  GuiWidget* GetParent() const { return parent_; }
  void SetStyle(int n);
  int GetStyleIndex() const { return styleIndex_; }
  int Metric(int i) const { return styleMetrics_[i]; }
  uint32_t StyleColour(int i) const { return styleColours_[i]; }
  // Null, or "MissingText" in any letter case, leaves no help text.
  void SetHelpText(const char* text);
  const char* GetHelpText() const { return hasHelpText_ ? helpText_.c_str() : nullptr; }
  GuiTextPopup* GetHelpPopup() const { return helpPopup_; }
  // The help popup tells its widget that it goes.
  void ForgetHelpPopup(const GuiTextPopup* popup) {
    if (helpPopup_ == popup) helpPopup_ = nullptr;
  }
  bool IsAncestorOf(const GuiWidget* widget) const;
  bool CloseHelpPopup();
  void BringHelpPopupToFront();
  // The rectangle on the screen: the rectangle moved by every ancestor's client origin.
  GuiRect ScreenRect() const;
  // The top-left corner of the client area on the screen.
  GuiPoint ScreenClientOrigin() const;
  // The top-left corner of the client area where the parent draws its children at offset (null:
  // at 0, 0): where this widget's own children are drawn.
  GuiPoint ClientOrigin(const GuiPoint* offset) const;
  // Detaches a top-level window from a former parent (the manager's AddWindow).
  void ClearParent() { parent_ = nullptr; }
  // A window taken out of the list while a dialog stands in for it keeps the dialog as parent.
  void SetParentPointer(GuiWidget* parent) { parent_ = parent; }

  uint32_t flags = kVisible;
  GuiRect rect;
  int id = 0;
  TextureSlot iconTexture = 0;
  uint32_t colour = 0xff40ff00;

 protected:
  // The help step that the interactive widgets run first; true when the event is used up.
  bool HandleHelp(int button, int down);

 private:
  const uint32_t* styleColours_ = nullptr;
  const int* styleMetrics_ = nullptr;
  GuiWidget* parent_ = nullptr;
  std::vector<GuiWidget*> children_;
  std::string tooltip_;
  bool hasTooltip_ = false;
  int styleIndex_ = 0;
  std::string helpText_;
  bool hasHelpText_ = false;
  GuiTextPopup* helpPopup_ = nullptr;
};

// The icon table of the HUD's layout-2 icon ids (0x2000000 + index).
constexpr int kGuiIconTableSize = 200;
extern const uint32_t kGuiIconTable[kGuiIconTableSize];

// Each colour channel times the cosine of the angle between the two directions; alpha kept.
uint32_t ShadeColorByAngle(uint32_t colour, float azimuth1, float elevation1, float azimuth2,
                           float elevation2);
