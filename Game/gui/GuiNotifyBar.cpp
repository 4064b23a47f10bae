/*
 * Keeps a stack of event notifications as icon buttons at the lower right of the screen, oldest at
 * the bottom. AddNotification fills the first free slot, and Expire, a right click or a full bar
 * removes entries through Remove, which closes the gap. Entry i and button i always describe the
 * same notification, and the first count_ slots are the ones in use. A left click goes to JumpTo,
 * which saves the camera, moves it to the event and places markers there. An entry may also hold a
 * window, which is deleted along with it.
 */
#include "gui/GuiNotifyBar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/MessageLines.h"
#include "objects/Entity.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "terrain/Grid.h"
#include "terrain/GridRay.h"

namespace {

constexpr int kDefaultId = 0x20000A0;
// The entries show their icons as they are, half see-through under the mouse. A HUD button adds
// its colour to the icon (black leaves it unchanged), so white here would paint a white square.
constexpr uint32_t kHoverColour = 0xA0000000u, kNormalColour = 0xFF000000u;
constexpr float kShortLife = 30.0f, kDamageLife = 60.0f;
// The camera stands this far back from the event along its heading, this high above the ground.
constexpr float kJumpDistance = 60.0f, kJumpHeight = 80.0f;
constexpr int kBeamType = 13;
constexpr uint32_t kBeamColour = 64;
constexpr float kBeamSeconds = 3.0f;

// The buttons call the bar through the global pointer, as the button outlives no bar.
int OnEntryLeftClick(GuiWidget*, void* data) {
  // The callback data is a slot number, not an entry, so after a removal the same button acts on
  // whatever entry has shifted into its slot.
  if (GuiNotifyBar* bar = theHud().notifyBar) bar->JumpTo(static_cast<int>(reinterpret_cast<intptr_t>(data)));
  return 1;
}

int OnEntryRightClick(GuiWidget*, void* data) {
  if (GuiNotifyBar* bar = theHud().notifyBar) bar->Remove(static_cast<int>(reinterpret_cast<intptr_t>(data)));
  return 1;
}

TextureSlot SheetTexture(const char* name) { return LoadGuiTexture(theGuiManager().GetSkinDir(), name, 0x80000000u); }

// Null is ignored. The window is deleted here only when RemoveWindow returns a negative result;
// otherwise its disposal is left to the manager.
void DeleteWindow(GuiWidget* window) {
  if (!window) return;
  if (theGuiManager().RemoveWindow(window, 1) < 0) delete window;
}

float SurfaceHeight(float x, float z) { return theGrid ? theGrid->height_at(x, z) : 0.0f; }

// A "Cursor" marker of the neutral player at the place; null when it cannot be made.
Entity* PlaceMarker(const Vec3& at) {
  Entity* marker = CreateUnit(kMarkerTemplate, kNeutralPlayer, kNoEntityId);
  if (!marker) return nullptr;
  // The height goes third here, after x and z, and the casts drop the fractions.
  marker->SetPosition(static_cast<int>(at.x), static_cast<int>(at.z), static_cast<int>(at.y), true, false);
  marker->SetDirection(0, true);
  InitUnit(marker);
  return marker;
}

// A fixed point over the marker, raised by the height of its footprint.
RayEndpoint BeamEnd(const Entity* marker) {
  const UnitTemplate* t = marker->tmpl;
  const float raise = t && t->projection ? static_cast<float>(t->projection->height) : 0.0f;
  // In the entity's props x and y span the ground and height is separate, so p.y becomes the
  // vector's z. A marker without a template or projection gets no raise.
  const EntityProps& p = marker->props;
  return RayEndpoint::AtPoint(
      Vec3{static_cast<float>(p.x), static_cast<float>(p.height) + raise, static_cast<float>(p.y)});
}

}  // namespace

