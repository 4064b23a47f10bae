#pragma once
// The events of the running mission and when they fire. Game code reports what happens through the
// trigger entry points; each tests the conditions of its kind in every event, and an event whose
// start conditions are all met runs its actions (EventActions.h) and announces its end to the
// events that wait for it.
#include <cstdint>
#include <string>

class Entity;
class EventCommand;
class ScenarioEvent;
struct UnitTemplate;

class EventManager {
 public:
  EventManager() = default;
  virtual ~EventManager() = default;
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  // ---- The event list (held in theEventList) ----
  // Deletes every event, closes the text box and arms the camera entry points again.
  void Clear();
  ScenarioEvent* AddEvent();
  // 1 when found: the event is deleted and the last one takes its slot; else 0.
  int RemoveEvent(ScenarioEvent* event);
  int GetEventCount() const;
  ScenarioEvent* GetEvent(int i) const;  // null outside [0, count)
  int IndexOfEvent(const ScenarioEvent* event) const;
  // Every event of that name (case-insensitive) becomes finished without running; null does nothing.
  void DisableEventByName(const char* name);
  // Flags and `met` words to 0, nothing fires.
  void ClearAllFlags();
  // Any camera condition, of any event, not met yet.
  bool HasPendingCameraCondition() const;
  // Announces every event whose actions have just run to the events waiting for it.
  void RunEndedEvents();

  // ---- The mission text box ----
  // Null, empty or a text beginning with '-' closes the box.
  void SetMissionText(const char* text);
  // Null while the box is closed.
  const char* GetMissionText() const { return missionTextVisible ? missionText.c_str() : nullptr; }
  // In 2D over the world, while the box is shown. Its top edge lies kMissionTextTop pixels down,
  // or lower where the frame has other texts above it.
  static constexpr int kMissionTextTop = 32;
  void DrawMissionText(int top = kMissionTextTop);
  // The screen row below the box drawn with that top edge; 0 while the box is closed.
  int MissionTextBottom(int top = kMissionTextTop) const;

  std::string missionText;
  uint8_t missionTextVisible = 0;
  // The camera entry points run only while set: 0 at program start, 1 after Clear, 0 once every
  // camera condition of the mission is met.
  uint8_t cameraArmed = 0;
  // Set by Clear: fresh events wait for the mission's first frame, so that objects made between
  // the load and that frame (the tube centres of the game start) run nothing twice. A loaded
  // game's first frame clears it without a reset.
  uint8_t awaitingFirstFrame = 0;

  // ---- Trigger entry points: nothing while `enabled` is 0 (the mission loads) ----
  static inline bool enabled = false;
  // The first frame of a freshly started mission (a loaded game keeps its saved state).
  static void ResetForMission();
  // A unit or object came into the world, or a building was completed.
  static void OnObjectCreated(Entity* e);
  // An entity died; null at each turn change re-tests the squares. Ended events are announced
  // by the next trigger of another kind.
  static void OnObjectDestroyed(Entity* e);
  static void OnObjectVisible(Entity* e);
  static void OnTurn(int turn);
  static void OnEventEnded(const char* name);
  // A unit started along a path.
  static void OnUnitMoved(Entity* unit);
  // A unit was put down: it left a carrier or ended its path.
  static void OnUnitPlaced(Entity* unit);
  static void OnUnitWounded(Entity* e);
  // A service unit or building raised the entity's upgrade level.
  static void OnUnitUpgraded(Entity* e);
  static void OnCameraForward();
  static void OnCameraBack();
  static void OnCameraLeft();
  static void OnCameraRight();
  static void OnCameraUp();
  static void OnCameraDown();
  static void OnCameraYawLeft();
  static void OnCameraYawRight();
  static void OnCameraPitchUp();
  static void OnCameraPitchDown();
  // A HUD button with that number or command id was pressed.
  static void OnButtonPressed(int id);
  // A unit acted: 0 it reached the end of its path, 1 it fired.
  static void OnUnitAction(int action, Entity* unit);
  static void OnResearchDone(const UnitTemplate* researched);
  static void OnObjectSelected(Entity* e);
  static void OnObjectDeselected(Entity* e);
  static void OnEnterPressed();
  static void OnSpacePressed();

  // ---- Unit filters (also used by the actions) ----
  // A custom name or template name, or "#anyunit", "#any", "#infantry", "#ground", "#tank",
  // "#armored". livingOnly refuses an entity that is being destroyed.
  static bool MatchUnitFilter(const char* filter, const Entity* e, bool livingOnly);
  // The custom name in any state, else MatchUnitFilter; a null filter matches nothing.
  static bool NameOrFilter(const char* filter, const Entity* e, bool livingOnly);
  // The first living entity of the player that the name or filter matches; null for a player
  // outside the 13 records.
  static Entity* FindUnitByName(const char* name, int player);
  // The player's matching entities within x0..x1 and zLow..zHigh (inclusive): count > 0 at least
  // that many, 0 none, < 0 at most -count. False for a player outside the 13 records.
  static bool SquareTest(int player, const char* filter, int count, float x0, float x1, float zHigh, float zLow);

 private:
  void OnConditionsMet(ScenarioEvent* event);
  // Tests the current condition list of every unfinished event. holds says whether a condition
  // not yet met holds now (false for kinds this trigger does not test); turn, when given, re-tests
  // the `turn` conditions whatever their `met` word.
  template <typename Holds>
  void TestEvents(const Holds& holds, const int* turn = nullptr);
  // The entry points work: the mission is loaded and its first frame has come.
  static bool Live();
  static void CameraTrigger(int kind);
  // The units_in_square conditions only.
  static void SquareTrigger(const char* name, const Entity* unit);
  static void SimpleTrigger(const char* name, int kind, const Entity* e, bool living);
};

EventManager& theEventManager();
