/*
 * Places environment and random sounds on the map and edits their flags and distances. MapEditor
 * holds the current flags, near and far values: they go into a newly added source, are loaded from
 * a source when it is selected, and are written back to the selected one on each change. Sources
 * live in SoundManager's two tables and are addressed by kind and index; marker entities stand at
 * their places while the list of markers ties entity ids to those indices. The window only shows
 * and sets the editor's values, so its callbacks change MapEditor first and then call Refresh.
 */
#include "editor/EditorSoundWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/EngineServices.h"
#include "editor/EditorObjectWindows.h"
#include "editor/MapEditor.h"
#include "gui/GuiButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiStringList.h"
#include "gui/GuiTextField.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/registry/Registry.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitCreation.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"

namespace {

// World units per tile: sources are stored in tiles, entities and mouse points are in world units.
constexpr int kTile = 16;
// The largest 16-bit value; it limits both the near and far distances and the tile positions of
// new sources.
constexpr int kMaxDistance = 0xFFFF;
// These arrays are indexed by kind, 0 for environment and 1 for random sounds.
constexpr const char* kRoots[2] = {"data\\sounds\\_environment", "data\\sounds\\_random"};
constexpr const char* kMarkers[2] = {"EnvSound", "RndSound"};
constexpr const char* kFlagNames[2] = {"P", "M"};

// Any kind other than kEnvSounds counts the random points, so callers have to pass a valid kind.
int SourceCount(int kind) {
  SoundManager& sm = theSoundManager();
  return kind == MapEditor::kEnvSounds ? sm.GetEnvSourceCount() : static_cast<int>(sm.randomPoints.size());
}

// The source's place in tiles; false for an index outside the table.
bool SourcePlace(int kind, int index, int* tx, int* tz) {
  SoundManager& sm = theSoundManager();
  if (kind == MapEditor::kEnvSounds) {
    const EnvSource* s = sm.GetEnvSource(index);
    if (!s) return false;
    *tx = s->x;
    *tz = s->z;
    return true;
  }
  if (index < 0 || index >= static_cast<int>(sm.randomPoints.size())) return false;
  *tx = sm.randomPoints[static_cast<size_t>(index)].x;
  *tz = sm.randomPoints[static_cast<size_t>(index)].z;
  return true;
}

// Creates the entity that stands for a source, at the source's tile on the terrain surface: tile
// (5, 3) gives world (80, 48). Returns null when the source does not exist or the unit cannot be
// created. The position and direction are set before InitUnit runs.
Entity* CreateMarker(int kind, int index) {
  int tx = 0, tz = 0;
  if (!SourcePlace(kind, index, &tx, &tz)) return nullptr;
  Entity* e = CreateUnit(kMarkers[kind], 0, kNoEntityId);
  if (!e) return nullptr;
  const float x = static_cast<float>(tx * kTile), z = static_cast<float>(tz * kTile);
  e->SetPosition(tx * kTile, tz * kTile, static_cast<int>(theEngineServices().GetSurfaceHeight(x, z)), true, false);
  e->SetDirection(0, true);
  InitUnit(e);
  return e;
}

}  // namespace

// ---- The editor's sound operations ----

int MapEditor::AddSoundSource(int kind, const char* sample, float x, float z) {
  if ((kind != kEnvSounds && kind != kRandomSounds) || !sample || !sample[0]) return -1;
  // Rounds to the nearest tile, so a source can land up to half a tile from the point: x = 100
  // gives 6.25, hence tile 6, and its marker stands at 96.
  const long tx = std::lround(x / kTile), tz = std::lround(z / kTile);
  // The tables keep tile positions as 16-bit values.
  if (tx < 0 || tx > kMaxDistance || tz < 0 || tz > kMaxDistance) return -1;
  // A source takes up to four sample names; the editor fills only the first.
  const char* names[4] = {sample, nullptr, nullptr, nullptr};
  SoundManager& sm = theSoundManager();
  int index;
  if (kind == kEnvSounds) {
    index = sm.AddEnvSource(names, static_cast<int>(tx), static_cast<int>(tz), soundFlags, soundNear, soundFar, true);
  } else {
    index = sm.AddRandomSound(names, static_cast<int>(tx), static_cast<int>(tz), soundFlags);
  }
  // A marker is added only while the tool window of this kind is open and its markers are the ones
  // shown. Otherwise ShowSoundMarkers creates it later from the table.
  if (mode == 19 + kind && soundKind == kind)
    if (Entity* e = CreateMarker(kind, index)) soundMarkers.push_back({e->props.id, index, kind});
  selectedSoundSource = index;
  return index;
}

// Rebuilds the markers from the table. Removing the old ones also clears the selection, which is
// an index into the table of the kind shown before and would mean another source in the new one.
void MapEditor::ShowSoundMarkers(int kind) {
  RemoveSoundMarkers();
  soundKind = kind == kRandomSounds ? kRandomSounds : kEnvSounds;
  for (int i = 0; i < SourceCount(soundKind); ++i)
    if (Entity* e = CreateMarker(soundKind, i)) soundMarkers.push_back({e->props.id, i, soundKind});
}

