#pragma once
// The text element of the menus' option pages, optionally bound to a one-line file under
// save\config (the player name) whose text it loads when bound and stores when destroyed.
#include <cstdint>
#include <string>

#include "gui/GuiPanel.h"
#include "gui/GuiTextEntry.h"

class GuiTextInput : public GuiPanel, public GuiTextEntry {
 public:
  explicit GuiTextInput(const GuiRect& rect);
  // A bound input stores its text.
  ~GuiTextInput() override;

  // Null forgets the file. Otherwise the file is created when missing and its first line, when
  // there is one, becomes the text (the callback is called then).
  void BindConfigFile(const char* path);
  const char* GetConfigFile() const { return hasPath_ ? path_.c_str() : nullptr; }
  void SaveText();

  int Draw(const GuiPoint* offset) override;
  int OnChar(int key, int down) override;
  int OnMouseButton(int button, int down, int x, int y) override;

  uint32_t normalColour = 0x80404040, activeColour = 0xc0800000;
  uint32_t alignment = 0;  // bits 0-2 across, 3-5 up and down: 1, 3 left/top; 2, 4 right/bottom
  float scaleX = 1.0f, scaleY = 1.0f;

 private:
  void SelectFont() const;

  std::string path_;
  bool hasPath_ = false;
};

// Where a text of that size goes in a box of that size for one axis of an alignment value:
// 1 or 3 at the start (plus the margin), 2 or 4 at the end, else centred (with the margin).
int GuiAlignOffset(int alignment, int box, int size, int margin);
