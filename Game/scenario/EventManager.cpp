/*
 * Drives mission events from game triggers. A trigger such as OnTurn hands TestEvents a test for
 * single conditions; met conditions are generally remembered, and once an event's current list is
 * complete OnConditionsMet either moves it on to its start conditions or runs its actions. Events
 * that ran carry EVF_ENDED until RunEndedEvents announces them, which can complete further events.
 * Clear holds triggers back while a mission loads, and ResetForMission must run before they count
 * again. The events live in the shared event list; the manager adds the mission text box and its
 * drawing.
 */
#include "scenario/EventManager.h"

#include <strings.h>

#include <cstring>

#include "core/PlayerTable.h"
#include "platform/d3d7/D3d7.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTexture.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "core/CallTrace.h"
#include "objects/Entity.h"
#include "scenario/EventActions.h"
#include "scenario/ScenarioEvent.h"
#include "scenario/UnitTemplate.h"
#include "services/NumberUtils.h"

EventManager& theEventManager() {
  static EventManager m;
  return m;
}

namespace {

constexpr int kTypeCreator = 10, kTypeRocket = 45;

bool SameText(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// Scenario files name their entities with "event_name"; a name given in play counts as well.
bool HasCustomName(const Entity* e, const char* name) {
  if (!e || !name) return false;
  const EntityProps& p = e->props;
  // Empty names are left out, otherwise an empty search text would match an entity that was given
  // no name.
  return (!p.event_name.empty() && SameText(p.event_name.c_str(), name)) ||
         (!p.name.empty() && SameText(p.name.c_str(), name));
}

bool TypeIn(int type, std::initializer_list<int> types) {
  for (int t : types)
    if (t == type) return true;
  return false;
}

// A range test: the camera kinds have to stay contiguous in the enumeration, with
// EC_CAMERA_FORWARD first and EC_CAMERA_PITCH_DOWN last.
bool IsCameraKind(int kind) { return kind >= EC_CAMERA_FORWARD && kind <= EC_CAMERA_PITCH_DOWN; }

EventCommand* Condition(const ScenarioEvent* ev, bool startList, int i) {
  return startList ? ev->GetStartCondition(i) : ev->GetActivationCondition(i);
}

}  // namespace

// ---- The event list ----

bool EventManager::Live() { return enabled && !theEventManager().awaitingFirstFrame; }

// Sets awaitingFirstFrame, which makes Live false, so what happens during loading triggers nothing
// until ResetForMission clears it.
void EventManager::Clear() {
  theEventList().Clear();
  awaitingFirstFrame = 1;
  cameraArmed = 1;
  missionTextVisible = 0;
  missionText.clear();
}

ScenarioEvent* EventManager::AddEvent() { return theEventList().Add(); }
int EventManager::RemoveEvent(ScenarioEvent* event) { return theEventList().Remove(event); }
int EventManager::GetEventCount() const { return theEventList().GetCount(); }
ScenarioEvent* EventManager::GetEvent(int i) const { return theEventList().Get(i); }
int EventManager::IndexOfEvent(const ScenarioEvent* event) const { return theEventList().IndexOf(event); }

// Acts on every event of that name, not just the first. The flags are assigned rather than added,
// so a pending EVF_ENDED is dropped and the event is not announced as ended.
void EventManager::DisableEventByName(const char* name) {
  if (!name) return;
  EventList& list = theEventList();
  for (int i = 0; i < list.GetCount(); ++i)
    if (ScenarioEvent* ev = list.Get(i); ev && SameText(ev->GetName(), name)) ev->SetFlags(EVF_ACTIVATED | EVF_DONE);
}

void EventManager::ClearAllFlags() {
  EventList& list = theEventList();
  for (int i = 0; i < list.GetCount(); ++i) {
    ScenarioEvent* ev = list.Get(i);
    ev->SetFlags(0);
    for (int c = 0; c < ev->GetActivationConditionCount(); ++c) ev->GetActivationCondition(c)->SetMet(0);
    for (int c = 0; c < ev->GetStartConditionCount(); ++c) ev->GetStartCondition(c)->SetMet(0);
  }
}

// Looks at both lists whatever the event's flags, so an unmet camera condition in an event not yet
// activated, or already done, still counts as pending.
bool EventManager::HasPendingCameraCondition() const {
  const EventList& list = theEventList();
  for (int i = 0; i < list.GetCount(); ++i) {
    const ScenarioEvent* ev = list.Get(i);
    for (const bool startList : {true, false}) {
      const int n = startList ? ev->GetStartConditionCount() : ev->GetActivationConditionCount();
      for (int c = 0; c < n; ++c) {
        const EventCommand* cond = Condition(ev, startList, c);
        if (IsCameraKind(cond->kind) && !cond->IsMet()) return true;
      }
    }
  }
  return false;
}

// OnEventEnded calls back into this method, so a chain of events that wait for one another is
// announced by recursion. It comes to an end because a finished event has EVF_DONE and TestEvents
// skips it.
void EventManager::RunEndedEvents() {
  EventList& list = theEventList();
  for (int i = 0; i < list.GetCount(); ++i) {
    ScenarioEvent* ev = list.Get(i);
    if (!(ev->GetFlags() & EVF_ENDED)) continue;
    // Cleared before the announcement: the chain it starts ends here.
    ev->SetFlags(ev->GetFlags() & ~EVF_ENDED);
    OnEventEnded(ev->GetName());
  }
}

// An event has two stages. When the activation conditions are complete and start conditions exist,
// it is only marked EVF_ACTIVATED, and its start conditions count from the next pass of
// TestEvents; otherwise the actions run at once.
void EventManager::OnConditionsMet(ScenarioEvent* ev) {
  if (!(ev->GetFlags() & EVF_ACTIVATED) && ev->GetStartConditionCount() > 0) {
    ev->SetFlags(ev->GetFlags() | EVF_ACTIVATED);
    return;
  }
  // Done before the actions: a trigger they cause cannot run the event again.
  ev->SetFlags(ev->GetFlags() | EVF_ACTIVATED | EVF_DONE);
  CallTrace("EventManager: event %s runs", ev->GetName() ? ev->GetName() : "(unnamed)");
  for (int a = 0; a < ev->GetActionCount(); ++a) ExecuteEventAction(ev->GetAction(a));
  // EVF_ENDED comes last so that a RunEndedEvents call set off by an action does not announce this
  // event while its actions are still running.
  ev->SetFlags(ev->GetFlags() | EVF_ENDED);
}

// One pass over the events not yet done. Each condition of the current list, activation first and
// start conditions once EVF_ACTIVATED is set, is tested even after one has failed, because a
// single trigger may satisfy several and holds may count as it tests. turn is non-null only from
// OnTurn.
template <typename Holds>
void EventManager::TestEvents(const Holds& holds, const int* turn) {
  EventList& list = theEventList();
  for (int i = 0; i < list.GetCount(); ++i) {
    ScenarioEvent* ev = list.Get(i);
    if (!ev || (ev->GetFlags() & EVF_DONE)) continue;
    const bool startList = (ev->GetFlags() & EVF_ACTIVATED) != 0;
    const int n = startList ? ev->GetStartConditionCount() : ev->GetActivationConditionCount();
    bool all = true;
    for (int c = 0; c < n; ++c) {
      EventCommand* cond = Condition(ev, startList, c);
      // Turn conditions reach this branch only in an OnTurn pass; in other passes holds rejects
      // them unless they are already met. A limit of 5 with kTurnGreaterOrEqual is met on turn 5
      // and stays met for later triggers, while kTurnLessOrEqual holds just for the pass, so an
      // event using it can complete in OnTurn alone.
      if (turn && cond->kind == EC_TURN) {
        // Turn conditions are judged afresh each turn; "less or equal" is never kept as met.
        const float t = static_cast<float>(*turn), limit = cond->GetFloat(1);
        const float comparison = cond->GetFloat(0);
        bool counts = false;
        if (comparison == kTurnLessOrEqual) {
          counts = t <= limit;
          cond->SetMet(0);
        } else if (comparison == kTurnGreaterOrEqual) {
          counts = t >= limit;
          cond->SetMet(counts ? 1 : 0);
        } else {
          cond->SetMet(0);
        }
        all = all && counts;
        continue;
      }
      if (cond->IsMet()) continue;
      if (holds(*cond)) cond->SetMet(1);
      else all = false;
    }
    if (all) OnConditionsMet(ev);
  }
}

// ---- Unit filters ----

bool EventManager::MatchUnitFilter(const char* filter, const Entity* e, bool livingOnly) {
  if (!filter || !e) return false;
  if (livingOnly && e->props.destruction_time >= 0.0f) return false;
  const UnitTemplate* t = e->tmpl;
  // A filter without # is a name: the entity's own or that of its template.
  if (filter[0] != '#') return HasCustomName(e, filter) || (t && SameText(t->name.c_str(), filter));
  if (!t) return false;
  const int type = t->type_id;
  if (SameText(filter, "#anyunit")) return t->kind == TEMPLATE_UNIT && type != kTypeCreator && type != kTypeRocket;
  if (SameText(filter, "#any")) return true;
  if (SameText(filter, "#infantry")) return TypeIn(type, {7, 8, 14, 15, 18, 19, 22, 24, 44});
  if (SameText(filter, "#ground")) return t->unit_type == UNIT_LIGHT_GROUND || t->unit_type == UNIT_HEAVY_GROUND;
  if (SameText(filter, "#tank")) return TypeIn(type, {26, 33, 40});
  if (SameText(filter, "#armored")) return TypeIn(type, {3, 5, 6, 11, 26, 30, 31, 33, 35, 38, 39, 40});
  // An unknown # word matches nothing.
  return false;
}

// The custom name is tried first and without regard to livingOnly; that flag limits just the
// filter half.
bool EventManager::NameOrFilter(const char* filter, const Entity* e, bool livingOnly) {
  if (!filter || !e) return false;
  return HasCustomName(e, filter) || MatchUnitFilter(filter, e, livingOnly);
}

Entity* EventManager::FindUnitByName(const char* name, int player) {
  if (!IsEventPlayerValid(player)) return nullptr;
  PlayerRecord* rec = thePlayerTable().get(player);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next)
    if (NameOrFilter(name, e, true)) return e;
  return nullptr;
}

