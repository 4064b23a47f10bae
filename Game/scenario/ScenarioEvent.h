#pragma once
// In-mission events as the mission's "events" file describes them: each event holds activation
// conditions, start conditions and actions. The event manager decides when they fire.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/StringList.h"

// Condition kinds, in the numbering the saved event state and the editor use.
enum EventConditionKind {
  EC_PROBABILITY = 0,  // stored, never tested
  EC_OBJECTS_DESTROYED = 1,
  EC_OBJECTS_CREATED = 2,
  EC_OBJECT_VISIBLE = 3,
  EC_TURN = 4,
  EC_SCENARIO_TEXT = 5,  // stored, never tested
  EC_UNITS_IN_SQUARE = 6,
  EC_UNIT_WOUNDED = 7,
  EC_UNIT_UPGRADED = 8,
  EC_UNIT_DESTROYED = 9,
  EC_CAMERA_FORWARD = 10,
  EC_CAMERA_BACK = 11,
  EC_CAMERA_LEFT = 12,
  EC_CAMERA_RIGHT = 13,
  EC_CAMERA_UP = 14,
  EC_CAMERA_DOWN = 15,
  EC_CAMERA_YAW_LEFT = 16,
  EC_CAMERA_YAW_RIGHT = 17,
  EC_CAMERA_PITCH_UP = 18,
  EC_CAMERA_PITCH_DOWN = 19,
  EC_BUTTON_PRESSED = 20,
  EC_UNIT_ACTION = 21,
  EC_RESEARCH_TASK = 22,
  EC_OBJECT_SELECTED = 23,
  EC_EVENT_ENDED = 24,
  EC_ENTER_PRESSED = 25,
  EC_SPACE_PRESSED = 26,
  EC_OBJECT_DESELECTED = 27,
  EC_KIND_COUNT = 28
};

enum EventActionKind {
  EA_PLAY_ANIM = 0,
  EA_PLAY_SOUND = 1,
  EA_BIND_SCRIPT = 2,
  EA_CHANGE_PLAYER = 3,
  EA_SPECIAL_AI = 4,
  EA_CREATE_OBJECT = 5,
  EA_DEACTIVATE_BUTTONS = 6,
  EA_DEACTIVATE_MOUSE = 7,
  EA_ACTIVATE_BUTTON = 8,
  EA_ACTIVATE_MOUSE = 9,
  EA_HIGHLIGHT_BUTTON = 10,
  EA_HIGHLIGHT_OBJECT = 11,
  EA_DISPLAY_TEXT_BOX = 12,
  EA_CENTER_OBJECT = 13,
  EA_SELECT_OBJECT = 14,
  EA_DESELECT_OBJECT = 15,
  EA_FINISH_RESEARCH = 16,
  EA_GOAL_REACHED = 17,
  EA_MISSION_LOST = 18,
  EA_TERRAIN_CHANGE = 19,
  EA_LOAD_GOALS = 20,
  EA_REMOVE_THQ = 21,
  EA_MOVE_W_UNITS = 22,
  EA_LOAD_UNITS = 23,
  EA_ACTIVATE_MBUTTON = 24,
  EA_TURN_OFF_HIGHLIGHT = 25,
  EA_MARK_EVENT_DONE = 26,
  EA_DESTROY_OBJECT = 27,
  EA_CAMERA_CONTROLS = 28,
  EA_KIND_COUNT = 29
};

// Event flags word.
constexpr uint32_t EVF_ACTIVATED = 0x1;  // the activation conditions were all met
constexpr uint32_t EVF_DONE = 0x2;       // the actions have run; no longer tested
constexpr uint32_t EVF_ENDED = 0x4;      // the actions have just run; event_ended still due

// `turn` comparison (float 0).
constexpr float kTurnLessOrEqual = 0.0f;
constexpr float kTurnGreaterOrEqual = 1.0f;

// Player indices an event may name: the 13 player records. Events from a file naming others are
// refused at load; the tests of the manager must refuse them too (the editor can write any value).
constexpr int kEventPlayerCount = 13;
inline bool IsEventPlayerValid(int player) { return player >= 0 && player < kEventPlayerCount; }

// One condition or action, owned by its event.
class EventCommand {
 public:
  static constexpr int kSlots = 8;

  EventCommand() = default;
  EventCommand(const EventCommand&) = delete;
  EventCommand& operator=(const EventCommand&) = delete;

