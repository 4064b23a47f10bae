/*
 * Edits a menu text inside a panel and carries it to and from an optional file. BindConfigFile
 * sets the path and loads the first line, EntryClick and EntryKey change the text, and the
 * destructor writes it back through SaveText. The font scale is taken from the screen size once,
 * at construction, and FitsInput and Draw both measure with it.
 */
#include "gui/GuiTextInput.h"

#include "gui/ConfigFile.h"
#include "gui/GuiManager.h"
#include "platform/d3d7/D3d7.h"
#include "render/CrFont.h"

// With a box of 100, a size of 40 and a margin of 4, alignment 1 gives 4, 2 gives 60 (no margin)
// and 0 gives (100 - 40 + 4) / 2 = 32.
int GuiAlignOffset(int alignment, int box, int size, int margin) {
  switch (alignment) {
    case 1:
    case 3: return margin;
    case 2:
    case 4: return box - size;
    default: return (box - size + margin) / 2;
  }
}

GuiTextInput::GuiTextInput(const GuiRect& r) : GuiPanel(r), GuiTextEntry(kClickActivates) {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  scaleX = static_cast<float>(w) / 800.0f;
  scaleY = static_cast<float>(h) / 600.0f;
}

GuiTextInput::~GuiTextInput() { SaveText(); }

void GuiTextInput::BindConfigFile(const char* path) {
  hasPath_ = path && IsConfigFilePath(path);
  path_ = hasPath_ ? path : "";
  // Null drops only the binding; the text stays.
  if (!path) return;
  std::string line;
  if (ReadConfigLine(path, &line) > 0) {
    SetText(line.c_str());
    Changed(this);
  }
}

void GuiTextInput::SaveText() {
  if (hasPath_) WriteConfigLine(path_.c_str(), text_.c_str());
}

void GuiTextInput::SelectFont() const {
  crFontSelect(0);
  crFontSetScale(scaleX, scaleY, 0.0f);
}

int GuiTextInput::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  GuiWidget::OnMouseButton(button, down, x, y);
  EntryClick(this, button, down);
  return 1;
}

namespace {
// The menus' inputs never scroll: the text stays within the width.
bool FitsInput(const GuiWidget* self) {
  const auto* input = static_cast<const GuiTextInput*>(self);
  crFontSelect(0);
  crFontSetScale(input->scaleX, input->scaleY, 0.0f);
  return GuiTextWidth(input->Text().c_str()) <= input->rect.right - input->rect.left;
}
}  // namespace

int GuiTextInput::OnChar(int key, int down) { return EntryKey(this, key, down, false, FitsInput); }

int GuiTextInput::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  GuiPanel::Draw(offset);
  const int left = rect.left + (offset ? offset->x : 0), top = rect.top + (offset ? offset->y : 0);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  SetGuiStage0(d3d7::address::Clamp, d3d7::texfilter::Linear);
  SelectFont();
  const int textWidth = GuiTextWidth(text_.c_str()), textHeight = GuiTextHeight(text_.c_str());
  const int x = left + GuiAlignOffset(static_cast<int>(alignment & 7), width, textWidth, 0);
  const int y = top + GuiAlignOffset(static_cast<int>((alignment >> 3) & 7), height, textHeight, 0);
  crFontSetColor(IsActive() ? activeColour : normalColour);
  crFontPrint(x, y, text_.c_str(), -1);
  // The "_" is left out when it would cross the right edge, as FitsInput lets the text fill the
  // whole width.
  if (IsActive() && TextCursorBlinkOn() && x - left + textWidth + GuiTextWidth("_") <= width)
    crFontPrint(x + textWidth, y, "_", -1);
  SetGuiStage0(d3d7::address::Wrap, d3d7::texfilter::Point);
  return 1;
}
