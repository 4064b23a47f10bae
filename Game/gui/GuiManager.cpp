#include "gui/GuiManager.h"

#include <algorithm>

#include "core/StubTrace.h"
#include "gui/GuiWidget.h"

GuiManager& theGuiManager() {
  static GuiManager m;
  return m;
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
void GuiManager::BringToFront(GuiWidget* window) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it != windows_.end()) std::rotate(it, it + 1, windows_.end());
}
bool GuiManager::HasWindow(const GuiWidget* window) const {
  return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}
void GuiManager::GetMousePosNormalized(float* x, float* y) const {
  *x = mouseX;
  *y = mouseY;
}