  const char* GetString(int i) const { return strings.Get(i); }  // null when absent
  int GetStringCount() const { return strings.GetCount(); }
  float GetFloat(int i) const { return i >= 0 && i < kSlots ? floats[i] : 0.0f; }
  int32_t GetInt(int i) const { return i >= 0 && i < kSlots ? ints[i] : 0; }
  void SetFloat(int i, float value) {
    if (i >= 0 && i < kSlots) floats[i] = value;
  }
  void SetInt(int i, int32_t value) {
    if (i >= 0 && i < kSlots) ints[i] = value;
  }
  // i equal to the count appends.
  void SetString(int i, const char* text) { strings.Set(i, text); }
  bool IsMet() const { return (met & 1) != 0; }
  void SetMet(uint32_t word) { met = word; }

  uint32_t met = 0;  // bit 0: the condition is met; saved whole
  StringList strings;
  float floats[kSlots] = {};
  int32_t ints[kSlots] = {};
  int32_t kind = 0;
};

class ScenarioEvent {
 public:
  ScenarioEvent() = default;
  virtual ~ScenarioEvent();
  ScenarioEvent(const ScenarioEvent&) = delete;
  ScenarioEvent& operator=(const ScenarioEvent&) = delete;

  // A null or empty text leaves the name null.
  void SetName(const char* text);
  const char* GetName() const { return name_; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }

  // The new command copies the strings (null: the single string "<>"), the 8 floats and 8 ints
  // (null: zeros). The conditions also set the flags word to newFlags. They return the index.
  int AddActivationCondition(int kind, const StringList* strings, const float* floats,
                             const int32_t* ints, uint32_t newFlags);
  int AddStartCondition(int kind, const StringList* strings, const float* floats,
                        const int32_t* ints, uint32_t newFlags);
  int AddAction(int kind, const StringList* strings, const float* floats, const int32_t* ints);

  int GetActivationConditionCount() const { return static_cast<int>(activationConds_.size()); }
  int GetStartConditionCount() const { return static_cast<int>(startConds_.size()); }
  int GetActionCount() const { return static_cast<int>(actions_.size()); }
  // Null when i is out of range.
  EventCommand* GetActivationCondition(int i) const { return At(activationConds_, i); }
  EventCommand* GetStartCondition(int i) const { return At(startConds_, i); }
  EventCommand* GetAction(int i) const { return At(actions_, i); }

  // The last command moves into the removed one's place; out of range does nothing.
  void RemoveActivationCondition(int i) { Remove(activationConds_, i); }
  void RemoveStartCondition(int i) { Remove(startConds_, i); }
  void RemoveAction(int i) { Remove(actions_, i); }

  // A different kind resets the strings to "<>", the floats to 0 and `met` (the ints stay).
  void SetActivationConditionKind(int kind, int i) { SetKind(At(activationConds_, i), kind); }
  void SetStartConditionKind(int kind, int i) { SetKind(At(startConds_, i), kind); }
  void SetActionKind(int kind, int i) { SetKind(At(actions_, i), kind); }

 private:
  static EventCommand* At(const std::vector<EventCommand*>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : nullptr;
  }
  static int Append(std::vector<EventCommand*>& list, int kind, const StringList* strings,
                    const float* floats, const int32_t* ints);
  static void Remove(std::vector<EventCommand*>& list, int i);
  static void SetKind(EventCommand* c, int kind);

  uint32_t flags_ = 0;
  std::vector<EventCommand*> activationConds_;
  std::vector<EventCommand*> startConds_;
  std::vector<EventCommand*> actions_;
  char* name_ = nullptr;
};

// The events of the running mission in file order, owned here. The event manager holds and drives
// this list; the loader and the event-flag files fill and read it by index.
class EventList {
 public:
  EventList() = default;
  ~EventList() { Clear(); }
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  void Clear();
  ScenarioEvent* Add();  // a new empty event at the end
  // 1 when found: the event is deleted and the last one moves into its slot; else 0.
  int Remove(ScenarioEvent* event);
  int GetCount() const { return static_cast<int>(events_.size()); }
  ScenarioEvent* Get(int i) const {
    return i >= 0 && i < GetCount() ? events_[static_cast<size_t>(i)] : nullptr;
  }
  int IndexOf(const ScenarioEvent* event) const;  // -1 when absent

 private:
  std::vector<ScenarioEvent*> events_;
};

EventList& theEventList();

// Rebuilds the event list from "<missionDir>\events": 0, or -1 when the file cannot be opened.
int LoadEvents(const char* missionDir);
// The same for a text in memory (the tests and the fuzz harness); always 0.
int LoadEventsText(const char* text, unsigned long size);
