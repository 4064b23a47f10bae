/*
 * Turns the raw mouse position and input events into calls on widgets. SetMousePos stores the
 * position and UpdateHover asks WindowAtPoint for the captured widget or the frontmost hit, then
 * descends to the child that becomes hovered_. Buttons, wheel and characters start at hovered_ and
 * climb through the parents until one takes them. Update runs the tooltip delay and the timers
 * from the same state, and Draw walks the window list from back to front. The hover, capture and
 * window-under-mouse pointers are plain addresses, so RemoveWindow and ForgetWidget clear them
 * before a widget goes.
 */
#include "gui/GuiManager.h"

#include <algorithm>

#include "core/EngineServices.h"
#include "gui/GuiTooltip.h"
#include "screens/ScreenServices.h"
#include "platform/d3d7/D3d7.h"
#include "render/CrDevice.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "render/CrTransform.h"
#include "screens/ViewInput.h"

// Update clears this just before it shows the tooltip, so one request gives one new showing.
bool TooltipRefresh = true;

namespace {

// Kept constant so that ResetStyles can undo changes to the working copy in styles_. A row holds
// nine metrics, then nine colours with alpha in the top byte.
constexpr GuiStyle kDefaultStyles[GuiManager::kStyles] = {
    {{2, 5, 20, 10, 10, 10, 5, 14, 8},
     {0xc0404040, 0xa0101010, 0xa0a0a0a0, 0xffb0b0b0, 0xffff0000, 0xa0b0b0b0, 0xffffffff, 0x40404040, 0x40ffffff}},
    {{2, 5, 20, 10, 10, 10, 5, 14, 8},
     {0xc0202020, 0xa0000000, 0xa0a0a0a0, 0xffb0b0b0, 0xffff0000, 0xa0b0b0b0, 0xffffffff, 0x40404040, 0x40ffffff}},
    {{2, 5, 20, 10, 10, 10, 5, 14, 8},
     {0xc0402020, 0xa0101010, 0xa0a0a0a0, 0xffb0b0b0, 0xffff0000, 0xa0b0b0b0, 0xffffffff, 0x40404040, 0x40ffffff}},
    {{2, 5, 20, 12, 12, 8, 5, 14, 8},
     {0xe0d0d0d0, 0xe0b0b0b0, 0xe0ffffff, 0xff000000, 0xffff0000, 0xa0b0b0b0, 0xffffffff, 0xe0c0c0c0, 0xe0ffffff}},
    {{2, 5, 20, 12, 12, 8, 5, 14, 8},
     {0x90000000, 0x80000000, 0xe0ffffff, 0xffffffff, 0xffff0000, 0xa0000000, 0xffffffff, 0x80000000, 0x40ffffff}},
    {{2, 5, 20, 12, 12, 8, 5, 14, 8},
     {0x86848484, 0xff000000, 0xff000000, 0xff000000, 0xffffffff, 0xff000000, 0xffffffff, 0x80000000, 0x40ffffff}},
    {{2, 5, 20, 12, 12, 8, 5, 14, 8},
     {0x00008800, 0xff000000, 0xff000000, 0xff000000, 0xffffffff, 0xff000000, 0xffffffff, 0x80000000, 0x40ffffff}},
    {{2, 5, 20, 12, 12, 8, 5, 14, 8},
     {0x88008800, 0xff008800, 0xff00bb00, 0xff00bb00, 0xff44ff44, 0xff000000, 0xffffffff, 0x80000000, 0x40ffffff}},
};

// The manager while its constructor runs: the tooltip label it builds asks it for a style.
GuiManager* theManagerBeingBuilt = nullptr;

// hoverStart_ is stamped from this clock and compared with the time passed to Update, so both must
// come from the same clock.
float RealNow() { return theEngineServices().GetRealTime(); }

}  // namespace

// Built on first use. While that first call still runs, calling this again would re-enter the
// static's initialisation, which C++ leaves undefined; StyleFor avoids that.
GuiManager& theGuiManager() {
  static GuiManager m;
  return m;
}

GuiManager::GuiManager() : skinDir_(StoredSkinDirectory()) {
  // The manager reads the clock up to its end: the services, made first, are gone only after it.
  theEngineServices();
  if (skinDir_.empty()) skinDir_ = "data\\layout\\skins\\keswin";
  // Must be set before the label is created and cleared after it, so that StyleFor reads this
  // object directly in between.
  theManagerBeingBuilt = this;
  windows_.reserve(64);
  highlights_.reserve(64);
  // Comes before the label, which would otherwise read unset styles.
  ResetStyles();
  tooltip_ = new GuiTooltip();
  theManagerBeingBuilt = nullptr;
}

