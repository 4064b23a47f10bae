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

  // Editor operations without a body in the game (but Undo and Redo); Reset runs the first two.
  void ReleaseTerrainEdits() {}
  void ReleaseObjectEdits() {}
  void Update() {}
  void Draw() {}
  void OnKey(int) {}
  void OnMouseMove(int, int) {}
  void BeginStroke() {}
  void EndStroke() {}
  // Swaps the newest snapshot of the undo ring with the terrain and steps back: 0, or -1 when
  // there is nothing to undo.
  int Undo();
  // Swaps the snapshot after the ring's position back and steps forward: 0, or -1 when there is
  // nothing to redo.
  int Redo();
  int IsModified() const { return 0; }

  // Shows a tool window in place of the open one (which is destroyed) and sets the mode it edits.
  // Null only sets the mode.
  void OpenToolWindow(GuiWidget* window, int newMode);

  // --- terrain tools ---

  static constexpr int kMaxColorDistance = 32;  // the radius and falloff sliders, in tiles
  static constexpr int kWaterLevel = 40;
  static constexpr int kIron = 0, kAldinium = 1;
  // Tile word bit of a tile drawn as two triangles; only such a tile has a direction (the diagonal).
  static constexpr uint16_t kTileLowDetail = 1u << 15;
  static constexpr int kMaxBrushSide = 256;
  static constexpr int kMaxTemplateBytes = 256;
  static constexpr int kMaxUndoSide = 1024;  // grid points; a larger edit is not undoable

  // Colouring around a world position or a tile: tiles within the radius take the colour, tiles
  // before the falloff move towards it by (falloff - distance) / (falloff - radius) per channel.
  // The touched clusters are marked for redraw. Returns the tiles changed.
  int PaintColor(float worldX, float worldZ);
  int PaintColorAtTile(int tx, int ty);
  // The two values stay ordered: a radius above the falloff raises it, a falloff below the
  // radius lowers it. Both are kept within 0..kMaxColorDistance.
  void SetColorRadius(int radius);
  void SetColorFalloff(int falloff);
  // Each channel within 0..255; the colour word is (R << 16) + (G << 8) + B.
  void SetColor(int r, int g, int b);
  int ColorChannel(int index) const { return int(colorWord >> (16 - 8 * index)) & 0xFF; }

  // Colouring templates "data\editor\templates\coloring\<name>.tpl" holding R, G and B one
  // a line. Names are plain names only (refused with a log line). 0, or -1 logged.
  int SaveColorTemplate(const char* name);
  int LoadColorTemplate(const char* name);
  // Fills colouringTemplates with the names found; returns their count.
  int ScanColorTemplates();
  // A template's text: three decimal numbers, each on its own line. False when it is not one;
  // the values are kept within 0..255.
  static bool ParseColorTemplate(const uint8_t* data, size_t size, int rgb[3]);

  // Tile detail: flips a tile between full and low detail; the direction flips the diagonal of a
  // low-detail tile. The new state (0 / 1), or -1 when there is no tile (or it is not low detail).
  int ToggleTileDetail(int tx, int ty);
  int ToggleTileDirection(int tx, int ty);
  // "Current tile: ..." for the tile detail window.
  std::string TileReadout(int tx, int ty) const;
  // The detail texture of a tile: detailTexture (a file of "data\tiles\detail" without its
  // ".tga"), none when it is empty. 0, or -1 when the tile has no detail map.
  int SetTileDetailTexture(int tx, int ty);

  // Water level 40 in every cell of every cluster with a height sample below 40, no water
  // elsewhere; the cells are marked dirty. Returns the cells that got water.
  int AutoLevelWater();

  // The initial deposit (in hundreds, 0..255) of one resource in the cell holding grid point
  // (gx, gy). A cell whose deposit becomes 0 loses that resource's marks on its 4 x 4 tiles; a
  // new deposit gets a mark of the resource's set. 0, or -1 when there is no cell.
  int SetCellDeposit(unsigned gx, unsigned gy, int resource, int hundreds);
  // Selects the cell that the resource window shows and edits.
  void SelectDepositCell(unsigned gx, unsigned gy);
  std::string DepositReadout() const;
  // The resource marks of a set on the cell's tiles.
  int CountResourceMarks(unsigned gx, unsigned gy, int resource) const;

  // An 8-bit TGA "data\editor\brushes\<name>.tga" becomes the brush. 0, or -1 logged (the
  // brush stays).
  int LoadBrush(const char* name);
  // A quarter turn either way; width and height swap.
  void TurnBrush(bool clockwise);

  // Stores the height samples of the rectangle (grid points) in the next slot of the undo ring,
  // the oldest overwritten; forgets what could be redone. 0, or -1 for an empty rectangle or one
  // with a side above kMaxUndoSide.
  int SaveUndo(int gx, int gy, int width, int height);

  int colorRadius = 2, colorFalloff = 4;
  uint32_t colorWord = 0xFFFFFF;
  std::string detailTexture;
  unsigned depositCellX = 0, depositCellY = 0;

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
  // Gives the entity to the player (ChangeEntityOwner); false for a player outside the table.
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
  // A slot: x, y, width and height (four ints), then width x height height samples.
  std::array<std::unique_ptr<uint8_t[]>, kUndoSlots> undoRing;
  int undoPos = 0, undoCount = 0, redoCount = 0;
  bool toolFlag = false;
  int toolFields[3] = {0, 0, 0};
  GuiWidget* mainWindow = nullptr;
  GuiWidget* toolWindow = nullptr;
  ScenarioEvent* editedEvent = nullptr;
  int selectedActivationCondition = -1, selectedStartCondition = -1, selectedAction = -1;
  Goal* editedGoal = nullptr;
  float previewTime = -1.0f;
  StringList textureNames[2];
  StringList colouringTemplates;  // names, sorted
};

MapEditor& theMapEditor();
// The editor's windows went with all windows (GuiManager::AddRemoveAllListener).
void ForgetMapEditorWindows();
