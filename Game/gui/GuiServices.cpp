#include "gui/GuiServices.h"

#include <algorithm>

#include "core/StubTrace.h"

GuiManager& theGuiManager() {
  static GuiManager m;
  return m;
}

HudWindows& theHud() {
  static HudWindows h;
  return h;
}

MessageLines& theMessageLines() {
  static MessageLines m(12, 16, 16);
  return m;
}
MessageLines& theStatusMessageLines() {
  static MessageLines m(12, 16, 16);
  return m;
}
MessageLines& theChatLines() {
  static MessageLines m(12, 16, 16);
  return m;
}
MessageLines& theAIMessageLines() {
  static MessageLines m(32, 16, 16);
  return m;
}

// STUB: the GUI toolkit and the HUD replace everything below; windows are kept but never drawn.
void GuiTurnTimer::Start(int seconds) {
  remaining = seconds;
  active = true;
}
void GuiNotifyBar::Expire(float) { StubTrace("GuiNotifyBar::Expire"); }
void GuiObjectPanel::ClearContent() { StubTrace("GuiObjectPanel::ClearContent"); }

void GuiQuickIconBar::Refresh() {
  StubTrace("GuiQuickIconBar::Refresh");
  ++refreshes;
}

void GuiManager::Update(float) { StubTrace("GuiManager::Update"); }
void GuiManager::AddWindow(GuiWidget* window) {
  if (window && std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
}
void GuiManager::RemoveWindow(GuiWidget* window, int destroy) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it == windows_.end()) return;
  windows_.erase(it);
  if (destroy) delete window;
}
void GuiManager::RemoveAllWindows() {
  StubTrace("GuiManager::RemoveAllWindows");
  for (GuiWidget* w : windows_) delete w;
  windows_.clear();
}
void GuiManager::GetMousePosNormalized(float* x, float* y) const {
  *x = mouseX;
  *y = mouseY;
}

MessageLines::MessageLines(int lineCount, int x, int y) : lineCount_(lineCount), x_(x), y_(y) {}
MessageLines::~MessageLines() = default;
void MessageLines::AddLine(const char* text, float, float, int, int, int) {
  lines_.emplace_back(text ? text : "");
  if (static_cast<int>(lines_.size()) > lineCount_) lines_.erase(lines_.begin());
}

void ResolveHudTextKeys() { StubTrace("ResolveHudTextKeys"); }
void UpdatePlayerEconomy(float) { StubTrace("UpdatePlayerEconomy"); }
void CommandBarAutoMove(int, int) { StubTrace("CommandBarAutoMove"); }
