/*
 * Places new objects on the map and edits the properties of selected ones. The placement window
 * supplies a template name and an owner, and MapEditor::PlaceObject creates, positions and selects
 * the object. The properties window shows the first target but applies an edit to all targets,
 * which MapEditor::PropertyTargets looks up anew at each edit. Both windows build their widgets
 * with the editorui helpers and hand their callbacks over as small lambdas.
 */
#include "editor/EditorObjectWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "editor/MapEditor.h"
#include "gui/GuiButton.h"
#include "gui/GuiLabel.h"
#include "gui/GuiStringList.h"
#include "gui/GuiTextField.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitCreation.h"
#include "screens/GameView.h"

namespace {

constexpr int kRowHeight = 24;
constexpr int kListCapacity = 32;

}  // namespace

// ---- Widgets ----

namespace editorui {

GuiLabel* AddLabel(GuiWidget* parent, int x, int y, int w, const char* text) {
  auto* label = new GuiLabel(GuiRect{x, y, x + w - 1, y + 17}, text);
  label->SetAlignment(GuiLabel::kNear, GuiLabel::kCentre);
  parent->AddChild(label);
  return label;
}

// Rectangle edges are inclusive, hence w - 1 for the width and y + 19 for a height of 20.
GuiTextButton* AddButton(GuiWidget* parent, int x, int y, int w, const char* text, GuiCallback click, void* data) {
  auto* button = new GuiTextButton(GuiRect{x, y, x + w - 1, y + 19}, text, 1);
  button->SetClickCallback(click, data);
  parent->AddChild(button);
  return button;
}

GuiTextField* AddField(GuiWidget* parent, int x, int y, int w, const char* text, GuiCallback done, void* data) {
  auto* field = new GuiTextField(GuiRect{x, y, x + w - 1, y + 17}, text);
  field->SetCallback(done, data);
  parent->AddChild(field);
  return field;
}

GuiStringList* AddList(GuiWidget* parent, int x, int y, int w, GuiCallback changed, void* data) {
  auto* list = new GuiStringList(GuiRect{x, y, x + w - 1, y + 17}, kListCapacity, 1);
  list->SetCallback(changed, data);
  parent->AddChild(list);
  return list;
}

}  // namespace editorui

// ---- The editor's object operations ----

int MapEditor::SnapToGrid(float v) {
  // Rounds to the nearest grid step, halves away from zero, so both sides of the origin behave
  // alike. With a grid of 10, 14 gives 10, 15 gives 20 and -15 gives -20.
  return static_cast<int>(std::lround(v / static_cast<float>(kPlacementGrid))) * kPlacementGrid;
}

// Returns null, with the selection unchanged, when the name is null or empty or the unit cannot be
// created.
Entity* MapEditor::PlaceObject(const char* templateName, int player, float x, float z, int direction) {
  if (!templateName || !templateName[0]) return nullptr;
  Entity* e = CreateUnit(templateName, player, kNoEntityId);
  if (!e) return nullptr;
  const int gx = SnapToGrid(x), gz = SnapToGrid(z);
  // The height is taken at the snapped point; the height at the requested point could leave the
  // object above or below a slope.
  const float h = theEngineServices().GetSurfaceHeight(static_cast<float>(gx), static_cast<float>(gz));
  e->SetPosition(gx, gz, static_cast<int>(h), true, false);
  // The remainder keeps the sign in C++, so 8 is added before the second one: -1 becomes 7 and 9
  // becomes 1. With rotation disabled the direction is 0 whatever was asked.
  e->SetDirection(rotationEnabled ? ((direction % 8) + 8) % 8 : 0, true);
  InitUnit(e);
  SelectObject(e);
  return e;
}

// The selection is kept as an id and looked up on each call, so no entity pointer is held between
// calls.
Entity* MapEditor::SelectedObject() const {
  return selectedObjectId == kNoEntityId ? nullptr : theGameServer().FindEntityById(selectedObjectId);
}

void MapEditor::SelectObject(Entity* e) {
  selectedObjectId = e ? e->props.id : kNoEntityId;
  // Selecting a sound marker also selects its source, but only if the marker is of the kind being
  // edited; otherwise the source selection stays as it was.
  if (const SoundMarker* m = FindMarker(e); m && m->kind == soundKind) SelectSoundSource(m->source);
}

// The view's selection chain comes first, and the editor's own selected object counts only when
// that chain is empty. The order matters because the properties window shows the first entry.
std::vector<Entity*> MapEditor::PropertyTargets() const {
  std::vector<Entity*> out;
  for (Entity* e = theViewInput().SelectedEntity; e; e = e->next_selected) out.push_back(e);
  if (out.empty())
    if (Entity* e = SelectedObject()) out.push_back(e);
  return out;
}

