#include "editor/EditorDialogs.h"

#include <algorithm>

#include "gui/GuiButton.h"
#include "gui/GuiLabel.h"
#include "gui/GuiManager.h"
#include "gui/GuiWindow.h"
#include "render/CrFont.h"

namespace {

constexpr int kMargin = 8;
constexpr int kButtonWidth = 56, kButtonHeight = 20;

// A window at (x, y) holding the text over a row of buttons, sized to the text.
GuiWindow* MakeTextWindow(const char* title, const char* text, int minWidth, bool centred) {
  // Measured in the label's font and scale, or the text runs into the buttons.
  int screenW = 0, screenH = 0;
  GuiManager::ScreenSize(&screenW, &screenH);
  crFontSelect(0);
  crFontSetScale(static_cast<float>(screenW) / 800.0f, static_cast<float>(screenH) / 600.0f, 0.0f);
  const int textW = GuiTextWidth(text), textH = std::max(GuiTextHeight(text), 12);
  const int w = std::max(minWidth, textW + 2 * kMargin);
  const int h = textH + 3 * kMargin + kButtonHeight;
  int x = 16, y = 100;
  if (centred) {
    int sw = 0, sh = 0;
    GuiManager::ScreenSize(&sw, &sh);
    x = std::max(0, (sw - w) / 2);
    y = std::max(0, (sh - h) / 2);
  }
  auto* window = new GuiWindow(GuiRect{x, y, x + w - 1, y + h - 1}, title);
  // The frame takes its share of the rectangle: grow it until the client area holds the text and
  // the buttons, keeping a centred box centred.
  int cw = 0, ch = 0;
  window->GetClientSize(&cw, &ch);
  const int growW = std::max(0, w - cw), growH = std::max(0, h - ch);
  window->rect.right += growW;
  window->rect.bottom += growH;
  if (centred) {
    const int dx = std::min(growW / 2, window->rect.left), dy = std::min(growH / 2, window->rect.top);
    window->rect.left -= dx, window->rect.right -= dx;
    window->rect.top -= dy, window->rect.bottom -= dy;
  }
  auto* label = new GuiLabel(GuiRect{kMargin, kMargin, w - kMargin - 1, kMargin + textH - 1}, text);
  window->AddChild(label);
  return window;
}

GuiTextButton* AddButton(GuiWindow* window, int x, const char* text) {
  int w = 0, h = 0;
  window->GetClientSize(&w, &h);
  auto* button = new GuiTextButton(GuiRect{x, h - kMargin - kButtonHeight, x + kButtonWidth - 1, h - kMargin - 1},
                                   text, 1);
  button->state |= GuiButton::kCloseRoot;
  window->AddChild(button);
  return button;
}

void Show(GuiWindow* window) {
  theGuiManager().AddWindow(window);
  theGuiManager().BringToFront(window);
}

}  // namespace

GuiWindow* OpenEditorConfirmation(const char* text, GuiCallback onYes, void* data) {
  GuiWindow* window = MakeTextWindow("Confirmation dialog", text ? text : "", kEditorConfirmMinWidth, false);
  int w = 0, h = 0;
  window->GetClientSize(&w, &h);
  AddButton(window, w / 2 - kButtonWidth - kMargin / 2, "Yes")->SetClickCallback(onYes, data);
  AddButton(window, w / 2 + kMargin / 2, "No");
  Show(window);
  return window;
}

GuiWindow* OpenEditorMessage(const char* text) {
  GuiWindow* window = MakeTextWindow("Message", text ? text : "", kEditorMessageMinWidth, true);
  int w = 0, h = 0;
  window->GetClientSize(&w, &h);
  AddButton(window, (w - kButtonWidth) / 2, "OK");
  Show(window);
  return window;
}
