/*
 * Holds the text editing that widgets share by passing themselves in as self. EntryClick starts an
 * edit by taking the mouse capture, EntryKey changes the text while it is active, and either can
 * end it and release the capture. The cursor stays at the end of the text.
 */
#include "gui/GuiTextEntry.h"

#include <cmath>

#include "gui/GuiManager.h"
#include "screens/GameView.h"

bool TextCursorBlinkOn() { return static_cast<long long>(std::trunc(2.0f * GetRealClock())) % 2 != 0; }

void GuiTextEntry::SetText(const char* text) {
  text_.assign(text ? text : "", 0, kMaxText);
  cursor = static_cast<int>(text_.size());
}

void GuiTextEntry::EntryClick(GuiWidget* self, int button, int down) {
  if (!down || !(state & kClickActivates)) return;
  GuiManager& gui = theGuiManager();
  if (gui.GetCapture() == self) {
    gui.ReleaseCapture();
    state &= ~kActive;
    Changed(self);
  } else if (button == 0) {
    state |= kActive;
    gui.SetCapture(self);
  }
}

int GuiTextEntry::EntryKey(GuiWidget* self, int key, int down, bool escapeEnds, bool (*fits)(const GuiWidget*)) {
  if (key == 7 || !IsActive() || !down || !self->IsEnabled()) return 0;
  bool ends = false, callBack = true;
  switch (key) {
    case 8:
      if (text_.empty()) return 1;
      text_.pop_back();
      break;
    case 10:
    case 13:  // the window layer delivers Enter as 13, some callers as 10
      ends = true;
      break;
    case 27:
      if (!escapeEnds) return 1;
      text_.clear();
      ends = true;
      callBack = false;
      break;
    default:
      if (!IsTypedCharacter(key)) return 1;
      if (text_.size() < kMaxText) {
        text_.push_back(static_cast<char>(key));
        // The character is added first so that fits can measure the whole text, then taken back if
        // it is too wide.
        if (fits && !fits(self)) text_.pop_back();
      }
      break;
  }
  cursor = static_cast<int>(text_.size());
  if (ends) {
    theGuiManager().ReleaseCapture();
    state &= ~kActive;
  }
  if (callBack) Changed(self);
  return 1;
}
