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