GuiManager::~GuiManager() {
  // At exit the listeners' owners may be gone already.
  removeAllListeners_.clear();
  // Needs the tooltip still alive, because it hides it when a widget is hovered; the label is
  // therefore deleted last.
  RemoveAllWindows();
  FreeCursors();
  delete tooltip_;
  tooltip_ = nullptr;
}

// n is used unchecked as an index and must lie in 0..kStyles-1.
const GuiStyle& GuiManager::StyleFor(int n) {
  return theManagerBeingBuilt ? theManagerBeingBuilt->styles_[n] : theGuiManager().styles_[n];
}

void GuiManager::ResetStyles() { std::copy(std::begin(kDefaultStyles), std::end(kDefaultStyles), styles_); }

// Null gives an empty path; the constructor's default directory is not put back here.
void GuiManager::SetSkinDir(const char* path) { skinDir_ = path ? path : ""; }

void GuiManager::ScreenSize(int* width, int* height) { crGetScreenSize(width, height); }

// The mip limit is a global of the texture code, so it is set just around the one load and put
// back to -1 for the loads that follow.
TextureSlot LoadGuiTexture(const char* dir, const char* name, uint32_t flags) {
  // Interface textures are drawn 1:1: no mip chain.
  crTMaxMipLevels = 1;
  const TextureSlot slot = crTGet(dir, name, flags);
  crTMaxMipLevels = -1;
  return slot;
}

// The fraction is cut off, and a negative size counts as 0.
int GuiTextWidth(const char* text) { return std::max(0, static_cast<int>(crFontTextWidth(text))); }
int GuiTextHeight(const char* text) { return std::max(0, static_cast<int>(crFontTextHeight(text))); }

// Null and windows already listed are ignored: a duplicate entry would be deleted twice by
// RemoveAllWindows. Clearing the parent makes the climb from a hovered child end at the window.
void GuiManager::AddWindow(GuiWidget* window) {
  if (!window || FindWindow(window) >= 0) return;
  window->ClearParent();
  windows_.push_back(window);
  ResetHover();
}

int GuiManager::FindWindow(const GuiWidget* window) const {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  return it == windows_.end() ? -1 : static_cast<int>(it - windows_.begin());
}

// The rotation keeps the order of the others: with A, B, C and i = 2 the list becomes C, A, B. The
// hover is not recomputed here.
int GuiManager::BringToFront(GuiWidget* window) {
  const int i = FindWindow(window);
  if (i < 0) return -1;
  std::rotate(windows_.begin(), windows_.begin() + i, windows_.begin() + i + 1);
  return 0;
}

// The mirror of BringToFront: with A, B, C and i = 0 the list becomes B, C, A.
int GuiManager::SendToBack(GuiWidget* window) {
  const int i = FindWindow(window);
  if (i < 0) return -1;
  std::rotate(windows_.begin() + i, windows_.begin() + i + 1, windows_.end());
  return 0;
}

namespace {

// Depth first. The root must be alive, since its children are read, while the widget sought is
// only compared by address.
bool TreeHolds(const GuiWidget* root, const GuiWidget* widget) {
  if (root == widget) return true;
  for (int i = 0; i < root->GetChildCount(); ++i)
    if (TreeHolds(root->GetChild(i), widget)) return true;
  return false;
}

}  // namespace

// Searched from the windows down, comparing pointers only: the widget may already be destroyed.
bool GuiManager::ContainsWidget(const GuiWidget* widget) const {
  for (const GuiWidget* w : windows_)
    if (TreeHolds(w, widget)) return true;
  return false;
}

// The callback runs first, so the widget still carries its hovered flag inside OnMouseLeave.
void GuiManager::Leave(GuiWidget* widget) {
  widget->OnMouseLeave();
  widget->flags &= ~GuiWidget::kHovered;
}

// Leaves the hover while the window is alive and still listed, then drops the pointers into it,
// and only then deletes it. With destroy 0 the window lives on and the caller has to look after
// it. Returns -1 for a widget that is not listed.
int GuiManager::RemoveWindow(GuiWidget* window, int destroy) {
  const int i = FindWindow(window);
  if (i < 0) return -1;
  if (hovered_ && (hovered_ == window || window->IsAncestorOf(hovered_))) {
    Leave(hovered_);
    hovered_ = nullptr;
    HideTooltip();  // its text goes with it, not at the next move of the mouse
  }
  windows_.erase(windows_.begin() + i);
  // Needs the live widget tree to see whether the capture lies inside, so it comes before the
  // delete. It runs no hover update, which waits for ResetHover below.
  ReleaseCaptureInside(window);
  if (windowUnderMouse_ == window) windowUnderMouse_ = nullptr;
  if (destroy) delete window;
  ResetHover();
  return 0;
}