// count picks the rule: 3 asks for at least three matches in the square, 0 for none, and -2 for at
// most two. The borders belong to the square, and the z limits are compared with props.y. A player
// that IsEventPlayerValid refuses makes the test false even for a count of 0.
bool EventManager::SquareTest(int player, const char* filter, int count, float x0, float x1, float zHigh,
                              float zLow) {
  if (!IsEventPlayerValid(player)) return false;
  PlayerRecord* rec = thePlayerTable().get(player);
  int matches = 0;
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) {
    if (!MatchUnitFilter(filter, e, true)) continue;
    const float x = static_cast<float>(e->props.x), z = static_cast<float>(e->props.y);
    if (x < x0 || x > x1 || z < zLow || z > zHigh) continue;
    ++matches;
    if (count > 0 && matches >= count) return true;
  }
  if (count > 0) return false;
  return count == 0 ? matches == 0 : matches <= -count;
}

namespace {

// Parameter order: float 0 is the player, 1 the count, then x0, x1, zHigh and zLow, with the
// higher z before the lower.
bool SquareHolds(const EventCommand& c) {
  return EventManager::SquareTest(TruncToInt(c.GetFloat(0)), c.GetString(0), TruncToInt(c.GetFloat(1)),
                                  c.GetFloat(2), c.GetFloat(3), c.GetFloat(4), c.GetFloat(5));
}

bool OwnerIs(const EventCommand& c, const Entity* e) { return static_cast<float>(e->props.owner) == c.GetFloat(0); }

// Square conditions are tested whatever entity the trigger reports.
template <typename Other>
auto WithSquares(const Other& other) {
  return [other](EventCommand& c) { return c.kind == EC_UNITS_IN_SQUARE ? SquareHolds(c) : other(c); };
}

}  // namespace

