/*
 * Passes drawing and mouse crossings on to the children, shifting their origin to the panel's
 * corner, and runs the owner's callbacks with privately kept copies of their data.
 */
#include "gui/GuiPanel.h"

#include <cstring>

// The source must not lie inside the block itself, which is emptied before the copy.
void CopyGuiDataBlock(std::vector<uint8_t>* block, const void* data, size_t size) {
  block->clear();
  if (data && size > 0) {
    block->resize(size);
    std::memcpy(block->data(), data, size);
  }
}

GuiPanel::GuiPanel(const GuiRect& rect) : GuiWidget(rect) {}

void GuiPanel::SetEnterCallback(GuiCallback callback, const void* data, size_t size) {
  enterCallback = callback;
  CopyGuiDataBlock(&enterData_, data, size);
}

void GuiPanel::SetLeaveCallback(GuiCallback callback, const void* data, size_t size) {
  leaveCallback = callback;
  CopyGuiDataBlock(&leaveData_, data, size);
}

int GuiPanel::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const GuiPoint inner{rect.left + (offset ? offset->x : 0), rect.top + (offset ? offset->y : 0)};
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&inner);
  return 0;
}

// Children hear of the mouse first, then the panel's own callback runs.
void GuiPanel::OnMouseEnter() {
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->OnMouseEnter();
  if (enterCallback) enterCallback(this, GetEnterData());
}

void GuiPanel::OnMouseLeave() {
  for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->OnMouseLeave();
  if (leaveCallback) leaveCallback(this, GetLeaveData());
  CloseHelpPopup();
}

void GuiPanel::GetBorder(int* x, int* y) const { *x = *y = 0; }