void GuiManager::RemoveAllWindows() {
  // While the windows still stand: a listener may ask which of its windows the list holds. A copy,
  // since a listener may add another.
  const std::vector<RemoveAllListener> listeners = removeAllListeners_;
  for (RemoveAllListener forget : listeners) forget();
  while (!windows_.empty()) {
    GuiWidget* front = windows_.front();
    // Taken off the list before its destructor runs, so a search from there no longer finds it.
    // The loop reads the front afresh each time, so it copes with destructors that change the
    // list.
    windows_.erase(windows_.begin());
    delete front;
  }
  if (hovered_) HideTooltip();
  capture_ = hovered_ = windowUnderMouse_ = nullptr;
}

void GuiManager::AddRemoveAllListener(RemoveAllListener forget) {
  if (forget && std::find(removeAllListeners_.begin(), removeAllListeners_.end(), forget) == removeAllListeners_.end())
    removeAllListeners_.push_back(forget);
}

// Sends no OnMouseLeave, since the widget is already being destroyed.
void GuiManager::ForgetWidget(const GuiWidget* widget) {
  if (hovered_ == widget) {
    hovered_ = nullptr;
    // The label itself passes through here when deleted; hiding it then would write to a dying
    // object.
    if (tooltip_ && widget != tooltip_) HideTooltip();
  }
  if (capture_ == widget) capture_ = nullptr;
  if (windowUnderMouse_ == widget) windowUnderMouse_ = nullptr;
}

void GuiManager::SetMousePos(int x, int y) {
  mouseX_ = x;
  mouseY_ = y;
  UpdateHover();
}

void GuiManager::GetMousePosNormalized(float* x, float* y) const {
  int w = 0, h = 0;
  ScreenSize(&w, &h);
  // Without a screen the mouse counts as centred.
  *x = w > 0 ? static_cast<float>(mouseX_) / static_cast<float>(w) : 0.5f;
  *y = h > 0 ? static_cast<float>(mouseY_) / static_cast<float>(h) : 0.5f;
}

// The capture wins whatever the position and even when that widget is hidden or disabled, so the
// result may be a nested widget and not a window. Otherwise the first hit in list order is the
// frontmost.
GuiWidget* GuiManager::WindowAtPoint(GuiPoint p) const {
  if (suspended) return nullptr;
  if (capture_) return capture_;
  for (GuiWidget* w : windows_)
    if (w->IsShown() && w->IsEnabled() && w->ContainsPoint(p)) return w;
  return nullptr;
}

// Compares the widget now under the mouse with hovered_: the same one gets OnMouseMove, a change
// gives OnMouseLeave to the old and OnMouseEnter to the new.
void GuiManager::UpdateHover() {
  if (suspended) return;
  // Hiding also restarts the delay, so the tooltip waits again after each update while the hold is
  // on.
  if (tooltipHold) HideTooltip();
  if (windows_.empty()) {
    windowUnderMouse_ = hovered_ = nullptr;
    return;
  }
  const GuiPoint mouse{mouseX_, mouseY_};
  windowUnderMouse_ = cursorShown ? WindowAtPoint(mouse) : nullptr;
  if (windowUnderMouse_) {
    // A nested capture widget hit-tests in its parent's client coordinates.
    GuiPoint p = mouse;
    // With the parent's client origin at (100, 50), a mouse at (130, 70) becomes (30, 20).
    if (const GuiWidget* parent = windowUnderMouse_->GetParent()) {
      const GuiPoint o = parent->ScreenClientOrigin();
      p = {p.x - o.x, p.y - o.y};
    }
    // The result is used unchecked: where no child is hit, the window itself is expected back.
    GuiWidget* candidate = windowUnderMouse_->ChildAtPoint(p);
    if (candidate == hovered_) {
      candidate->OnMouseMove(mouse);
      return;
    }
    if (hovered_) Leave(hovered_);
    hovered_ = candidate;
    candidate->flags |= GuiWidget::kHovered;
    candidate->OnMouseEnter();
  } else if (hovered_) {
    GuiWidget* old = hovered_;
    // Cleared before the callback, so code run from OnMouseLeave finds nothing hovered.
    hovered_ = nullptr;
    Leave(old);
  }
}