void MapEditor::RemoveSoundMarkers() {
  // Markers are kept by id and looked up again here, so one whose entity is already gone is simply
  // passed over.
  for (const SoundMarker& m : soundMarkers)
    if (Entity* e = theGameServer().FindEntityById(m.id)) {
      RemoveFromPlayerList(e);
      OnEntityDeleted(e);
    }
  soundMarkers.clear();
  selectedSoundSource = -1;
}

// The result points into soundMarkers, so it must not be kept across a call that adds or removes
// markers.
const MapEditor::SoundMarker* MapEditor::FindMarker(const Entity* e) const {
  if (!e) return nullptr;
  for (const SoundMarker& m : soundMarkers)
    if (m.id == e->props.id) return &m;
  return nullptr;
}

// Gives -1 for null and for entities that are not sound markers, which lets a caller tell markers
// from ordinary objects.
int MapEditor::MarkerKind(const Entity* e) const {
  const SoundMarker* m = FindMarker(e);
  return m ? m->kind : -1;
}

// Loads the source's values into the editor, so that a later change of one value writes the others
// back unchanged. An index outside the table clears the selection and leaves the values as they
// are.
void MapEditor::SelectSoundSource(int index) {
  if (index < 0 || index >= SourceCount(soundKind)) {
    selectedSoundSource = -1;
    return;
  }
  selectedSoundSource = index;
  SoundManager& sm = theSoundManager();
  if (soundKind == kEnvSounds) {
    const EnvSource* s = sm.GetEnvSource(index);
    soundFlags = s->flags & 3;
    soundNear = s->inner_radius;
    soundFar = s->outer_radius;
  } else {
    // Random points have no radii, so soundNear and soundFar keep their earlier values.
    soundFlags = sm.randomPoints[static_cast<size_t>(index)].flags & 3;
  }
}

namespace {

// The editor's values into the selected source; an environment source's tiles are re-entered
// over the larger of its old and new reach.
void ApplyToSource(const MapEditor& ed) {
  SoundManager& sm = theSoundManager();
  // Without a selection the changed values stay in the editor and serve the next source added.
  if (ed.selectedSoundSource < 0 || ed.selectedSoundSource >= SourceCount(ed.soundKind)) return;
  if (ed.soundKind == MapEditor::kEnvSounds) {
    EnvSource* s = sm.GetEnvSource(ed.selectedSoundSource);
    // Only the two low bits belong to the toggles; the rest are kept. Flags 6 with editor flags 1
    // become 4 | 1 = 5.
    s->flags = static_cast<uint16_t>((s->flags & ~3) | ed.soundFlags);
    sm.SetEnvSourceRadii(ed.selectedSoundSource, ed.soundNear, ed.soundFar);
  } else {
    int& flags = sm.randomPoints[static_cast<size_t>(ed.selectedSoundSource)].flags;
    flags = (flags & ~3) | ed.soundFlags;
  }
}

}  // namespace

void MapEditor::SetSoundFlag(int bit, bool on) {
  if (bit < 0 || bit > 1) return;
  soundFlags = on ? (soundFlags | 1 << bit) : (soundFlags & ~(1 << bit));
  ApplyToSource(*this);
}

// Keeps 0 <= near <= far <= 65535 by moving the other distance: near 50 with far 30 raises far to
// 50. SetSoundFar does the reverse and lowers near, so the value typed last wins.
void MapEditor::SetSoundNear(int distance) {
  soundNear = std::clamp(distance, 0, kMaxDistance);
  if (soundFar < soundNear) soundFar = soundNear;
  ApplyToSource(*this);
}

void MapEditor::SetSoundFar(int distance) {
  soundFar = std::clamp(distance, 0, kMaxDistance);
  if (soundNear > soundFar) soundNear = soundFar;
  ApplyToSource(*this);
}

// ---- The window ----