bool MapEditor::SetObjectOwner(Entity* e, int player) { return ChangeEntityOwner(e, player); }

void MapEditor::SetObjectHealthPercent(Entity* e, int percent) {
  if (!e) return;
  // Zero, negative and too large values all mean full health, so this cannot be used to set health
  // to 0 by asking for 0 percent.
  if (percent <= 0 || percent > 100) percent = 100;
  // Widened to 64 bits so the product cannot overflow before the division. A maximum of 250 at 30
  // percent gives 75.
  e->props.health = static_cast<int>(static_cast<int64_t>(e->props.health_max) * percent / 100);
}

// The division truncates, so the result can differ from the percentage that was set: a maximum of
// 7 at 50 percent gives health 3, which reads back as 42. The check on the maximum also avoids
// dividing by zero.
int MapEditor::ObjectHealthPercent(const Entity* e) {
  if (!e || e->props.health_max <= 0) return 100;
  return static_cast<int>(static_cast<int64_t>(e->props.health) * 100 / e->props.health_max);
}

void MapEditor::ForgetObjectTools() {
  selectedObjectId = kNoEntityId;
  soundMarkers.clear();
  selectedSoundSource = -1;
}

// ---- Placement window ----

EditorPlacementWindow::EditorPlacementWindow(int mode)
    : GuiObjectChooseDialog(GuiRect{16, 100, 376, 380}, EditorModeNames[mode >= 15 && mode <= 17 ? mode : 15],
                            mode == 16 ? kBuildings : mode == 17 ? kObjects : kUnits, 48) {
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  // The client height is measured before the window grows, so the owner and rotation rows start
  // just below the chooser's own content. The growth is 2 * 24 + 4 = 52.
  const int y = h;
  rect.bottom += 2 * kRowHeight + 4;
  editorui::AddLabel(this, 5, y + 2, 60, "Owner:");
  owner_ = editorui::AddList(this, 70, y + 2, 110, nullptr, nullptr);
  char text[32];
  // Added in player order, so PlaceAt can pass the selected position on as the player number.
  for (int p = 0; p < PlayerTable::kPlayers; ++p) {
    std::snprintf(text, sizeof text, "Player %d", p);
    owner_->AddItem(text);
  }
  // Scenery and helpers belong to player 11.
  owner_->SetSelection(mode == 17 ? 11 : 0);
  rotation_ = editorui::AddButton(
      this, 5, y + 2 + kRowHeight, 150, nullptr,
      [](GuiWidget*, void* d) {
        static_cast<EditorPlacementWindow*>(d)->ToggleRotation();
        return 1;
      },
      this);
  ShowRotation();
}

void EditorPlacementWindow::ShowRotation() {
  rotation_->SetText(theMapEditor().rotationEnabled ? "Rotation enabled" : "Rotation disabled");
}

// The flag belongs to the editor and not to this window, so it outlives the window, and
// PlaceObject reads it for each placement.
void EditorPlacementWindow::ToggleRotation() {
  theMapEditor().rotationEnabled = !theMapEditor().rotationEnabled;
  ShowRotation();
}

Entity* EditorPlacementWindow::PlaceAt(float x, float z, int direction) {
  return theMapEditor().PlaceObject(GetSelectedName(), owner_->GetSelection(), x, z, direction);
}

EditorPlacementWindow* OpenEditorPlacementWindow(int mode) {
  auto* window = new EditorPlacementWindow(mode);
  // Repeats the constructor's fallback so that title and editor mode agree: a mode of 20 opens as
  // 15 in both.
  theMapEditor().OpenToolWindow(window, mode >= 15 && mode <= 17 ? mode : 15);
  return window;
}

// ---- Properties window ----

namespace {

// Every selected object gets the edit.
template <typename F>
int ForTargets(F f) {
  // The targets are gathered in a vector before the first call, so an edit that changes the
  // selection chain does not disturb the loop. The 1 is the callbacks' return value.
  for (Entity* e : theMapEditor().PropertyTargets()) f(e);
  return 1;
}

// Entries run from 0 to count - 1, so the selected position is the number itself.
GuiStringList* NumberList(GuiWidget* parent, int y, const char* label, int count, GuiCallback changed, void* data) {
  editorui::AddLabel(parent, 5, y, 80, label);
  GuiStringList* list = editorui::AddList(parent, 90, y, 60, changed, data);
  char text[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "%d", i);
    list->AddItem(text);
  }
  return list;
}

}  // namespace

