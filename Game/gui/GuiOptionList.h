#pragma once
// The base of the menus' option elements: a list of choices (usually text keys) whose selection
// can be bound to a one-line file under save\config, so that the menu remembers the choice.
// Shown as a list box or as a cycle button.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiItemArray.h"
#include "gui/GuiPanel.h"

class GuiOptionList : public GuiPanel, public GuiItemArray {
 public:
  GuiOptionList(const GuiRect& rect, int capacity);
  // A bound list stores its choice.
  ~GuiOptionList() override;

  void Sort() { SortItems(); }
  // Limited to the choices; no callback.
  void SetSelection(int n);
  // Limited to the choices, then the change callback.
  void Select(int n);
  // Selects the first choice equal to the text (letter case significant); its index or -1. No callback.
  int Find(const char* text);
  // Find, then the change callback in any case; the selection.
  int FindAndSelect(const char* text);
  // The text shown for choice n: its text when it is a key of the text database, else itself.
  const char* GetDisplayText(int n) const;
  // Null forgets the file. Otherwise the file is created when missing, its first line selects
  // the equal choice (the first when none is equal), and the change callback is called.
  void BindConfigFile(const char* path);
  const char* GetConfigFile() const { return hasPath_ ? path_.c_str() : nullptr; }
  // Writes the selected choice when bound and there is one.
  void SaveChoice();
  // The list keeps its own copy of the data block.
  void SetChangeCallback(GuiCallback callback, const void* data, size_t size);

  int OnMouseWheel(float delta) override;

  GuiCallback changeCallback = nullptr;
  uint32_t normalColour = 0x80404040, hoverColour = 0xc0800000;
  uint32_t alignment = 0;  // bits 0-2 across, 3-5 up and down; 0 centred
  float scaleX = 1.0f, scaleY = 1.0f;

 protected:
  void Changed() {
    if (changeCallback) changeCallback(this, changeData_.empty() ? nullptr : changeData_.data());
  }
  // Font slot 0 at the list's scale.
  void SelectFont() const;

 private:
  std::string path_;
  bool hasPath_ = false;
  std::vector<uint8_t> changeData_;
};

// One text that steps to the next choice on each click, wrapping to the first.
class GuiCycleButton : public GuiOptionList {
 public:
  GuiCycleButton(const GuiRect& rect, int margin, int capacity) : GuiOptionList(rect, capacity), margin(margin) {}
  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int button, int down, int x, int y) override;
  int margin;
};