// Drops the flag without OnMouseLeave. As hovered_ is then null, the update calls OnMouseEnter
// even when the same widget is still under the mouse.
void GuiManager::ResetHover() {
  windowUnderMouse_ = nullptr;
  if (hovered_) hovered_->flags &= ~GuiWidget::kHovered;
  hovered_ = nullptr;
  UpdateHover();
}

// Answers from the last hover update, whereas IsMouseOverWidget tests the current position afresh.
bool GuiManager::IsMouseOverWindow() const {
  return windowUnderMouse_ && !(windowUnderMouse_->flags & GuiWidget::kPassClicks);
}

bool GuiManager::IsMouseOverWidget() const {
  GuiWidget* window = WindowAtPoint(GuiPoint{mouseX_, mouseY_});
  if (!window) return false;
  if (!(window->flags & GuiWidget::kPassClicks)) return true;
  return window->ChildAtPoint(GuiPoint{mouseX_, mouseY_}) != window;
}

void GuiManager::SetCapture(GuiWidget* widget) {
  capture_ = widget;
  UpdateHover();
}

void GuiManager::ReleaseCapture() {
  capture_ = nullptr;
  UpdateHover();
}

// Leaves the hover alone, unlike ReleaseCapture, so it can be called in the middle of a removal.
bool GuiManager::ReleaseCaptureInside(const GuiWidget* widget) {
  if (!capture_ || !widget || (capture_ != widget && !widget->IsAncestorOf(capture_))) return false;
  capture_ = nullptr;
  return true;
}

bool GuiManager::OnMouseButton(int button, int down) {
  if (suspended) return false;
  HideTooltip();
  // A right release, or a left press in help mode, closes the popups before the click is
  // delivered. This can empty the window list, hence the check after it.
  if ((button == 1 && !down) || (button == 0 && down && theViewInput().helpMode)) CloseHelpPopups();
  if (windows_.empty()) {
    windowUnderMouse_ = hovered_ = nullptr;
    return false;
  }
  // Each widget gets the mouse relative to its own rectangle on the screen, however deep it lies.
  for (GuiWidget* w = hovered_; w; w = w->GetParent()) {
    const GuiRect r = w->ScreenRect();
    // With the mouse at (130, 70) and a rectangle starting at (100, 50) the widget gets (30, 20).
    // A handler may delete its own widget, so a non-zero result must end the loop without touching
    // w again.
    if (w->OnMouseButton(button, down, mouseX_ - r.left, mouseY_ - r.top)) return true;
  }
  return false;
}

bool GuiManager::OnMouseWheel(float delta) {
  if (suspended) return false;
  if (windows_.empty()) {
    windowUnderMouse_ = hovered_ = nullptr;
    return false;
  }
  if (!windowUnderMouse_) return false;
  for (GuiWidget* w = hovered_; w; w = w->GetParent())
    if (w->OnMouseWheel(delta)) return true;
  return false;
}

bool GuiManager::OnChar(int key) {
  if (suspended) return false;
  HideTooltip();
  if (windows_.empty()) {
    windowUnderMouse_ = hovered_ = nullptr;
    return false;
  }
  if (!windowUnderMouse_) return false;
  // The whole chain is asked with firstPass 1 before anyone is asked with 0, so a parent that
  // claims the key in the first pass beats a child that waits for the second.
  for (int firstPass = 1; firstPass >= 0; --firstPass)
    for (GuiWidget* w = hovered_; w; w = w->GetParent())
      if (w->OnChar(key, firstPass)) return true;
  return false;
}

void GuiManager::Update(float realTime) {
  if (suspended) return;
  // A visible tooltip is rebuilt only on a refresh request; both cases need a hovered widget and
  // the full delay since hoverStart_.
  if ((!tooltip_->IsShown() || TooltipRefresh) && realTime - hoverStart_ > kTooltipDelay && hovered_) {
    TooltipRefresh = false;
    ShowTooltip(hovered_->GetTooltip());
  }
  if (realTime - lastTimerTick_ >= kTimerPeriod) {
    // Set to now rather than moved on by one period, so a frame that took a whole second gives one
    // tick and not five.
    lastTimerTick_ = realTime;
    // A timer may close windows: tick a copy, skipping what went meanwhile.
    const std::vector<GuiWidget*> ticked = windows_;
    for (GuiWidget* w : ticked)
      if (FindWindow(w) >= 0 && (w->flags & GuiWidget::kTimer)) w->OnTimer();
  }
}

