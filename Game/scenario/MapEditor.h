#pragma once
// The map editor object. The game never switches the editor on, but the object writes and reads
// the saved game's camera file "state.bin" and its goals file, holds the editor mode names, and
// its reset runs whenever a mission is freed.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/StringList.h"

class GuiWidget;
class EventCommand;
class ScenarioEvent;
struct Goal;

// The editor switch: while 1 the in-game mouse handlers feed the editor hooks and the frame shows
// the mode name. Only ever written with 0.
extern int theMapEditorActive;

constexpr int kEditorModeCount = 28;
extern const char* const EditorModeNames[kEditorModeCount];

// The state file: camera x, absolute height, z, the second view angle, the first, a zero word,
// the day time, the camera height above the terrain; little-endian.
constexpr int kStateFileSize = 32;

class MapEditor {
 public:
  static constexpr int kUndoSlots = 32;
  static constexpr int kWorkLayerSize = 262144;
  static constexpr int kCellTableSide = 256;
  static constexpr int kMarkSetSize = 16;

  MapEditor();
  virtual ~MapEditor();
  MapEditor(const MapEditor&) = delete;
  MapEditor& operator=(const MapEditor&) = delete;

  // Writes "state.bin" into the save output directory: 0, or -1 (logged) when it cannot be written.
  int SaveStateFile();
  // Reads "state.bin" from "save\work", else from the mission directory, else from the save
  // output directory, and puts the camera there: 0, or -1 when none opens or the file is short
  // or broken (the camera then stays).
  int LoadStateFile();
  // Writes goals.def into the save output directory; resetReached writes every goal open.
  // 0, or -1 (logged) when it cannot be written.
  int SaveGoals(bool resetReached);
  const char* GetModeName() const;
  // Forgets the editing state of a freed mission: windows, mode, selection, undo ring.
  void Reset();

  // Editor input, only while theMapEditorActive is 1: 0 lets the caller handle the click.
  int OnClickHook(int a, int b);
  void OnWheelHook(int delta);

  // The round brush: size x size bytes, levels at the centre falling to 0 at the rim.
  void MakeRoundBrush(int size, int levels);

  // Editor operations without a body in the game; Reset runs the first two.
  void ReleaseTerrainEdits() {}
  void ReleaseObjectEdits() {}
  void Update() {}
  void Draw() {}
  void OnKey(int) {}
  void OnMouseMove(int, int) {}
  void BeginStroke() {}
  void EndStroke() {}
  void Undo() {}
  void Redo() {}
  int IsModified() const { return 0; }

  // Shows a tool window in place of the open one (which is destroyed) and sets the mode it edits.
  // Null only sets the mode.
  void OpenToolWindow(GuiWidget* window, int newMode);

  // --- terrain tools ---

  // --- object, visual and sound tools ---

  // Objects stand on a grid of 16 world units.
  static constexpr int kPlacementGrid = 16;
  static int SnapToGrid(float v);
  // A new object of the template for the player at the grid point nearest (x, z), at the surface
  // height; it faces `direction` only while the rotation is enabled. Null for an unknown template
  // or player.
  class Entity* PlaceObject(const char* templateName, int player, float x, float z, int direction);
  bool rotationEnabled = true;

  // The object the tools work on (chosen by a click, or the last one placed); null when it is gone.
  Entity* SelectedObject() const;
  void SelectObject(Entity* e);
  uint32_t selectedObjectId = 0xFFFFFFFFu;
  // The property edits, for every selected object (the selection chain, else the tools' object).
  std::vector<Entity*> PropertyTargets() const;
  // Moves the entity into the player's list; false for a player outside the table.
  static bool SetObjectOwner(Entity* e, int player);
  // A percentage of the maximum; 0 or less means full health, above 100 is full health too.
  static void SetObjectHealthPercent(Entity* e, int percent);
  static int ObjectHealthPercent(const Entity* e);

  // Visual settings: the sky set (base name with the six suffixes) and the sun texture with its
  // "m" companion from the mission directory; false for a name that is not plain.
  bool SetSkyTextureSet(const char* base);
  bool SetSunTexture(const char* name);
  // Presets 0-3 of the time-of-day preview: sunrise, noon, sunset, midnight; any other: none (-1).
  static float PreviewPresetTime(int preset);
  void SetPreviewPreset(int preset) { previewTime = PreviewPresetTime(preset); }