GuiNotifyBar::GuiNotifyBar() {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  // The bar is 32 wide and 248 high. Slot 0 sits at its bottom (top 220, bottom 244) and each
  // further slot is 24 higher, so slot 2 spans 172 to 196.
  rect = GuiRect{w - 32, h - 284, w, h - 36};
  const TextureSlot sheet = SheetTexture(KindSheet(0));
  for (int i = 0; i < kEntries; ++i) {
    auto* b = new GuiHudButton(GuiRect{4, 220 - 24 * i, 28, 244 - 24 * i});
    b->SetIconTexture(sheet);
    b->SetId(kDefaultId);
    b->SetHoverColour(kHoverColour);
    b->SetNormalColour(kNormalColour);
    b->SetClickCallback(OnEntryLeftClick, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    b->SetRightClickCallback(OnEntryRightClick, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    b->Show(false);
    AddChild(b);
    buttons_[i] = b;
  }
}

// The buttons go with the children; the texts with the entries.
GuiNotifyBar::~GuiNotifyBar() = default;

int GuiNotifyBar::KindId(uint32_t kind) {
  switch (kind) {
    case 1: return 0x20000A5;
    case 3: return 0x20000A6;
    case 4: return 0x20000BC;
    case 5: return 0x20000C7;
    default: return kDefaultId;
  }
}

const char* GuiNotifyBar::KindSheet(uint32_t kind) { return kind == 4 || kind == 5 ? "icons1" : "icons2"; }

// A negative lifetime means the entry does not expire by time; Expire tests for it.
float GuiNotifyBar::KindLifetime(uint32_t kind) {
  if (kind == 1 || kind == 3) return -1.0f;
  return kind == 5 ? kDamageLife : kShortLife;
}

void GuiNotifyBar::SetButtonKind(int i, uint32_t kind) {
  GuiHudButton* b = buttons_[i];
  b->SetId(KindId(kind));
  b->SetIconTexture(SheetTexture(KindSheet(kind)));
}

void GuiNotifyBar::LoadGraphics() {
  for (int i = 0; i < kEntries; ++i) {
    // Slots beyond count_ get the sheet of kind 0, as in the constructor, since their entries hold
    // no current kind.
    buttons_[i]->SetIconTexture(SheetTexture(KindSheet(i < count_ ? entries_[i].kind : 0)));
    if (GuiWidget* w = entries_[i].window) w->LoadGraphics();
  }
}

int GuiNotifyBar::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const GuiPoint origin{rect.left + (offset ? offset->x : 0), rect.top + (offset ? offset->y : 0)};
  for (int i = 0; i < count_; ++i) buttons_[i]->Draw(&origin);
  return 1;
}

void GuiNotifyBar::AddNotification(const char* text, int kind, const Vec3* worldPos, const Vec3* objectPos) {
  if (!text) return;
  const uint32_t k = static_cast<uint32_t>(kind);
  // A repeated kind 5 message is dropped only when the newest entry has the same text; one with
  // another entry in between is added again.
  if (k == 5 && count_ > 0 && entries_[count_ - 1].text == text) return;
  // A full bar gives up its oldest entry, which also lowers count_, so the index below stays
  // within the array.
  if (count_ == kEntries) Remove(0);
  Entry& e = entries_[count_];
  // The slot may still hold values of an earlier entry, so it is reset before the optional
  // positions set their flags.
  e = Entry();
  if (worldPos) {
    e.flags |= kHasWorldPos;
    e.worldPos = *worldPos;
  }
  if (objectPos) {
    e.flags |= kHasObjectPos;
    e.objectPos = *objectPos;
  }
  e.text.assign(text, std::min(std::char_traits<char>::length(text), kMaxText));
  e.kind = k;
  e.timeAdded = theEngineServices().GetGameTime();
  // The status line receives the whole text, while the entry keeps at most kMaxText characters.
  theStatusMessageLines().AddLine(text, -1.0f, -1.0f, -1, true, false);
  GuiHudButton* b = buttons_[count_];
  b->SetTooltip(e.text.c_str());
  SetButtonKind(count_, k);
  b->Show(true);
  ++count_;
}

void GuiNotifyBar::Remove(int i) {
  if (i < 0 || i >= count_) return;
  DeleteWindow(entries_[i].window);
  entries_[i].window = nullptr;
  // The buttons stay where they are and only their contents move down a slot, because each one's
  // position and callback data are tied to its index. The tooltip is set after the move so that it
  // comes from the text now in slot j.
  for (int j = i; j + 1 < count_; ++j) {
    entries_[j] = std::move(entries_[j + 1]);
    buttons_[j]->SetTooltip(entries_[j].text.c_str());
    SetButtonKind(j, entries_[j].kind);
  }
  Entry& last = entries_[count_ - 1];
  last.text.clear();
  last.flags = 0;
  // Moving an entry down can leave its window pointer behind in the old slot. Clearing it keeps
  // two entries from referring to one window.
  last.window = nullptr;
  buttons_[count_ - 1]->SetTooltip(nullptr);
  buttons_[count_ - 1]->Show(false);
  --count_;
}

bool GuiNotifyBar::RemoveOldest() {
  if (count_ == 0) return false;
  Remove(0);
  return true;
}

// Now must be on the same game clock as timeAdded. A kind 4 entry added at 100 stays at 130 and
// goes at the first call after that; kind 5 lasts until 160. The scan restarts after each removal
// because the later entries have changed index.
void GuiNotifyBar::Expire(float now) {
  for (bool removed = true; removed;) {
    removed = false;
    for (int i = 0; i < count_ && !removed; ++i) {
      const float life = KindLifetime(entries_[i].kind);
      if (life >= 0.0f && now - entries_[i].timeAdded > life) {
        Remove(i);
        removed = true;
      }
    }
  }
}

Vec3 GuiNotifyBar::MarkerPlace(const Vec3& stored) {
  Vec3 p = stored;
  // The height kSurfaceHeight is a marker value: the ground height at the place, plus
  // kAboveSurface, replaces it. Other heights are kept.
  if (p.y == kSurfaceHeight) p.y = SurfaceHeight(p.x, p.z) + kAboveSurface;
  return p;
}

void GuiNotifyBar::JumpTo(int i) {
  if (i < 0 || i >= count_) return;
  const Entry& e = entries_[i];
  // An entry whose window is still open, or which has no world position, ignores the click.
  if (e.window || !(e.flags & kHasWorldPos)) return;
  // Copies: creating the markers may post events that change the entries.
  const Vec3 first = MarkerPlace(e.worldPos);
  const bool hasSecond = (e.flags & kHasObjectPos) != 0;
  const Vec3 second = hasSecond ? MarkerPlace(e.objectPos) : Vec3{0, 0, 0};

  GameView& view = theGameView();
  // Space brings the camera back here.
  CameraSlot& back = NotifyReturnCamera;
  back.used = 1;
  // The camera is saved before it is moved; afterwards the old view would be lost.
  view.GetCameraPosition(&back.x, &back.z, &back.height);
  back.angles[0] = view.yaw;
  back.angles[1] = view.pitch;
  const float a = view.yaw;
  // With a yaw of 0 the sine is 0 and the cosine 1, so the camera lands at the same x and 60 lower
  // in z.
  view.SetCameraPosition(first.x - kJumpDistance * std::sin(a), first.z - kJumpDistance * std::cos(a), -1.0f);
  view.SetCameraHeight(kJumpHeight);

  Entity* m1 = PlaceMarker(first);
  if (!m1) return;
  CenterCameraOnUnit(m1, 0);
  if (!hasSecond) return;
  Entity* m2 = PlaceMarker(second);
  if (!m2 || !theGrid) return;
  // The beam runs from the object's marker to the event's marker. If the second marker cannot be
  // made, the first one and the camera move still stand.
  const RayEndpoint from = BeamEnd(m2), to = BeamEnd(m1);
  theGrid->add_ray(&from, &to, kBeamType, kBeamColour, kBeamSeconds, 1.0f, 1.0f, 1.0f);
}

// Closes the entry window with the lowest index in the manager's list: of two at 5 and 2, the one
// at 2 goes. The entry itself stays on the bar. False means no entry had a window the manager
// knows.
bool GuiNotifyBar::CloseFrontWindow() {
  GuiManager& gui = theGuiManager();
  int best = -1, bestIndex = 0;
  for (int i = 0; i < count_; ++i) {
    if (!entries_[i].window) continue;
    const int at = gui.FindWindow(entries_[i].window);
    if (at < 0) continue;
    if (best < 0 || at < bestIndex) best = i, bestIndex = at;
  }
  if (best < 0) return false;
  DeleteWindow(entries_[best].window);
  entries_[best].window = nullptr;
  return true;
}

// Drops the pointer without deleting the window, after which JumpTo accepts clicks on that entry
// again.
void GuiNotifyBar::ForgetWindow(const GuiWidget* window) {
  for (int i = 0; i < count_; ++i)
    if (window && entries_[i].window == window) entries_[i].window = nullptr;
}