// ---- Mission reset ----

void EventManager::ResetForMission() {
  CallTrace("EventManager::ResetForMission");
  EventManager& m = theEventManager();
  // Cleared first, as Live must allow the triggers that the actions below cause and the
  // announcements in RunEndedEvents.
  m.awaitingFirstFrame = 0;
  m.missionText.clear();
  m.missionTextVisible = 0;
  // Every event is reset before any runs: what a first-frame event does to a later one (switch it
  // off, count towards its conditions) must not be wiped by that event's own reset.
  EventList& list = theEventList();
  m.ClearAllFlags();
  for (int i = 0; i < list.GetCount(); ++i)
    if (ScenarioEvent* ev = list.Get(i); ev->GetActivationConditionCount() == 0) ev->SetFlags(EVF_ACTIVATED);
  for (int i = 0; i < list.GetCount(); ++i) {
    ScenarioEvent* ev = list.Get(i);
    // The flags must equal EVF_ACTIVATED exactly: an earlier event in this loop may have switched
    // this one off, which adds EVF_DONE.
    if (ev->GetFlags() == EVF_ACTIVATED && ev->GetStartConditionCount() == 0) m.OnConditionsMet(ev);
  }
  m.RunEndedEvents();
}

// ---- Triggers ----

void EventManager::OnObjectCreated(Entity* e) {
  CallTrace("EventManager::OnObjectCreated %08x", e ? e->props.id : 0);
  if (!Live()) return;
  EventManager& m = theEventManager();
  m.TestEvents(WithSquares([e](EventCommand& c) {
    if (c.kind != EC_OBJECTS_CREATED || !e || !OwnerIs(c, e) || !MatchUnitFilter(c.GetString(0), e, true))
      return false;
    // A count of 0 or less is never reached.
    c.SetFloat(1, c.GetFloat(1) - 1.0f);
    // The parameter itself is the counter: 3 goes to 2, 1 and 0 over three matching creations, and
    // the third meets the condition.
    return c.GetFloat(1) == 0.0f;
  }));
  m.RunEndedEvents();
}

