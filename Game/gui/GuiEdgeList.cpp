/*
 * Fills, sorts and places a fixed set of icon buttons along one screen edge. The constructor makes
 * all the buttons hidden, and they are reused from then on. A refill runs in order: Clear,
 * AddObject for each unit, then Layout, which sorts the entries and gives the buttons their
 * places. Entries hold the unit's id and not its pointer, so a click looks the unit up again.
 */
#include "gui/GuiEdgeList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"

namespace {

// Nearer first; distances within about a unit of each other count as equal.
int CompareDistance(float d1, float d2) { return static_cast<int>(d1 - d2 + 0.5f); }

// The maximum must not be 0; SetEntry tests it before each call.
float BarFraction(int value, int maximum) {
  return static_cast<float>(value) / static_cast<float>(maximum);
}

}  // namespace

// On a screen 768 high the right edge has 768 - 230 = 538 pixels, and 538 / 33 gives a capacity of
// 16, of which Layout uses 15 per line.
GuiEdgeList::GuiEdgeList(int edge) : edge_(edge) {
  flags |= kPassClicks;
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  int along = 0;
  switch (edge) {
    case kRight:
      rect = GuiRect{w - 64, 132, w, h - 98};
      along = h - 230;
      break;
    case kLeft:
      rect = GuiRect{0, 132, 64, h - 98};
      along = h - 230;
      break;
    case kBottom:
      rect = GuiRect{256, h - 104, w, h - 40};
      along = w - 256;
      break;
    default:
      rect = GuiRect{32, 0, w - 132, 64};
      along = w - 164;
      break;
  }
  // A screen too small for the edge would wrap an unsigned size into a huge capacity; a line
  // always holds one icon at least.
  capacity_ = std::max(along / kPitch, 2);
  LoadGraphics();
  // Each button stays with its entry for good: sorting moves whole entries, so button, id and
  // distance keep together.
  for (Entry& e : entries_) {
    auto* b = new GuiHudButton(GuiRect{0, 0, 32, 32});
    b->SetStyle(3);
    b->SetClickCallback(SelectEntry, this);
    b->flags &= ~kVisible;
    e.button = b;
    AddChild(b);
  }
}

void GuiEdgeList::LoadGraphics() {
  for (int n = 0; n < kIconSheets; ++n) {
    const std::string name = "icons" + std::to_string(n);
    sheets_[n] = LoadGuiTexture(theGuiManager().GetSkinDir(), name.c_str(), 0);
  }
}

void GuiEdgeList::Clear() {
  for (Entry& e : entries_) e.button->flags &= ~kVisible;
  count_ = 0;
}

void GuiEdgeList::AddObject(Entity* entity, int value, float distance) {
  if (!entity) return;
  if (count_ < kMaxEntries) {
    SetEntry(entity, value, distance, count_++);
    return;
  }
  // The entries may be in any order here, so the farthest is searched for. On a tie the newcomer
  // takes the place.
  int far = 0;
  for (int i = 1; i < kMaxEntries; ++i)
    if (entries_[i].distance > entries_[far].distance) far = i;
  if (entries_[far].distance >= distance) SetEntry(entity, value, distance, far);
}

void GuiEdgeList::SetEntry(Entity* entity, int value, float distance, int index) {
  Entry& e = entries_[index];
  e.id = static_cast<int32_t>(entity->props.id);
  e.distance = distance;
  e.value = value;
  GuiHudButton* b = e.button;
  // A unit without a template takes icon 0; the clamp below keeps the sheet index inside sheets_
  // whatever the button returns.
  const int icon = entity->tmpl ? static_cast<int>(entity->tmpl->item_id) : 0;
  b->SetId(icon);
  b->SetIconTexture(sheets_[std::clamp(b->GetIconSheet(icon), 0, kIconSheets - 1)]);
  std::string info;
  entity->GetInfoText(&info);
  b->SetTooltip(info.c_str());
  b->flags |= kVisible;

  const EntityProps& p = entity->props;
  // A bar gets -1 where there is no maximum to divide by. The energy bar also gets it when the
  // energy is used up, where the other two would get 0.
  b->bars[0] = p.health_max > 0 ? BarFraction(p.health, p.health_max) : -1.0f;
  b->bars[1] = p.ap_per_turn > 0 ? BarFraction(p.ap, p.ap_per_turn) : -1.0f;
  b->bars[2] = p.energy > 0 && p.energy_max > 0 ? BarFraction(p.energy, p.energy_max) : -1.0f;

  // At distance 0 alpha is 255, at half the range 255 - 105 = 150, at the full range 44. Past
  // about 1.2 times the range it would turn negative, which must not be cast to unsigned; such
  // values give an opaque icon.
  const float range = EdgeListRange2();
  const float fade = range > 0.0f ? 211.0f * distance / range : 0.0f;
  const float alpha = 255.0f - std::trunc(fade);
  if (alpha >= 0.0f && alpha <= 255.0f)
    b->alphaOverride = static_cast<uint32_t>(alpha) << 24;
  else
    b->alphaOverride = 0xFF000000u;
}

void GuiEdgeList::Layout() {
  if (count_ == 0) return;
  // An insertion sort: the rounded comparison is no strict order, which a library sort may not
  // survive.
  for (int i = 1; i < count_; ++i) {
    const Entry e = entries_[i];
    int j = i;
    // An entry moves forward only past one at least half a unit farther: 11 before 10 is swapped,
    // 10.4 before 10 stays. Near ties thus keep the order they were added in.
    for (; j > 0 && CompareDistance(entries_[j - 1].distance, e.distance) > 0; --j) entries_[j] = entries_[j - 1];
    entries_[j] = e;
  }
  // At least 1, because the capacity is at least 2; the division below depends on it.
  const int perLine = capacity_ - 1;
  for (int i = 0; i < count_; ++i) {
    const int line = i / perLine, along = kPitch * (i % perLine);
    int x = 0, y = 0;
    switch (edge_) {
      case kRight: x = kLine - kLine * line, y = along; break;
      case kLeft: x = kLine * line, y = along; break;
      case kBottom: x = along, y = kLine - kLine * line; break;
      default: x = along, y = kLine * line; break;
    }
    GuiHudButton* b = entries_[i].button;
    b->rect = GuiRect{x, y, x + 32, y + 32};
    b->flags &= ~kHovered;
  }
  // The buttons have moved under a pointer that may be still, so the old hover no longer fits.
  theGuiManager().ResetHover();
}

int GuiEdgeList::SelectEntry(GuiWidget* button, void* data) {
  auto* list = static_cast<GuiEdgeList*>(data);
  for (int i = 0; i < list->count_; ++i) {
    if (list->entries_[i].button != button) continue;
    if (Entity* e = theGameServer().FindEntityById(static_cast<uint32_t>(list->entries_[i].id))) SelectEntity(false, e);
    return 1;
  }
  return 1;
}

int GuiEdgeList::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  // Button rectangles are relative to the list, so its own corner is added to the offset.
  const GuiPoint inner{rect.left + (offset ? offset->x : 0), rect.top + (offset ? offset->y : 0)};
  for (const Entry& e : entries_) e.button->Draw(&inner);
  return 0;
}

int GuiEdgeList::OnMouseButton(int, int, int, int) { return 0; }
