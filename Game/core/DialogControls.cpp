/*
 * Holds the state of one dialog page in a flat list built from a template, with no real window
 * behind it. Page code reads and changes controls by id, while UserClick and UserSelect apply a
 * user's action and say whether it took effect. Each access goes through Find, so an unknown id
 * does nothing or gives a neutral value. ToPage copies the present state out for drawing.
 */
#include "core/DialogControls.h"

#include <strings.h>

DialogControls::DialogControls(const char* caption, int width, int height, const DialogItem* items, int count)
    : caption_(caption), width_(width), height_(height) {
  for (int i = 0; i < count; ++i) {
    State s;
    s.control.id = items[i].id;
    s.control.kind = items[i].kind;
    s.control.x = items[i].x;
    s.control.y = items[i].y;
    s.control.w = items[i].w;
    s.control.h = items[i].h;
    // A template may leave the text null; a string cannot be built from that.
    s.control.text = items[i].text ? items[i].text : "";
    s.control.visible = items[i].visible;
    s.control.enabled = items[i].enabled;
    s.radioGroup = items[i].radioGroup;
    controls_.push_back(s);
  }
}

DialogControls::State* DialogControls::Find(int id) {
  if (id < 0) return nullptr;  // frames and plain labels share the id -1
  // With duplicate ids the first in template order is the one found.
  for (State& s : controls_)
    if (s.control.id == id) return &s;
  return nullptr;
}

const DialogControls::State* DialogControls::Find(int id) const {
  // Casting const away is sound here because the other Find changes nothing; it only returns a
  // pointer, which is const again on return.
  return const_cast<DialogControls*>(this)->Find(id);
}

// Texts, values and selection go together: a selection kept past the clearing would point outside
// the list.
void DialogControls::ResetContent(int id) {
  if (State* s = Find(id)) {
    s->control.items.clear();
    s->data.clear();
    s->control.selection = CB_ERR;
  }
}

int DialogControls::AddString(int id, const std::string& text, int data) {
  State* s = Find(id);
  if (!s) return CB_ERR;
  // Text and value are pushed as a pair, so one index serves both lists. The selection does not
  // change, so a filled box has none until SetCurSel or UserSelect.
  s->control.items.push_back(text);
  s->data.push_back(data);
  return static_cast<int>(s->control.items.size()) - 1;
}

int DialogControls::GetCount(int id) const {
  const State* s = Find(id);
  return s ? static_cast<int>(s->control.items.size()) : 0;
}

int DialogControls::SetCurSel(int id, int index) {
  State* s = Find(id);
  if (!s) return CB_ERR;
  // An index outside the list also drops the old selection, so passing -1 is the way to clear it.
  if (index < 0 || index >= static_cast<int>(s->control.items.size())) {
    s->control.selection = CB_ERR;
    return CB_ERR;
  }
  s->control.selection = index;
  return index;
}

int DialogControls::GetCurSel(int id) const {
  const State* s = Find(id);
  return s ? s->control.selection : CB_ERR;
}

int DialogControls::GetItemData(int id, int index) const {
  const State* s = Find(id);
  // An entry whose stored value is -1 cannot be told from a failed lookup by the result alone.
  if (!s || index < 0 || index >= static_cast<int>(s->data.size())) return CB_ERR;
  return s->data[index];
}

std::string DialogControls::GetLBText(int id, int index) const {
  const State* s = Find(id);
  if (!s || index < 0 || index >= static_cast<int>(s->control.items.size())) return std::string();
  return s->control.items[index];
}

int DialogControls::FindString(int id, int start, const std::string& prefix) const {
  const State* s = Find(id);
  if (!s) return CB_ERR;
  int n = static_cast<int>(s->control.items.size());
  // The search starts after start and wraps round, so start itself is tried last. With 4 entries,
  // start 1 tries 2, 3, 0, 1; start 3 gives first = 4, which the remainder below turns into 0.
  int first = start < 0 || start >= n ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    const std::string& t = s->control.items[i];
    // An empty prefix matches the first entry tried.
    if (t.size() >= prefix.size() && strncasecmp(t.c_str(), prefix.c_str(), prefix.size()) == 0) return i;
  }
  return CB_ERR;
}

const std::vector<std::string>& DialogControls::Items(int id) const {
  // A static empty list gives unknown ids something to refer to after the call returns.
  static const std::vector<std::string> none;
  const State* s = Find(id);
  return s ? s->control.items : none;
}

void DialogControls::CheckDlgButton(int id, bool checked) {
  if (State* s = Find(id)) s->control.checked = checked;
}

bool DialogControls::IsDlgButtonChecked(int id) const {
  const State* s = Find(id);
  return s && s->control.checked;
}

void DialogControls::CheckRadioButton(int first, int last, int id) {
  // Goes by id alone, whatever the control's kind, so other controls numbered inside the range are
  // changed too.
  for (State& s : controls_)
    if (s.control.id >= first && s.control.id <= last) s.control.checked = s.control.id == id;
}

void DialogControls::EnableWindow(int id, bool enable) {
  if (State* s = Find(id)) s->control.enabled = enable;
}

bool DialogControls::IsWindowEnabled(int id) const {
  const State* s = Find(id);
  return s && s->control.enabled;
}

bool DialogControls::IsWindowVisible(int id) const {
  const State* s = Find(id);
  return s && s->control.visible;
}

void DialogControls::SetWindowText(int id, const std::string& text) {
  if (State* s = Find(id)) s->control.text = text;
}

std::string DialogControls::GetWindowText(int id) const {
  const State* s = Find(id);
  return s ? s->control.text : std::string();
}

// Controls other than check boxes and radio buttons keep their state, yet true is returned so that
// the page can still react to the click.
bool DialogControls::UserClick(int id) {
  State* s = Find(id);
  if (!s || !s->control.visible || !s->control.enabled) return false;
  if (s->control.kind == pui::ControlKind::CheckBox) {
    s->control.checked = !s->control.checked;
  } else if (s->control.kind == pui::ControlKind::RadioButton) {
    for (State& o : controls_)
      if (o.control.kind == pui::ControlKind::RadioButton && o.radioGroup == s->radioGroup)
        o.control.checked = &o == s;
  }
  return true;
}

bool DialogControls::UserSelect(int id, int index) {
  State* s = Find(id);
  if (!s || !s->control.visible || !s->control.enabled || s->control.kind != pui::ControlKind::ComboBox) return false;
  // Unlike SetCurSel, a bad index leaves the present selection alone.
  if (index < 0 || index >= static_cast<int>(s->control.items.size())) return false;
  s->control.selection = index;
  return true;
}

pui::Page DialogControls::ToPage() const {
  pui::Page p;
  p.caption = caption_;
  p.width = width_;
  p.height = height_;
  // Only the drawable part is copied; entry values and radio groups stay here, and later changes
  // need a new page.
  for (const State& s : controls_) p.controls.push_back(s.control);
  return p;
}