void EventManager::OnObjectDestroyed(Entity* e) {
  CallTrace("EventManager::OnObjectDestroyed %08x", e ? e->props.id : 0);
  if (!Live()) return;
  // The count of objects_destroyed is not used: the first matching destruction completes it.
  theEventManager().TestEvents(WithSquares([e](EventCommand& c) {
    if (!e) return false;
    // livingOnly is false because the entity reported here is being destroyed and could fail that
    // test.
    if (c.kind == EC_OBJECTS_DESTROYED) return OwnerIs(c, e) && NameOrFilter(c.GetString(0), e, false);
    if (c.kind == EC_UNIT_DESTROYED) return HasCustomName(e, c.GetString(0));
    return false;
  }));
}

void EventManager::OnTurn(int turn) {
  CallTrace("EventManager::OnTurn %d", turn);
  if (!Live()) return;
  EventManager& m = theEventManager();
  m.TestEvents([](EventCommand&) { return false; }, &turn);
  m.RunEndedEvents();
}

void EventManager::OnEventEnded(const char* name) {
  if (!Live()) return;
  EventManager& m = theEventManager();
  if (name) m.TestEvents([name](EventCommand& c) { return c.kind == EC_EVENT_ENDED && SameText(c.GetString(0), name); });
  m.RunEndedEvents();
}

// Shared body of the triggers whose condition is one kind plus a name or filter. A null entity
// satisfies just the two key kinds, since NameOrFilter refuses null.
void EventManager::SimpleTrigger(const char* name, int kind, const Entity* e, bool living) {
  CallTrace("EventManager::%s %08x", name, e ? e->props.id : 0);
  if (!Live()) return;
  EventManager& m = theEventManager();
  m.TestEvents([kind, e, living](EventCommand& c) {
    if (c.kind != kind) return false;
    // The key conditions need no entity.
    return kind == EC_ENTER_PRESSED || kind == EC_SPACE_PRESSED || NameOrFilter(c.GetString(0), e, living);
  });
  m.RunEndedEvents();
}

