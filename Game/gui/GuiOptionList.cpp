/*
 * Holds the current choice of a menu option as an index into the item array. Binding a file reads
 * its line and selects the equal choice; SaveChoice, also run by the destructor, writes the
 * current one back. Mouse input and the Select calls move the index and then report through
 * Changed, while the cycle button draws the text of the choice. Choices should be added before a
 * file is bound, because the match is made against the list as it stands.
 */
#include "gui/GuiOptionList.h"

#include <algorithm>

#include "gui/ConfigFile.h"
#include "gui/GuiDialog.h"
#include "gui/GuiManager.h"
#include "gui/GuiTextInput.h"
#include "platform/d3d7/D3d7.h"
#include "render/CrFont.h"
#include "services/TextDatabase.h"

// Menu layouts are meant for 800 by 600, so a 1600 by 1200 screen gives both scales 2.0.
GuiOptionList::GuiOptionList(const GuiRect& r, int capacity) : GuiPanel(r), GuiItemArray(capacity) {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  scaleX = static_cast<float>(w) / 800.0f;
  scaleY = static_cast<float>(h) / 600.0f;
}

GuiOptionList::~GuiOptionList() { SaveChoice(); }

void GuiOptionList::SetSelection(int n) {
  // The menu builder passes numbers from its definition file; the choices are indexed with it.
  selection = GetCount() > 0 ? std::clamp(n, 0, GetCount() - 1) : 0;
}

void GuiOptionList::Select(int n) {
  SetSelection(n);
  Changed();
}

int GuiOptionList::Find(const char* text) {
  const int i = FindItem(text);
  if (i >= 0) selection = i;
  return i;
}

int GuiOptionList::FindAndSelect(const char* text) {
  Find(text);
  Changed();
  return GetSelection();
}

const char* GuiOptionList::GetDisplayText(int n) const {
  const char* choice = GetItem(n);
  if (!choice) return nullptr;
  TextDatabase& texts = theTextDatabase();
  return texts.HasKey(choice) ? texts.GetText(choice) : choice;
}

void GuiOptionList::SetChangeCallback(GuiCallback callback, const void* data, size_t size) {
  changeCallback = callback;
  CopyGuiDataBlock(&changeData_, data, size);
}

void GuiOptionList::BindConfigFile(const char* path) {
  hasPath_ = path && IsConfigFilePath(path);
  path_ = hasPath_ ? path : "";
  if (!path) return;
  std::string line;
  if (ReadConfigLine(path, &line) > 0 && Find(line.c_str()) < 0) selection = 0;
  Changed();
}

void GuiOptionList::SaveChoice() {
  if (hasPath_ && GetCount() > 0) WriteConfigLine(path_.c_str(), GetItem(selection));
}

int GuiOptionList::OnMouseWheel(float delta) {
  // The wheel stops at either end, where a click on the cycle button wraps; the callback runs even
  // when the index stays.
  if (GetCount() > 0) selection = delta >= 0.0f ? std::min(selection + 1, GetCount() - 1) : std::max(selection - 1, 0);
  Changed();
  return 1;
}

void GuiOptionList::SelectFont() const {
  crFontSelect(0);
  crFontSetScale(scaleX, scaleY, 0.0f);
}

int GuiCycleButton::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  if (GetCount() > 0) {
    const char* text = GetDisplayText(selection);
    const int left = rect.left + (offset ? offset->x : 0), top = rect.top + (offset ? offset->y : 0);
    SelectFont();
    const int w = GuiTextWidth(text), h = GuiTextHeight(text);
    // Across sits in the low three bits: an alignment of 10 gives 2 across and 1 up and down.
    const int x = left + GuiAlignOffset(static_cast<int>(alignment & 7), rect.right - rect.left, w, margin);
    const int y = top + GuiAlignOffset(static_cast<int>((alignment >> 3) & 7), rect.bottom - rect.top, h, 0);
    SetGuiStage0(d3d7::address::Clamp, d3d7::texfilter::Linear);
    crFontSetColor((flags & kHovered) ? hoverColour : normalColour);
    crFontPrint(x, y, text, -1);
    SetGuiStage0(d3d7::address::Wrap, d3d7::texfilter::Point);
  }
  return GuiPanel::Draw(offset);
}

int GuiCycleButton::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  if (button != 0 || down) return GuiPanel::OnMouseButton(button, down, x, y);
  PlayMenuClick();
  if (GetCount() > 0) {
    // From the last of three choices, index 2, the click goes back to 0.
    selection = selection + 1 < GetCount() ? selection + 1 : 0;
    Changed();
  }
  return 1;
}