  // Sound sources: kind 0 environment sources, 1 random sound points.
  static constexpr int kEnvSounds = 0, kRandomSounds = 1;
  struct SoundMarker {
    uint32_t id;  // the marker object
    int source;
    int kind;
  };
  // A source of the sample at the world point (kept in tiles of 16 units) with the current flags
  // and distances; its index, -1 when the point or sample is refused. While the kind's window is
  // open the source gets its marker.
  int AddSoundSource(int kind, const char* sample, float x, float z);
  // Every source of the kind shown as a marker "EnvSound" or "RndSound" of player 0.
  void ShowSoundMarkers(int kind);
  void RemoveSoundMarkers();
  // The marker's kind, -1 for an object that is no marker.
  int MarkerKind(const Entity* e) const;
  const SoundMarker* FindMarker(const Entity* e) const;
  // Selects a source of the open kind; its values become the window's.
  void SelectSoundSource(int index);
  void SetSoundFlag(int bit, bool on);
  // The near and the far distance stay ordered: raising near past far raises far, lowering far
  // below near lowers near.
  void SetSoundNear(int distance);
  void SetSoundFar(int distance);
  std::vector<SoundMarker> soundMarkers;
  int soundKind = kEnvSounds;
  int selectedSoundSource = -1;
  int soundFlags = 0;  // bit 0 "P", bit 1 "M"
  int soundNear = 40, soundFar = 160;

  // Colour layers of the map environment: the new layer's index, -1 when all 32 exist.
  static constexpr float kLayerBase = 40.0f, kLayerTop = 240.0f;
  static int AddColourLayer();
  // Shown heights run from 40 to 240 and are stored 40 lower; the order is kept by height.
  static bool SetLayerHeight(int layer, float shown);
  static float LayerHeight(int layer);
  // "<texture> (<height>m)", or "Layer (<height>m)" without a texture.
  static std::string LayerLabel(int layer);

  // Briefing: the player started or stopped; the steps written to the mission's briefing.def,
  // reported in the message lines ("Briefing script saved" only when written).
  static void StartBriefing();
  static void StopBriefing();
  static bool SaveBriefingScript();

  // Called by Reset: the tools' object and markers belong to the freed mission.
  void ForgetObjectTools();

  // --- events, saving ---

  // The event window's three lists of the edited event.
  enum EventListKind { kActivationConds = 0, kStartConds = 1, kActions = 2, kEventListCount = 3 };
  // Editing theEventManager directly; every change sets eventsDirty, from which the event window
  // refreshes its lists. An index outside the lists, or no edited event, changes nothing.
  void SelectEvent(int index);
  ScenarioEvent* NewEvent();  // appended and edited
  void DeleteEvent();         // the edited one
  void SetEventName(const char* name);
  // A new condition is `event_ended`, a new action `play_sound`, each with the string "<>"; it
  // becomes the selected one. Its index, or -1.
  int AddEventCommand(int list);
  void RemoveEventCommand(int list);  // the selected one
  void SelectEventCommand(int list, int index);
  void SetEventCommandKind(int list, int kind);
  // Argument i of the selected command: a string (i equal to the count appends), a float from a
  // number text (atof) or a list index, an int from a number text (atol).
  void SetEventCommandString(int list, int i, const char* text);
  void SetEventCommandFloat(int list, int i, const char* number);
  void SetEventCommandFloatIndex(int list, int i, int listIndex);
  void SetEventCommandInt(int list, int i, const char* number);
  EventCommand* SelectedEventCommand(int list) const;
  int& SelectedEventIndex(int list);
  int IndexOfEditedEvent() const;

  // The save dialog's directory and names: the mission directory, the mission's name and its set.
  std::string MissionDirectory() const;
  std::string MissionName() const;
  std::string MissionSetName() const;

  bool eventsDirty = false;
  GuiWidget* saveDialog = nullptr;

  struct MarkSet {
    std::string name;
    std::array<std::string, kMarkSetSize> entries;
  };

  int mode = 0;
  float dayTime = 0.0f;
  std::vector<uint8_t> brushMask;
  int brushWidth = 0, brushHeight = 0;
  std::string brushName;
  MarkSet ironSet, aldiniumSet;
  std::vector<uint8_t> workLayer;
  std::array<std::unique_ptr<uint8_t[]>, kUndoSlots> undoRing;
  int undoPos = 0, undoCount = 0, redoCount = 0;
  bool toolFlag = false;
  int toolFields[3] = {0, 0, 0};
  GuiWidget* mainWindow = nullptr;
  GuiWidget* toolWindow = nullptr;
  void* editedObject = nullptr;
  ScenarioEvent* editedEvent = nullptr;
  int selectedActivationCondition = -1, selectedStartCondition = -1, selectedAction = -1;
  Goal* editedGoal = nullptr;
  float previewTime = -1.0f;
  // STUB: the tool windows fill these tables and own the settings of their tools; until they exist
  // the tables stay empty.
  StringList tileTextureNames, atileNames;
  std::vector<std::unique_ptr<uint8_t[]>> cellTable;  // 256 x 256, null cells
  StringList textureNames[2];
  std::vector<std::vector<uint8_t>> colouringTemplates;
  std::vector<std::vector<uint8_t>> isleLayers;
};

MapEditor& theMapEditor();