void EventManager::OnObjectVisible(Entity* e) { SimpleTrigger("OnObjectVisible", EC_OBJECT_VISIBLE, e, false); }
void EventManager::OnUnitWounded(Entity* e) { SimpleTrigger("OnUnitWounded", EC_UNIT_WOUNDED, e, true); }
void EventManager::OnUnitUpgraded(Entity* e) { SimpleTrigger("OnUnitUpgraded", EC_UNIT_UPGRADED, e, true); }
void EventManager::OnObjectSelected(Entity* e) { SimpleTrigger("OnObjectSelected", EC_OBJECT_SELECTED, e, true); }
void EventManager::OnObjectDeselected(Entity* e) {
  SimpleTrigger("OnObjectDeselected", EC_OBJECT_DESELECTED, e, true);
}
void EventManager::OnEnterPressed() { SimpleTrigger("OnEnterPressed", EC_ENTER_PRESSED, nullptr, false); }
void EventManager::OnSpacePressed() { SimpleTrigger("OnSpacePressed", EC_SPACE_PRESSED, nullptr, false); }

// The unit is used for the trace alone; square conditions recount the player's entities, so a move
// by one unit can also settle a condition about others.
void EventManager::SquareTrigger(const char* name, const Entity* unit) {
  CallTrace("EventManager::%s %08x", name, unit ? unit->props.id : 0);
  if (!Live()) return;
  EventManager& m = theEventManager();
  m.TestEvents(WithSquares([](EventCommand&) { return false; }));
  m.RunEndedEvents();
}

void EventManager::OnUnitMoved(Entity* unit) { SquareTrigger("OnUnitMoved", unit); }
void EventManager::OnUnitPlaced(Entity* unit) { SquareTrigger("OnUnitPlaced", unit); }

void EventManager::OnButtonPressed(int id) {
  CallTrace("EventManager::OnButtonPressed %08x", id);
  if (!Live()) return;
  EventManager& m = theEventManager();
  m.TestEvents([id](EventCommand& c) { return c.kind == EC_BUTTON_PRESSED && c.GetInt(0) == id; });
  m.RunEndedEvents();
}

void EventManager::OnUnitAction(int action, Entity* unit) {
  CallTrace("EventManager::OnUnitAction %d %08x", action, unit ? unit->props.id : 0);
  if (!Live()) return;
  EventManager& m = theEventManager();
  m.TestEvents([action, unit](EventCommand& c) {
    return c.kind == EC_UNIT_ACTION && c.GetInt(0) == action && MatchUnitFilter(c.GetString(0), unit, true);
  });
  m.RunEndedEvents();
}

void EventManager::OnResearchDone(const UnitTemplate* researched) {
  if (!Live()) return;
  EventManager& m = theEventManager();
  m.TestEvents([researched](EventCommand& c) {
    return c.kind == EC_RESEARCH_TASK && researched && SameText(researched->name.c_str(), c.GetString(0));
  });
  m.RunEndedEvents();
}

void EventManager::CameraTrigger(int kind) {
  EventManager& m = theEventManager();
  // A cleared cameraArmed spares the walk over the events on camera moves; Clear sets it again.
  if (!Live() || !m.cameraArmed) return;
  m.TestEvents([kind](EventCommand& c) { return c.kind == kind; });
  // Once every camera condition is met, camera moves stop reaching the events.
  m.cameraArmed = m.HasPendingCameraCondition() ? 1 : 0;
  m.RunEndedEvents();
}

