#pragma once
// A one-line text entry (the chat entry, the name fields of object panels). A click activates it
// and takes the keyboard through the manager's capture; Enter, a click on the active field or
// Escape ends the entry.
#include <cstdint>
#include <string>

#include "gui/GuiWidget.h"

class GuiTextField : public GuiWidget {
 public:
  static constexpr size_t kMaxText = 511;
  static constexpr uint32_t kActive = 1, kClickActivates = 2, kNoWidthLimit = 4, kStyleColours = 8;

  // The first 511 characters of the text (empty for null), the cursor at its end.
  GuiTextField(const GuiRect& rect, const char* text);

  void SetCallback(GuiCallback callback, void* data) {
    this->callback = callback;
    callbackData = data;
  }
  void SetText(const char* text);
  const std::string& Text() const { return text_; }
  int GetCursor() const { return cursor; }
  bool IsActive() const { return (state & kActive) != 0; }
  // Sets the text as an edit would and calls the callback.
  void Edit(const char* text);

  int Draw(const GuiPoint* offset) override;
  int OnChar(int key, int down) override;
  int OnMouseButton(int button, int down, int x, int y) override;

  GuiCallback callback = nullptr;
  void* callbackData = nullptr;
  uint32_t state = kClickActivates | kStyleColours;
  int cursor = 0;

 private:
  void Changed() {
    if (callback) callback(this, callbackData);
  }

  std::string text_;
};

// The characters an entry takes: printable ones and the upper half of the code page; controls
// (a carriage return, a line feed) never go into a text that is sent or stored.
inline bool IsTypedCharacter(int key) { return key >= 32 && key <= 255 && key != 127; }

// What a key did to the text of an entry.
enum class EntryKeyResult { Nothing, Edited, Ended, Cancelled };
// Backspace, Enter (10 or 13), Escape (when the entry knows it) and typed characters, at most
// 511; fits says whether the text may stay as wide as it has become. Escape empties the text.
EntryKeyResult ApplyEntryKey(std::string* text, int key, bool escapeCancels, bool (*fits)(const std::string&, const void*),
                             const void* fitsData);
// A press on an entry that a click activates: ends the entry when it holds the capture (true:
// the caller calls back), else a left press activates it and takes the capture.
bool ClickEntry(GuiWidget* entry, uint32_t* state, int button);

// Whether the text should blink its "_" now: twice a second by the real clock.
bool TextCursorBlinkOn();