EditorPropertiesWindow::EditorPropertiesWindow() : GuiWindow(GuiRect{16, 100, 275, 100 + 7 * kRowHeight + 10}, "Properties") {
  int y = 5;
  editorui::AddLabel(this, 5, y, 80, "Name:");
  name_ = editorui::AddField(this, 90, y, 160, "",
                             [](GuiWidget* w, void*) {
                               const std::string text = static_cast<GuiTextField*>(w)->Text();
                               return ForTargets([&](Entity* e) { e->props.SetName(text.c_str()); });
                             },
                             this);
  y += kRowHeight;
  editorui::AddLabel(this, 5, y, 80, "AI script:");
  script_ = editorui::AddField(this, 90, y, 160, "",
                               [](GuiWidget* w, void*) {
                                 const std::string text = static_cast<GuiTextField*>(w)->Text();
                                 return ForTargets([&](Entity* e) { e->props.SetAiScript(text.c_str()); });
                               },
                               this);
  y += kRowHeight;
  editorui::AddLabel(this, 5, y, 80, "Owner:");
  owner_ = editorui::AddList(this, 90, y, 110,
                             [](GuiWidget* w, void*) {
                               const int player = static_cast<GuiStringList*>(w)->GetSelection();
                               return ForTargets([&](Entity* e) { MapEditor::SetObjectOwner(e, player); });
                             },
                             this);
  char text[32];
  for (int p = 0; p < PlayerTable::kPlayers; ++p) {
    std::snprintf(text, sizeof text, "Player %d", p);
    owner_->AddItem(text);
  }
  y += kRowHeight;
  editorui::AddLabel(this, 5, y, 80, "Health %:");
  health_ = editorui::AddField(this, 90, y, 60, "100",
                               [](GuiWidget* w, void* d) {
                                 // Text without a number gives 0, which SetObjectHealthPercent
                                 // turns into 100.
                                 const int percent = std::atoi(static_cast<GuiTextField*>(w)->Text().c_str());
                                 ForTargets([&](Entity* e) { MapEditor::SetObjectHealthPercent(e, percent); });
                                 // Shows the percentage that was really applied, after limiting
                                 // and rounding.
                                 static_cast<EditorPropertiesWindow*>(d)->Refresh();
                                 return 1;
                               },
                               this);
  y += kRowHeight;
  level_ = NumberList(this, y, "Level:", 6,
                      [](GuiWidget* w, void*) {
                        const int v = static_cast<GuiStringList*>(w)->GetSelection();
                        return ForTargets([&](Entity* e) { e->props.level = v; });
                      },
                      this);
  y += kRowHeight;
  upgrade_ = NumberList(this, y, "Upgrade:", 4,
                        [](GuiWidget* w, void*) {
                          const int v = static_cast<GuiStringList*>(w)->GetSelection();
                          return ForTargets([&](Entity* e) { e->props.upgrade = v; });
                        },
                        this);
  y += kRowHeight;
  direction_ = NumberList(this, y, "Direction:", 8,
                          [](GuiWidget* w, void*) {
                            const int v = static_cast<GuiStringList*>(w)->GetSelection();
                            // Goes through SetDirection, while level and upgrade are written
                            // straight to the properties.
                            return ForTargets([&](Entity* e) { e->SetDirection(v, true); });
                          },
                          this);
  // Needs all seven widgets, so it has to follow their creation.
  Refresh();
}

void EditorPropertiesWindow::Refresh() {
  const std::vector<Entity*> targets = theMapEditor().PropertyTargets();
  // With no target the fields keep what they showed before.
  if (targets.empty()) return;
  const Entity* e = targets.front();
  name_->SetText(e->props.name.c_str());
  script_->SetText(e->props.ai_script.c_str());
  owner_->SetSelection(e->props.owner);
  char text[16];
  std::snprintf(text, sizeof text, "%d", MapEditor::ObjectHealthPercent(e));
  health_->SetText(text);
  // Limits only what is shown: a level of 9 selects 5, the last entry, and the entity keeps its 9.
  level_->SetSelection(std::clamp(e->props.level, 0, level_->GetCount() - 1));
  upgrade_->SetSelection(std::clamp(e->props.upgrade, 0, upgrade_->GetCount() - 1));
  direction_->SetSelection(std::clamp(e->props.direction, 0, 7));
}

EditorPropertiesWindow* OpenEditorPropertiesWindow() {
  auto* window = new EditorPropertiesWindow;
  // Passes the editor's current mode along, as this window has none of its own.
  theMapEditor().OpenToolWindow(window, theMapEditor().mode);
  return window;
}
