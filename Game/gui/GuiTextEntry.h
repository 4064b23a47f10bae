#pragma once
// What the two text entries share: the text (at most 511 characters) with the cursor at its
// end, the state bits, the callback, and how a click and the keys edit them. A click activates
// the entry and takes the keyboard through the manager's capture; Enter (10 or 13), a click on
// the active entry or, where the entry knows it, Escape ends it.
#include <cstdint>
#include <string>

#include "gui/GuiWidget.h"

class GuiTextEntry {
 public:
  static constexpr size_t kMaxText = 511;
  static constexpr uint32_t kActive = 1, kClickActivates = 2;

  void SetCallback(GuiCallback callback, void* data) {
    this->callback = callback;
    callbackData = data;
  }
  // The first 511 characters (empty for null), the cursor at the end.
  void SetText(const char* text);
  const std::string& Text() const { return text_; }
  int GetCursor() const { return cursor; }
  bool IsActive() const { return (state & kActive) != 0; }

  GuiCallback callback = nullptr;
  void* callbackData = nullptr;
  uint32_t state;
  int cursor = 0;

 protected:
  explicit GuiTextEntry(uint32_t state) : state(state) {}
  ~GuiTextEntry() = default;
  void Changed(GuiWidget* self) {
    if (callback) callback(self, callbackData);
  }
  // After the widget's own handling of a press or release.
  void EntryClick(GuiWidget* self, int button, int down);
  // fits tells whether the text may stay as wide as a typed character made it (null: always).
  int EntryKey(GuiWidget* self, int key, int down, bool escapeEnds, bool (*fits)(const GuiWidget* self));

  std::string text_;
};

// The characters an entry takes: printable ones and the upper half of the code page; controls
// (a carriage return, a line feed) never go into a text that is sent or stored.
inline bool IsTypedCharacter(int key) { return key >= 32 && key <= 255 && key != 127; }

// Whether the text should blink its "_" now: twice a second by the real clock.
bool TextCursorBlinkOn();