void EventManager::OnCameraForward() { CameraTrigger(EC_CAMERA_FORWARD); }
void EventManager::OnCameraBack() { CameraTrigger(EC_CAMERA_BACK); }
void EventManager::OnCameraLeft() { CameraTrigger(EC_CAMERA_LEFT); }
void EventManager::OnCameraRight() { CameraTrigger(EC_CAMERA_RIGHT); }
void EventManager::OnCameraUp() { CameraTrigger(EC_CAMERA_UP); }
void EventManager::OnCameraDown() { CameraTrigger(EC_CAMERA_DOWN); }
void EventManager::OnCameraYawLeft() { CameraTrigger(EC_CAMERA_YAW_LEFT); }
void EventManager::OnCameraYawRight() { CameraTrigger(EC_CAMERA_YAW_RIGHT); }
void EventManager::OnCameraPitchUp() { CameraTrigger(EC_CAMERA_PITCH_UP); }
void EventManager::OnCameraPitchDown() { CameraTrigger(EC_CAMERA_PITCH_DOWN); }

// ---- The mission text box ----

void EventManager::SetMissionText(const char* text) {
  missionText.clear();
  missionTextVisible = 0;
  if (!text || !*text || text[0] == '-') return;
  missionText = text;
  missionTextVisible = 1;
}

namespace {

// Writes one vertex at crVertexPtr and moves the pointer on by the vertex size. Call it between
// crBeginPrimitive and crEndPrimitive, with a non-null pointer and as many times as the primitive
// asked for.
void PutVertex(float x, float y, uint32_t argb) {
  StdVertex v{};
  v.x = x;
  v.y = y;
  v.z = cr2DDepth;
  v.diffuse = argb;
  std::memcpy(crVertexPtr, &v, sizeof v);
  crVertexPtr += sizeof v;
}

}  // namespace

// Lower edge of the box for the same top that DrawMissionText gets; font and scale must match the
// ones there or the height would differ. With top equal to kMissionTextTop and text 20 high it
// returns 68. A hidden box gives 0.
int EventManager::MissionTextBottom(int top) const {
  if (!missionTextVisible) return 0;
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  return top - kMissionTextTop + static_cast<int>(crFontTextHeight(missionText.c_str()) + 48.0f);
}

void EventManager::DrawMissionText(int top) {
  if (!missionTextVisible) return;
  const char* text = missionText.c_str();
  crBegin2D();
  crSetRenderState(d3d7::rs::ZEnable, 0);
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  // The box's rows lie dy lower than at its own place.
  const float dy = static_cast<float>(top - kMissionTextTop);
  // With dy 0, text 200 wide and 20 high gives w = 248 and h = 68: the box runs from 31.5 to 247.5
  // across and 31.5 to 67.5 down, around text printed at 40, 40. dy is added to t and h alike, so
  // the box moves without changing size.
  const float w = crFontTextWidth(text) + 48.0f, h = crFontTextHeight(text) + 48.0f + dy, t = 31.5f + dy;
  crTBind(-1, 0);
  crBeginPrimitive(4, d3d7::prim::TriangleFan);
  if (crVertexPtr) {
    PutVertex(31.5f, t, 0x8A002800u);
    PutVertex(w - 0.5f, t, 0x8A002800u);
    PutVertex(w - 0.5f, h - 0.5f, 0x8A002800u);
    PutVertex(31.5f, h - 0.5f, 0x8A002800u);
    crEndPrimitive(false);
  }
  crBeginPrimitive(5, d3d7::prim::LineStrip);
  if (crVertexPtr) {
    PutVertex(31.5f, t, 0xFF6ABF6Au);
    PutVertex(w - 0.5f, t, 0xFF6ABF6Au);
    PutVertex(w - 0.5f, h - 0.5f, 0xFF6ABF6Au);
    PutVertex(31.5f, h - 0.5f, 0xFF6ABF6Au);
    // The fifth point closes the outline, running one unit past the first corner.
    PutVertex(31.5f, t - 1.0f, 0xFF6ABF6Au);
    crEndPrimitive(false);
  }
  crSetRenderMode(3);
  crFontSetShadow(0xFF000000u, 1, 1);
  crFontSetColor(0xFFAAFFAAu);
  crFontPrintShadow(40, 40 + static_cast<int>(dy), text, -1);
  crSetRenderState(d3d7::rs::ZEnable, 1);
  crEnd2D();
}
