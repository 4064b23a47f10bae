#include "gui/GuiTextField.h"

#include <cmath>

#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "render/CrFont.h"
#include "screens/GameView.h"

bool TextCursorBlinkOn() { return static_cast<long long>(std::trunc(2.0f * GetRealClock())) % 2 != 0; }

GuiTextField::GuiTextField(const GuiRect& r, const char* text) : GuiWidget(r) { SetText(text); }

void GuiTextField::SetText(const char* text) {
  text_.assign(text ? text : "", 0, kMaxText);
  cursor = static_cast<int>(text_.size());
}

void GuiTextField::Edit(const char* text) {
  SetText(text);
  Changed();
}

EntryKeyResult ApplyEntryKey(std::string* text, int key, bool escapeCancels,
                             bool (*fits)(const std::string&, const void*), const void* fitsData) {
  switch (key) {
    case 8:
      if (text->empty()) return EntryKeyResult::Nothing;
      text->pop_back();
      return EntryKeyResult::Edited;
    case 10:
    case 13:  // the window layer delivers Enter as 13, some callers as 10
      return EntryKeyResult::Ended;
    case 27:
      if (!escapeCancels) return EntryKeyResult::Nothing;
      text->clear();
      return EntryKeyResult::Cancelled;
    default:
      if (!IsTypedCharacter(key)) return EntryKeyResult::Nothing;
      if (text->size() < GuiTextField::kMaxText) {
        text->push_back(static_cast<char>(key));
        if (fits && !fits(*text, fitsData)) text->pop_back();
      }
      return EntryKeyResult::Edited;
  }
}

bool ClickEntry(GuiWidget* entry, uint32_t* state, int button) {
  GuiManager& gui = theGuiManager();
  if (gui.GetCapture() == entry) {
    gui.ReleaseCapture();
    *state &= ~GuiTextField::kActive;
    return true;
  }
  if (button == 0) {
    *state |= GuiTextField::kActive;
    gui.SetCapture(entry);
  }
  return false;
}

int GuiTextField::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  GuiWidget::OnMouseButton(button, down, x, y);
  if (down && (state & kClickActivates) && ClickEntry(this, &state, button)) Changed();
  return 1;
}

namespace {
bool FitsField(const std::string& text, const void* data) {
  const auto* field = static_cast<const GuiTextField*>(data);
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  return GuiTextWidth(text.c_str()) <= field->rect.right - field->rect.left - 3 * field->Metric(0);
}
}  // namespace

int GuiTextField::OnChar(int key, int down) {
  if (key == 7) return GuiWidget::OnChar(key, down);
  if (!IsActive() || !down || !IsEnabled()) return 0;
  const EntryKeyResult r = ApplyEntryKey(&text_, key, true, (state & kNoWidthLimit) ? nullptr : FitsField, this);
  cursor = static_cast<int>(text_.size());
  if (r == EntryKeyResult::Ended || r == EntryKeyResult::Cancelled) {
    theGuiManager().ReleaseCapture();
    state &= ~kActive;
  }
  if (r == EntryKeyResult::Edited || r == EntryKeyResult::Ended) Changed();
  return 1;
}

int GuiTextField::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  const int left = rect.left + ox, top = rect.top + oy, right = rect.right + ox, bottom = rect.bottom + oy;
  const int border = Metric(0);
  if (state & kStyleColours) {
    const uint32_t fill = IsEnabled() ? StyleColour(0) : StyleColour(7);
    const uint32_t light = IsActive() ? StyleColour(4) : StyleColour(1);
    const uint32_t shade = IsActive() ? StyleColour(4) : StyleColour(2);
    GuiDrawBevel(left, top, right, bottom, border, fill, light, shade);
  } else {
    GuiDrawBevel(left, top, right, bottom, border, 0, 0x40000000, 0x40ffffff);
  }
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  // The end of a long text stays in view.
  std::string shown = text_ + "_";
  size_t first = 0;
  while (first < shown.size() && GuiTextWidth(shown.c_str() + first) > right - left - 3 * border) ++first;
  shown.erase(0, first);
  if (!(IsActive() && TextCursorBlinkOn()) && !shown.empty()) shown.pop_back();
  uint32_t colour = (state & kStyleColours) ? StyleColour(3) : 0xffbabca8;
  if (!IsEnabled())
    colour = StyleColour(8);
  else if (flags & kHovered)
    colour = StyleColour(4);
  crFontSetColor(colour);
  crFontPrint(left + 2 * border, top + (bottom - top - GuiTextHeight(shown.c_str())) / 2, shown.c_str(), -1);
  return 1;
}
