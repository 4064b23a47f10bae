/*
 * Edits and draws a one-line field: clicks and keys go to the shared entry code, while the look
 * and the width rule are kept here. OnChar hands a key to EntryKey, which asks FitsField whether
 * the longer text may stay. Draw shows the tail of the text within that same width, since SetText,
 * Edit and kNoWidthLimit can leave it longer than the field.
 */
#include "gui/GuiTextField.h"

#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "render/CrFont.h"

GuiTextField::GuiTextField(const GuiRect& r, const char* text)
    : GuiWidget(r), GuiTextEntry(kClickActivates | kStyleColours) {
  SetText(text);
}

void GuiTextField::Edit(const char* text) {
  SetText(text);
  Changed(this);
}

int GuiTextField::OnMouseButton(int button, int down, int x, int y) {
  // Help takes the click first; a click it handles neither activates nor ends the entry.
  if (HandleHelp(button, down)) return 1;
  GuiWidget::OnMouseButton(button, down, x, y);
  EntryClick(this, button, down);
  return 1;
}

namespace {
bool FitsField(const GuiWidget* self) {
  const auto* field = static_cast<const GuiTextField*>(self);
  if (field->state & GuiTextField::kNoWidthLimit) return true;
  // Font, scale and the allowance of three borders must match Draw, or typing would stop at
  // another width than the one shown.
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  return GuiTextWidth(field->Text().c_str()) <= field->rect.right - field->rect.left - 3 * field->Metric(0);
}
}  // namespace

int GuiTextField::OnChar(int key, int down) { return EntryKey(this, key, down, true, FitsField); }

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
  // The "_" is measured even while it is hidden, so a long text does not jump as it blinks.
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
