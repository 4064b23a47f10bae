/*
 * Runs the menus' dialogs and the push buttons that open and close them. A dialog takes the place
 * of the window it was opened from: Open takes that window out of the manager's list and keeps it
 * in previous_, and Close puts it back in front. While it is kept, the window has the dialog as
 * its parent, and the dialog deletes it if it is destroyed before closing. Opening buttons share a
 * dialog through its reference count.
 */
#include "gui/GuiDialog.h"

#include "gui/GuiManager.h"
#include "sound/SoundManager.h"

void PlayMenuClick() { theSoundManager().PlayEffect("m_in.wav", 0, nullptr, nullptr); }

GuiDialog::GuiDialog(const GuiRect& rect) : GuiPanel(rect) { flags &= ~kVisible; }

GuiDialog::~GuiDialog() {
  // A button inside the previous window, deleted below, may hold a reference to this dialog. The
  // negative count makes its Release return false, so the dialog is not deleted a second time.
  refCount = -1;
  // Destroyed while open: the manager must not keep it.
  theGuiManager().RemoveWindow(this, 0);
  GuiWidget* previous = previous_;
  previous_ = nullptr;
  delete previous;
}

void GuiDialog::Open(GuiWidget* previous) {
  if (IsShown()) return;
  GuiManager& gui = theGuiManager();
  previous_ = previous;
  if (previous) {
    gui.RemoveWindow(previous, 0);
    previous->SetParentPointer(this);
  }
  Show(true);
  gui.AddWindow(this);
  gui.BringToFront(this);
  OnOpen();
  if (openCallback) openCallback(this, openData);
}

// OnClose runs while the dialog is still shown and listed; closeCallback runs last, when the
// previous window is back in front.
void GuiDialog::Close() {
  OnClose();
  Show(false);
  GuiManager& gui = theGuiManager();
  gui.RemoveWindow(this, 0);
  if (GuiWidget* previous = previous_) {
    previous_ = nullptr;
    gui.AddWindow(previous);  // clears its parent
    gui.BringToFront(previous);
  }
  if (closeCallback) closeCallback(this, closeData);
}

// If dialog B was opened from window A and dialog C from B, only C is listed; the chain from C
// through B reaches A, so the answer for A is C.
GuiDialog* GuiDialog::OpenOver(const GuiWidget* window) {
  if (!window) return nullptr;
  GuiManager& gui = theGuiManager();
  for (int i = 0; i < gui.WindowCount(); ++i) {
    auto* d = dynamic_cast<GuiDialog*>(gui.GetWindow(i));
    if (!d || d == window) continue;
    // Each dialog stands in for one window; the bound only guards against a cycle.
    const GuiWidget* p = d->previous_;
    for (int depth = 0; p && depth < 64; ++depth) {
      if (p == window) return d;
      const auto* pd = dynamic_cast<const GuiDialog*>(p);
      p = pd ? pd->previous_ : nullptr;
    }
  }
  return nullptr;
}

bool GuiDialog::Release() {
  if (refCount < 0) return false;
  return --refCount == 0;
}

int GuiDialog::Draw(const GuiPoint*) {
  if (!IsShown()) return 0;
  // Always top-level: the children draw at the dialog's own origin.
  const GuiPoint origin{rect.left, rect.top};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&origin);
  return 1;
}

int GuiDialog::OnChar(int key, int firstPass) {
  if (!escapeCloses || key != 27 || firstPass) return 0;
  PlayMenuClick();
  Close();
  return 1;
}

GuiPushButton::GuiPushButton(const GuiRect& rect) : GuiPanel(rect) {}

int GuiPushButton::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  if (button == 0 && down) {
    state |= kPressed;
  } else if (button == 0) {
    // Cleared before OnClick, because a click handler may destroy the button.
    state &= ~kPressed;
    return OnClick(x, y);
  }
  return GuiPanel::OnMouseButton(button, down, x, y);
}

void GuiPushButton::OnMouseEnter() {
  GuiPanel::OnMouseEnter();
  state &= ~kPressed;
}

void GuiPushButton::OnMouseLeave() {
  GuiPanel::OnMouseLeave();
  state &= ~kPressed;
}

GuiOpenDialogButton::GuiOpenDialogButton(const GuiRect& rect, GuiDialog* dialog) : GuiPushButton(rect), dialog_(dialog) {
  if (dialog_) dialog_->AddRef();
}

GuiOpenDialogButton::~GuiOpenDialogButton() {
  if (dialog_ && dialog_->Release()) delete dialog_;
}

int GuiOpenDialogButton::OnClick(int, int) {
  // Climbs to the outermost parent, since the dialog replaces a whole window and not the panel
  // that holds the button.
  GuiWidget* top = GetParent();
  while (top && top->GetParent()) top = top->GetParent();
  PlayMenuClick();
  if (dialog_) dialog_->Open(top);
  return 1;
}

int GuiCloseDialogButton::OnClick(int, int) {
  PlayMenuClick();
  if (dialog_) dialog_->Close();
  return 1;
}

void GuiCallbackButton::SetCallback(GuiCallback callback, const void* data, size_t size) {
  this->callback = callback;
  CopyGuiDataBlock(&data_, data, size);
}

int GuiCallbackButton::OnClick(int, int) {
  // The callback may rebuild the menu and destroy this button: nothing of it is touched after.
  if (callback) callback(this, GetData());
  PlayMenuClick();
  return 1;
}
