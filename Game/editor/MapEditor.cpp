/*
 * Keeps the state of the map editor's tools in one shared object, shows and replaces its windows,
 * and carries the camera through a fixed 32-byte file. SaveStateFile and LoadStateFile must agree
 * on that layout: eight little-endian words, the sixth unused. Reset drops pointers that belong to
 * a freed mission, while ForgetMapEditorWindows drops the window pointers after the GUI manager
 * has removed the windows itself. The click and wheel hooks do nothing here.
 */
#include "editor/MapEditor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "buildings/TubesNet.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "platform/fs/Fs.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"

int theMapEditorActive = 0;

const char* const EditorModeNames[kEditorModeCount] = {
    "Editor active",          "Terrain (Surface)",        "Terrain (Textures)",   "Terrain (Alpha Tex.)",
    "Terrain (Patches)",      "Terrain (Alpha patches)",  "Terrain (Coloring)",   "Terrain (Texture sets)",
    "Terrain (Alpha sets)",   "Terrain2 (Tile detail)",   "Terrain (Water)",      "Terrain2 (Detail textures)",
    "Terrain (Copy)",         "Resource (Iron)",          "Resource (Aldinium)",  "Units",
    "Buildings",              "Objects",                  "Visual settings",      "Environment sounds",
    "Random sounds",          "Special areas",            "Global atmospheres",   "Event scripts",
    "Unit scripts",           "Mission",                  "Briefing",             "Mission goals",
};

