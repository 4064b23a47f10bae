#pragma once
// A frame-less container: it draws only its children and reports the mouse entering and leaving
// it. The menus' dialogs, push buttons, option lists and sliders are panels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/GuiWidget.h"

// Replaces the block by a copy of size bytes of data (null or 0: empty).
void CopyGuiDataBlock(std::vector<uint8_t>* block, const void* data, size_t size);

class GuiPanel : public GuiWidget {
 public:
  explicit GuiPanel(const GuiRect& rect);

  // The panel keeps its own copy of the data block (size bytes; null or 0 for none) and hands the
  // callback a pointer to that copy.
  void SetEnterCallback(GuiCallback callback, const void* data, size_t size);
  void SetLeaveCallback(GuiCallback callback, const void* data, size_t size);
  void* GetEnterData() { return enterData_.empty() ? nullptr : enterData_.data(); }
  void* GetLeaveData() { return leaveData_.empty() ? nullptr : leaveData_.data(); }

  int Draw(const GuiPoint* offset) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void GetBorder(int* x, int* y) const override;

  GuiCallback leaveCallback = nullptr;
  GuiCallback enterCallback = nullptr;

 private:
  std::vector<uint8_t> enterData_;
  std::vector<uint8_t> leaveData_;
};