// Also restarts the delay, so any click or key puts off the next tooltip.
void GuiManager::HideTooltip() {
  tooltip_->flags &= ~GuiWidget::kVisible;
  hoverStart_ = RealNow();
}

void GuiManager::ShowTooltip(const char* text) {
  tooltip_->SetText(text);
  // The label is not a window: showing it needs no new hover.
  tooltip_->flags |= GuiWidget::kVisible;
  // The font must be selected before measuring, since the size depends on it.
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  const int h = GuiTextHeight(tooltip_->GetText());
  const int w = GuiTextWidth(tooltip_->GetText());
  // Four pixels of margin around the text, above and to the right of the mouse: at (100, 200) a 50
  // x 12 text gives (96, 184) to (154, 204).
  GuiRect r{mouseX_ - 4, mouseY_ - h - 4, mouseX_ + w + 4, mouseY_ + 4};
  int sw = 0, sh = 0;
  ScreenSize(&sw, &sh);
  auto move = [&r](int dx, int dy) { r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; };
  // Moves the box without resizing it: on an 800 wide screen, 760..830 shifts to 730..800. The
  // right and bottom edges come last, so they win for a box larger than the screen.
  if (r.left < 0) move(-r.left, 0);
  if (r.top < 0) move(0, -r.top);
  if (r.right > sw) move(sw - r.right, 0);
  if (r.bottom > sh) move(0, sh - r.bottom);
  tooltip_->rect = r;
}

// Ends after a full pass in which CloseHelpPopup returned false everywhere, so it must report
// false when there is nothing to close.
void GuiManager::CloseHelpPopups() {
  // Closing a popup changes the window list: start again from the front after each.
  for (bool closed = true; closed;) {
    closed = false;
    for (size_t i = 0; i < windows_.size() && !closed; ++i) {
      GuiWidget* w = windows_[i];
      closed = w->CloseHelpPopup();
      for (int c = 0; c < w->GetChildCount() && !closed; ++c) closed = w->GetChild(c)->CloseHelpPopup();
    }
  }
}

void GuiManager::BringPopupsToFront() {
  // Bringing a popup forward reorders the list: collect the owners first.
  std::vector<GuiWidget*> owners;
  for (GuiWidget* w : windows_) {
    owners.push_back(w);
    for (int c = 0; c < w->GetChildCount(); ++c) owners.push_back(w->GetChild(c));
  }
  // The collected pointers are used after the walk, so bringing a popup forward must not delete
  // widgets.
  for (GuiWidget* w : owners) w->BringHelpPopupToFront();
}

// With depth testing off, what is drawn later covers what came before; alpha 0x80 mixes about half
// of each.
void SetGuiBlendState() {
  using namespace d3d7;
  crSetRenderState(rs::CullMode, cull::CCW);
  crSetRenderState(rs::AlphaBlendEnable, 1);
  crSetRenderState(rs::SrcBlend, blend::SrcAlpha);
  crSetRenderState(rs::DestBlend, blend::InvSrcAlpha);
  crSetRenderState(rs::ZEnable, 0);
  crSetRenderState(rs::ZWriteEnable, 0);
}

void SetGuiStage0(uint32_t address, uint32_t filter) {
  using namespace d3d7;
  crSetTextureStageState(0, tss::AddressU, address);
  crSetTextureStageState(0, tss::AddressV, address);
  crSetTextureStageState(0, tss::MinFilter, filter);
  crSetTextureStageState(0, tss::MagFilter, filter);
}

void GuiManager::Draw() {
  if (suspended) return;
  using namespace d3d7;
  crSetRenderMode(3);
  SetGuiBlendState();
  crSetRenderState(rs::AlphaTestEnable, 1);
  // Pixels with alpha 0 are dropped altogether.
  crSetRenderState(rs::AlphaFunc, cmp::Greater);
  crSetRenderState(rs::AlphaRef, 0);
  SetGuiStage0(address::Wrap, texfilter::Point);
  crSetTextureStageState(0, tss::MipFilter, mipfilter::Point);
  crBegin2D();
  // From the last index down to 0, so the front window is painted over the rest.
  for (size_t i = windows_.size(); i-- > 0;) windows_[i]->Draw(nullptr);
  crEnd2D();
  // Puts linear filtering back for what is drawn afterwards.
  crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
}