EditorSoundWindow::EditorSoundWindow(int kind)
    : GuiSoundChooseDialog(GuiRect{16, 100, 440, 330}, EditorModeNames[kind == 1 ? 20 : 19], kRoots[kind == 1 ? 1 : 0]),
      kind_(kind == 1 ? 1 : 0),
      root_(kRoots[kind_]) {
  // The client height is read before the window grows by 26 pixels, so y lies in the new strip
  // below the chooser's own widgets.
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  const int y = h + 2;
  rect.bottom += 26;
  for (int bit = 0; bit < 2; ++bit)
    flags_[bit] = editorui::AddButton(
        this, 5 + 60 * bit, y, 56, nullptr,
        [](GuiWidget* b, void* d) {
          auto* self = static_cast<EditorSoundWindow*>(d);
          // Both toggles share this callback, so the bit is found by comparing the clicked widget
          // with the first button.
          const int i = b == self->FlagButton(0) ? 0 : 1;
          MapEditor& ed = theMapEditor();
          ed.SetSoundFlag(i, !(ed.soundFlags & 1 << i));
          self->Refresh();
          return 1;
        },
        this);
  editorui::AddLabel(this, 130, y, 40, "Near:");
  near_ = editorui::AddField(this, 170, y, 60, "",
                             [](GuiWidget* f, void* d) {
                               // atoi gives 0 for text that is not a number. Refresh then shows
                               // the value really in use, after clamping, and the far distance if
                               // it moved along.
                               theMapEditor().SetSoundNear(std::atoi(static_cast<GuiTextField*>(f)->Text().c_str()));
                               static_cast<EditorSoundWindow*>(d)->Refresh();
                               return 1;
                             },
                             this);
  editorui::AddLabel(this, 240, y, 40, "Far:");
  far_ = editorui::AddField(this, 280, y, 60, "",
                            [](GuiWidget* f, void* d) {
                              theMapEditor().SetSoundFar(std::atoi(static_cast<GuiTextField*>(f)->Text().c_str()));
                              static_cast<EditorSoundWindow*>(d)->Refresh();
                              return 1;
                            },
                            this);
  // The remembered place, kept on the screen.
  uint32_t x = 0, top = 0;
  // Both values must be present; with only one, the default place is kept.
  if (preg::GetDword(preg::Root::CurrentUser, kEditorRegistryKey, "SoundWindow_X", &x) &&
      preg::GetDword(preg::Root::CurrentUser, kEditorRegistryKey, "SoundWindow_Y", &top)) {
    int sw = 0, sh = 0;
    GuiManager::ScreenSize(&sw, &sh);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Without a screen (no device yet) the place is taken as stored.
    const int left = sw > 0 ? std::clamp(static_cast<int>(x), 0, std::max(0, sw - width - 1)) : static_cast<int>(x);
    const int upper = sh > 0 ? std::clamp(static_cast<int>(top), 0, std::max(0, sh - height - 1)) : static_cast<int>(top);
    rect = GuiRect{left, upper, left + width, upper + height};
  }
  Refresh();
}

EditorSoundWindow::~EditorSoundWindow() {
  // The key is created first so that there is one to hold the two values on the first run.
  preg::CreateKey(preg::Root::CurrentUser, kEditorRegistryKey);
  preg::SetDword(preg::Root::CurrentUser, kEditorRegistryKey, "SoundWindow_X", static_cast<uint32_t>(rect.left));
  preg::SetDword(preg::Root::CurrentUser, kEditorRegistryKey, "SoundWindow_Y", static_cast<uint32_t>(rect.top));
}

std::string EditorSoundWindow::ChosenSample() const {
  const char* name = GetSelectedName();
  const char* category = GetSelectedCategory();
  if (!name || !category) return {};
  std::string sample;
  const std::string dir = category;
  // The category is a directory path. A file directly in the root gets no prefix; "wind.wav" in
  // the root's subdirectory "birds" gives "birds\wind".
  if (dir.size() > root_.size() + 1) sample = dir.substr(root_.size() + 1) + "\\";
  sample += name;
  if (sample.size() > 4 && (sample.compare(sample.size() - 4, 4, ".wav") == 0 || sample.compare(sample.size() - 4, 4, ".WAV") == 0))
    sample.resize(sample.size() - 4);
  return sample;
}

// Without a choice the sample is empty, and AddSoundSource refuses it with -1.
int EditorSoundWindow::AddAt(float x, float z) {
  const int index = theMapEditor().AddSoundSource(kind_, ChosenSample().c_str(), x, z);
  Refresh();
  return index;
}

void EditorSoundWindow::Refresh() {
  const MapEditor& ed = theMapEditor();
  char text[32];
  for (int bit = 0; bit < 2; ++bit) {
    std::snprintf(text, sizeof text, "[%c] %s", ed.soundFlags & 1 << bit ? 'x' : ' ', kFlagNames[bit]);
    flags_[bit]->SetText(text);
  }
  std::snprintf(text, sizeof text, "%d", ed.soundNear);
  near_->SetText(text);
  std::snprintf(text, sizeof text, "%d", ed.soundFar);
  far_->SetText(text);
  // Random points have no distances.
  near_->Show(kind_ == MapEditor::kEnvSounds);
  far_->Show(kind_ == MapEditor::kEnvSounds);
}

EditorSoundWindow* OpenEditorSoundWindow(int kind) {
  auto* window = new EditorSoundWindow(kind);
  MapEditor& ed = theMapEditor();
  // Uses Kind() and not the argument, because the constructor turns any kind but 1 into 0; the
  // mode and the markers then match the window.
  ed.OpenToolWindow(window, 19 + window->Kind());
  ed.ShowSoundMarkers(window->Kind());
  return window;
}