namespace {

// Shifts fix the byte order as little-endian whatever the host uses: 1.0f (0x3F800000) becomes 00
// 00 80 3F. memcpy takes the bits without breaking the aliasing rules.
void PutF32(uint8_t* p, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

float GetF32(const uint8_t* p) {
  uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

void FillMarkSet(MapEditor::MarkSet* set, const char* name, const char* prefix) {
  set->name = name;
  char buf[32];
  for (int i = 0; i < MapEditor::kMarkSetSize; ++i) {
    std::snprintf(buf, sizeof buf, "%s_%04d", prefix, i);
    set->entries[i] = buf;
  }
}

}  // namespace

MapEditor::MapEditor()
    : workLayer(kWorkLayerSize, 0) {
  MakeRoundBrush(11, 3);
  char name[64];
  std::snprintf(name, sizeof name, "%s%dx%d", "Default - ", 11, 11);
  brushName = name;
  FillMarkSet(&ironSet, "Iron Set", "iron");
  FillMarkSet(&aldiniumSet, "Aldinium Set", "aldinium");
}

MapEditor::~MapEditor() = default;

MapEditor& theMapEditor() {
  static MapEditor editor;
  return editor;
}

const char* MapEditor::GetModeName() const {
  // The mode only ever comes from the table; an index outside it names nothing.
  return mode >= 0 && mode < kEditorModeCount ? EditorModeNames[mode] : "";
}

void MapEditor::MakeRoundBrush(int size, int levels) {
  // Cleared first, so a size or level count of 0 or less leaves an empty brush with zero sides.
  brushMask.clear();
  brushWidth = brushHeight = 0;
  if (size <= 0 || levels <= 0) return;
  brushMask.assign(size_t(size) * size, 0);
  const int c = size / 2;
  // The width of one level in cells. For size 11 and 3 levels, c is 5 and the step is 6 / 3 = 2:
  // the centre gets 3, distance 2 gets 2, distance 5 gets 3 - int(2.5) = 1, and a corner at 7.07
  // gets 0.
  const float step = float(c + 1) / float(levels);
  for (int i = 0; i < size; ++i)
    for (int j = 0; j < size; ++j) {
      const float d = std::sqrt(float((i - c) * (i - c) + (j - c) * (j - c)));
      const int v = levels - int(d / step);
      brushMask[size_t(i) * size + j] = uint8_t(v > 0 ? v : 0);
    }
  brushWidth = brushHeight = size;
}

void MapEditor::Reset() {
  toolFlag = false;
  for (GuiWidget** w : {&mainWindow, &toolWindow, &saveDialog}) {
    if (*w) theGuiManager().RemoveWindow(*w, 1);
    *w = nullptr;
  }
  toolFields[0] = toolFields[1] = toolFields[2] = 0;
  mode = 0;
  previewTime = -1.0f;
  ReleaseTerrainEdits();
  theViewInput().SelectedEntity = nullptr;
  for (auto& snapshot : undoRing) snapshot.reset();
  undoPos = undoCount = redoCount = 0;
  ReleaseObjectEdits();
  ForgetObjectTools();  // the object being edited and the sound markers
  editedEvent = nullptr;
  selectedActivationCondition = selectedStartCondition = selectedAction = -1;
  eventsDirty = false;
}

void ForgetMapEditorWindows() {
  MapEditor& editor = theMapEditor();
  editor.mainWindow = editor.toolWindow = editor.saveDialog = nullptr;
}

void MapEditor::OpenToolWindow(GuiWidget* window, int newMode) {
  // When the manager drops all windows at once, this listener clears the editor's pointers;
  // otherwise the next call would hand RemoveWindow a window that is already gone. Passing the
  // open window again does not remove it, while null closes it.
  theGuiManager().AddRemoveAllListener(ForgetMapEditorWindows);
  if (toolWindow && toolWindow != window) theGuiManager().RemoveWindow(toolWindow, 1);
  toolWindow = window;
  // The sound markers live only while their window's mode lasts.
  if (newMode != mode) RemoveSoundMarkers();
  // Assigned only after the comparison above, which needs the old mode. A number outside the table
  // becomes 0.
  mode = newMode >= 0 && newMode < kEditorModeCount ? newMode : 0;
  if (window) {
    theGuiManager().AddWindow(window);
    theGuiManager().BringToFront(window);
  }
}

int MapEditor::OnClickHook(int, int) { return 0; }

void MapEditor::OnWheelHook(int) {}

int MapEditor::SaveStateFile() {
  const GameView& view = theGameView();
  uint8_t out[kStateFileSize] = {};
  PutF32(out + 0, view.cameraX);
  PutF32(out + 4, view.cameraAbsHeight);
  PutF32(out + 8, view.cameraZ);
  PutF32(out + 12, view.pitch);
  PutF32(out + 16, view.yaw);
  // Bytes 20 to 23 are skipped and stay zero from the initialiser.
  PutF32(out + 24, dayTime);
  PutF32(out + 28, theViewGlobals().cameraHeightAboveSurface);
  const std::string path = TubesNet::OutputDirectory() + "\\state.bin";
  if (pfs::WriteFileAtomic(path.c_str(), out, sizeof out)) return 0;
  LogGeneral("MapEditor::SaveStateFile: cannot write %s\n", path.c_str());
  return -1;
}

int MapEditor::LoadStateFile() {
  FileLibrary& lib = theFileLibrary();
  std::string path = "save\\work\\state.bin";
  if (!lib.FileExists(path.c_str())) path = theMissionLoader().missionDir + "\\state.bin";
  // The save output directory is tried only when this open fails; the mission directory's path is
  // taken without first checking that the file exists.
  int handle = lib.Open(path.c_str());
  if (handle == -1) {
    path = TubesNet::OutputDirectory() + "\\state.bin";
    handle = lib.Open(path.c_str());
    if (handle == -1) return -1;
  }
  uint8_t in[kStateFileSize];
  int got = 0;
  // A read may deliver fewer bytes than asked, so it repeats until all 32 are in or a read returns
  // 0 or less.
  while (got < kStateFileSize) {
    const int n = lib.Read(handle, in + got, kStateFileSize - got);
    if (n <= 0) break;
    got += n;
  }
  lib.Close(handle);
  if (got < kStateFileSize) {
    LogGeneral("MapEditor::LoadStateFile: %s holds %d of %d bytes, camera kept\n", path.c_str(), got,
               kStateFileSize);
    return -1;
  }
  float v[kStateFileSize / 4];
  for (int i = 0; i < kStateFileSize / 4; ++i) {
    v[i] = GetF32(in + 4 * i);
    // Word 5 is never used, so its content cannot reject the file. The others are checked before
    // the view is touched, so a broken file cannot leave a half-restored camera.
    if (i != 5 && !std::isfinite(v[i])) {
      LogGeneral("MapEditor::LoadStateFile: %s holds a number that is not finite, camera kept\n",
                 path.c_str());
      return -1;
    }
  }
  GameView& view = theGameView();
  // The file holds pitch before yaw but CameraState takes yaw first, hence v[4] ahead of v[3].
  view.RestoreCameraState(CameraState{v[0], v[1], v[2], v[4], v[3]});
  dayTime = v[6];
  theViewGlobals().cameraHeightAboveSurface = v[7];
  view.cameraChangeTime = GetRealClock();
  return 0;
}
