/*
 * Holds a mission's scripted events and builds them from the mission's "events" file. The parser
 * turns the text into blocks and keyword numbers; a table maps each keyword to a command kind and
 * tells where its parameters go; the checks then drop or neutralise what the game must not act on,
 * and the rest is appended to an event in the global list. The list owns its events, and an event
 * owns its commands and its name. Loading clears the event manager first and selects the event
 * grammar before it parses, as the table is indexed by that grammar's numbers.
 */
#include "scenario/ScenarioEvent.h"

#include <cstring>
#include <string>

#include "scenario/EventManager.h"
#include "scenario/MissionRes.h"
#include "screens/LoadingScreen.h"
#include "services/CLogManager.h"
#include "services/DefFileParser.h"
#include "services/FileLibrary.h"
#include "services/NumberUtils.h"
#include "services/StrDup.h"

// ---- ScenarioEvent ----

ScenarioEvent::~ScenarioEvent() {
  // The three lists hold owning pointers, so a command may sit in one list only.
  for (auto* list : {&activationConds_, &startConds_, &actions_})
    for (EventCommand* c : *list) delete c;
  delete[] name_;
}

// The text is copied and the caller keeps its own. Null and empty text both leave the name null,
// so readers of the name must expect null.
void ScenarioEvent::SetName(const char* text) {
  delete[] name_;
  name_ = (text && *text) ? StrDup(text) : nullptr;
}

// Adds a command made from copies of the arguments and returns its index, which holds only until
// Remove reorders the list. Null strings give the single placeholder "<>", while an empty list
// adds no string at all.
int ScenarioEvent::Append(std::vector<EventCommand*>& list, int kind, const StringList* strings,
                          const float* floats, const int32_t* ints) {
  auto* c = new EventCommand;
  c->kind = kind;
  if (strings) {
    for (int i = 0; i < strings->GetCount(); ++i) c->strings.Add(strings->Get(i));
  } else {
    c->strings.Add("<>");
  }
  // The whole array is copied whatever the kind uses, so a caller must pass as many slots as a
  // command holds, not just the filled ones.
  if (floats) std::memcpy(c->floats, floats, sizeof c->floats);
  if (ints) std::memcpy(c->ints, ints, sizeof c->ints);
  list.push_back(c);
  return static_cast<int>(list.size()) - 1;
}

int ScenarioEvent::AddActivationCondition(int kind, const StringList* strings, const float* floats,
                                          const int32_t* ints, uint32_t newFlags) {
  // The flags are replaced, not merged, so the last call decides. ReadConditions passes 0, which
  // means a value set through SetFlags lasts only until the next condition is added.
  flags_ = newFlags;
  return Append(activationConds_, kind, strings, floats, ints);
}

int ScenarioEvent::AddStartCondition(int kind, const StringList* strings, const float* floats,
                                     const int32_t* ints, uint32_t newFlags) {
  flags_ = newFlags;
  return Append(startConds_, kind, strings, floats, ints);
}

int ScenarioEvent::AddAction(int kind, const StringList* strings, const float* floats, const int32_t* ints) {
  return Append(actions_, kind, strings, floats, ints);
}

// Fills the gap with the last command instead of shifting the rest: removing 0 from a, b, c leaves
// c, b. Order and stored indexes do not survive, and a loop that removes must look at the same
// index again. An index out of range does nothing.
void ScenarioEvent::Remove(std::vector<EventCommand*>& list, int i) {
  if (i < 0 || i >= static_cast<int>(list.size())) return;
  delete list[static_cast<size_t>(i)];
  list[static_cast<size_t>(i)] = list.back();
  list.pop_back();
}

// Setting the kind a command already has keeps its arguments. A real change puts back the "<>"
// placeholder, zeroes the floats and clears the met mark, since values meant for the old kind
// would be misread under the new one.
void ScenarioEvent::SetKind(EventCommand* c, int kind) {
  if (!c || c->kind == kind) return;
  c->kind = kind;
  c->strings.Clear();
  c->strings.Add("<>");
  std::memset(c->floats, 0, sizeof c->floats);
  c->met = 0;
}

// ---- EventList ----

void EventList::Clear() {
  for (ScenarioEvent* e : events_) delete e;
  events_.clear();
}

// The list keeps ownership of the returned event; the pointer is good until Remove or Clear
// deletes it.
ScenarioEvent* EventList::Add() {
  events_.push_back(new ScenarioEvent);
  return events_.back();
}

// Deletes the event and moves the last one into its place, so the order changes as in
// ScenarioEvent::Remove. Returns 1, or 0 when the event is not in the list, in which case it is
// not deleted.
int EventList::Remove(ScenarioEvent* event) {
  const int i = IndexOf(event);
  if (i < 0) return 0;
  delete events_[static_cast<size_t>(i)];
  events_[static_cast<size_t>(i)] = events_.back();
  events_.pop_back();
  return 1;
}

// Compares addresses, not names, so two events with the same name stay distinct.
int EventList::IndexOf(const ScenarioEvent* event) const {
  for (int i = 0; i < GetCount(); ++i)
    if (events_[static_cast<size_t>(i)] == event) return i;
  return -1;
}

EventList& theEventList() {
  static EventList events;
  return events;
}

// ---- the events file ----

namespace {

// Keyword numbers of the event grammar.
constexpr int kKwName = 0;
constexpr int kKwFlags = 1;
// The ranges are half open: conditions are 2 to 34, actions 35 to 65. A keyword added to the
// grammar shifts these bounds and the rows of kTranslations together.
constexpr int kKwFirstCondition = 2;
constexpr int kKwFirstAction = 35;
constexpr int kKwCount = 66;
constexpr int kKwTurn = 11;
// Blocks are numbered apart from keywords, so 0 and 1 mean something else here than kKwName and
// kKwFlags. IsBlock has to be asked before a number is compared.
constexpr int kBlockEvent = 0;
constexpr int kBlockStartConds = 1;
constexpr int kBlockActivationConds = 2;

// How a keyword becomes a command: its kind (-1: accepted and dropped) and one letter per
// parameter: 's' a string, 'f' the next float slot, 'r' the next int slot with the raw bits,
// 'i' the next int slot with the float truncated, '-' not kept.
struct Translation {
  int kind;
  const char* args;
};

// Indexed by keyword number, so the rows must keep the grammar's order. Strings, floats and ints
// are counted separately: objects_destroyed with "fsf" and the parameters 2, "tank", 5 gives
// string 0 "tank", float 0 = 2 and float 1 = 5.
const Translation kTranslations[kKwCount] = {
    {-1, ""},  // name
    {-1, ""},  // flags
    // conditions
    {-1, ""},                           // defined
    {-1, ""},                           // not_defined
    {-1, ""},                           // at_least_one
    {EC_PROBABILITY, "f"},              // probability
    {-1, ""},                           // resource_accumulated
    {EC_OBJECTS_DESTROYED, "fsf"},      // objects_destroyed
    {EC_OBJECTS_CREATED, "fsf"},        // objects_created
    {EC_OBJECT_VISIBLE, "s"},           // object_visible
    {-1, ""},                           // time
    {EC_TURN, "s-"},                    // turn: the comparison word is read apart
    {EC_SCENARIO_TEXT, "s"},            // scenario_text
    {EC_UNITS_IN_SQUARE, "sffffff"},    // units_in_square
    {EC_UNIT_WOUNDED, "s"},             // unit_wounded
    {EC_UNIT_DESTROYED, "s"},           // unit_destroyed
    {EC_UNIT_UPGRADED, "s"},            // unit_upgraded
    {EC_BUTTON_PRESSED, "r"},           // button_pressed
    {EC_UNIT_ACTION, "sr"},             // unit_action
    {EC_RESEARCH_TASK, "s"},            // research_task
    {EC_OBJECT_SELECTED, "s"},          // object_selected
    {EC_CAMERA_FORWARD, ""},            // camera_foward
    {EC_CAMERA_BACK, ""},               // camera_back
    {EC_CAMERA_LEFT, ""},               // camera_left
    {EC_CAMERA_RIGHT, ""},              // camera_right
    {EC_CAMERA_UP, ""},                 // camera_up
    {EC_CAMERA_DOWN, ""},               // camera_down
    {EC_CAMERA_YAW_LEFT, ""},           // camera_yaw_left
    {EC_CAMERA_YAW_RIGHT, ""},          // camera_yaw_right
    {EC_CAMERA_PITCH_UP, ""},           // camera_pitch_up
    {EC_CAMERA_PITCH_DOWN, ""},         // camera_pitch_down
    {EC_EVENT_ENDED, "s"},              // event_ended
    {EC_ENTER_PRESSED, ""},             // enter_pressed
    {EC_SPACE_PRESSED, ""},             // space_pressed
    {EC_OBJECT_DESELECTED, "s"},        // object_deselected
    // actions
    {EA_PLAY_ANIM, "s"},                // play_anim
    {EA_PLAY_SOUND, "s"},               // play_sound
    {EA_BIND_SCRIPT, "ss"},             // bind_script
    {EA_CHANGE_PLAYER, "s-"},           // change_player
    {EA_SPECIAL_AI, "ss"},              // special_AI
    {-1, ""},                           // set_strings
    {EA_CREATE_OBJECT, "sfff"},         // create_object
    {EA_DEACTIVATE_BUTTONS, ""},        // deactivate_buttons
    {EA_DEACTIVATE_MOUSE, ""},          // deactivate_mouse
    {EA_ACTIVATE_BUTTON, "r"},          // activate_button
    {EA_ACTIVATE_MOUSE, ""},            // activate_mouse
    {EA_HIGHLIGHT_BUTTON, "r"},         // highlight_button
    {EA_HIGHLIGHT_OBJECT, "s"},         // highlight_object
    {EA_DISPLAY_TEXT_BOX, "s"},         // display_text_box
    {EA_CENTER_OBJECT, "s"},            // center_object
    {EA_SELECT_OBJECT, "s"},            // select_object
    {EA_DESELECT_OBJECT, "s"},          // deselect_object
    {EA_FINISH_RESEARCH, ""},           // finish_research
    {EA_GOAL_REACHED, "i"},             // goal_reached
    {EA_MISSION_LOST, ""},              // mission_lost
    {-1, ""},                           // water_level
    {EA_TERRAIN_CHANGE, "s"},           // terrain_change
    {EA_MOVE_W_UNITS, "f"},             // move_w_units
    {EA_REMOVE_THQ, "s"},               // remove_thq
    {EA_LOAD_GOALS, "s"},               // load_goals
    {EA_LOAD_UNITS, "is"},              // load_units
    {EA_TURN_OFF_HIGHLIGHT, ""},        // turn_off_highlight
    {EA_ACTIVATE_MBUTTON, "i"},         // activate_mbutton
    {EA_MARK_EVENT_DONE, "s"},          // mark_event_done
    {EA_DESTROY_OBJECT, "rs"},          // destroy_object
    {EA_CAMERA_CONTROLS, "i"},          // camera_controls
};

// The arguments of one command. One record serves the whole file: the strings are emptied before
// each command, the number slots are overwritten only where a keyword puts a number.
struct Scratch {
  StringList strings;
  // A kind must not rely on a slot its letters do not fill: after goal_reached with 3, a following
  // mission_lost still carries 3 in its first int.
  float floats[EventCommand::kSlots] = {};
  int32_t ints[EventCommand::kSlots] = {};
};

// Walks letters and parameters side by side and stops at the first missing parameter; number slots
// not reached keep their earlier values. AcceptCondition and AcceptAction check the result
// afterwards.
void Collect(const DefItem* c, const Translation& t, Scratch& s) {
  s.strings.Clear();
  int f = 0, n = 0;
  for (int p = 0; t.args[p]; ++p) {
    const DefToken* tok = c->Param(p);
    if (!tok) break;
    switch (t.args[p]) {
      case 's':
        s.strings.Add(tok->Text());
        break;
      case 'f':
        // Numbers beyond the last slot are dropped rather than written past the array.
        if (f < EventCommand::kSlots) s.floats[f++] = tok->Float();
        break;
      case 'r':
        if (n < EventCommand::kSlots) s.ints[n++] = static_cast<int32_t>(tok->Int());
        break;
      case 'i':
        if (n < EventCommand::kSlots) s.ints[n++] = tok->Trunc();
        break;
      // A '-' uses up its parameter but takes no slot, so the letters after it still match their
      // positions.
      default:
        break;
    }
  }
}

// Names the actions turn into paths below the mission or sound directory.
bool NamesPath(int kind) {
  // AcceptAction demands a plain file name as the first string of these kinds. An action that
  // builds a path from its string has to be added here, or its name goes unchecked.
  return kind == EA_PLAY_SOUND || kind == EA_TERRAIN_CHANGE || kind == EA_LOAD_GOALS || kind == EA_LOAD_UNITS;
}

int TruncPlayer(float f) { return TruncToInt(f); }

// False (logged) for a condition or action whose arguments the game must not act on.
bool AcceptCondition(const DefItem* c, int kind, Scratch& s) {
  // A turn condition becomes two floats, the comparison code and the turn number: "Less or equal"
  // with 5 gives kTurnLessOrEqual and 5.
  if (kind == EC_TURN) {
    const char* word = s.strings.Get(0);
    if (word && StrCmpNoCase(word, "Less or equal") == 0) {
      s.floats[0] = kTurnLessOrEqual;
    } else if (word && StrCmpNoCase(word, "Greater or equal") == 0) {
      s.floats[0] = kTurnGreaterOrEqual;
    } else {
      // Kept in its list with a comparison that never counts: the event waits rather than
      // firing without it.
      LogGeneral("LoadEvents: turn comparison \"%s\" refused\n", word ? word : "");
      s.floats[0] = -1.0f;
      s.floats[1] = 0.0f;
      return true;
    }
    // Collect skipped this parameter because of the '-' in "s-", so it is fetched here; a missing
    // number counts as turn 0.
    const DefToken* number = c->Param(1);
    s.floats[1] = number ? number->Float() : 0.0f;
    return true;
  }
  if (kind == EC_UNITS_IN_SQUARE && !IsEventPlayerValid(TruncPlayer(s.floats[0]))) {
    // Kept so the event still waits for it; the square test refuses the player.
    LogGeneral("LoadEvents: %s player %d refused\n", c->Name(), TruncPlayer(s.floats[0]));
  }
  // No path returns false: dropping a condition would leave the event with one thing less to wait
  // for.
  return true;
}

// Unlike a condition, a refused action is left out, and the event keeps its other actions.
// Load_units has to pass both tests, the player and the name.
bool AcceptAction(const DefItem* c, int kind, const Scratch& s) {
  int player = 0;
  bool hasPlayer = true;
  switch (kind) {
    // The slot follows the letters in kTranslations: create_object is "sfff", so its player is the
    // first float, while load_units "is" and destroy_object "rs" put theirs in the first int.
    // Changing those letters means changing this choice.
    case EA_CREATE_OBJECT: player = TruncPlayer(s.floats[0]); break;
    case EA_LOAD_UNITS:
    case EA_DESTROY_OBJECT: player = s.ints[0]; break;
    default: hasPlayer = false; break;
  }
  if (hasPlayer && !IsEventPlayerValid(player)) {
    LogGeneral("LoadEvents: %s player %d refused\n", c->Name(), player);
    return false;
  }
  if (NamesPath(kind)) {
    const char* name = s.strings.Get(0);
    if (!name || !IsPlainFileName(name)) {
      LogGeneral("LoadEvents: %s \"%s\" refused: not a plain name\n", c->Name(), name ? name : "");
      return false;
    }
  }
  return true;
}

void ReadConditions(const DefBlock* block, ScenarioEvent* ev, bool activation, Scratch& s) {
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* c = block->GetItem(i);
    if (!c || c->IsBlock()) continue;
    const int k = c->KeywordIndex();
    // An action keyword or a name inside a condition block is passed over without a log line.
    if (k < kKwFirstCondition || k >= kKwFirstAction) continue;
    const Translation& t = kTranslations[k];
    // Accepted but unused keywords leave before Collect, so they do not disturb the shared
    // scratch.
    if (t.kind < 0) continue;
    Collect(c, t, s);
    if (!AcceptCondition(c, t.kind, s)) continue;
    if (activation)
      ev->AddActivationCondition(t.kind, &s.strings, s.floats, s.ints, 0);
    else
      ev->AddStartCondition(t.kind, &s.strings, s.floats, s.ints, 0);
  }
}

// Handles the direct items of one event block. Conditions count only inside their two sub-blocks;
// a condition keyword standing directly in the event matches no branch and is ignored.
void ReadEvent(const DefBlock* block, ScenarioEvent* ev, Scratch& s) {
  for (int i = 0; i < block->GetItemCount(); ++i) {
    DefItem* item = block->GetItem(i);
    if (!item) continue;
    const int k = item->KeywordIndex();
    // Tested first because block and keyword numbers overlap: a start conditions block is 1, just
    // like the flags keyword.
    if (item->IsBlock()) {
      if (k == kBlockStartConds || k == kBlockActivationConds)
        ReadConditions(item->AsBlock(), ev, k == kBlockActivationConds, s);
      continue;
    }
    if (k == kKwName) {
      const DefToken* t = item->Param(0);
      ev->SetName(t ? t->Text() : nullptr);
    } else if (k == kKwFlags) {
      const DefToken* t = item->Param(0);
      ev->SetFlags(t ? t->Int() : 0);
    } else if (k >= kKwFirstAction && k < kKwCount) {
      const Translation& t = kTranslations[k];
      if (t.kind < 0) continue;
      Collect(item, t, s);
      if (AcceptAction(item, t.kind, s)) ev->AddAction(t.kind, &s.strings, s.floats, s.ints);
    }
  }
}

// Builds the events of a parsed tree; returns 0.
int BuildEvents(DefFileParser& parser, int loadResult) {
  // Both errors return 0 like a good file, so only the log tells them apart. The structure is
  // checked before the first event is made, so a broken file adds no events rather than some of
  // them.
  if (loadResult != 0) {
    LogGeneral("Parser exited with syntax error: %s\n", parser.GetErrorText());
    return 0;
  }
  if (parser.CheckStructure() != 0) {
    LogGeneral("Parser exited with lexical error: %s\n", parser.GetErrorText());
    return 0;
  }
  Scratch scratch;
  EventList& events = theEventList();
  for (int b = 0; b < parser.GetBlockCount(); ++b) {
    // Drawn once per block so that the loading screen keeps being refreshed during a long file.
    DrawLoadingScreen();
    const DefBlock* block = parser.GetBlock(b);
    if (!block || block->KeywordIndex() != kBlockEvent) continue;
    // The event joins the list before it is read, so it exists even when all its commands are
    // refused.
    ReadEvent(block, events.Add(), scratch);
  }
  LogGeneral("LoadEvents: Done\n\n");
  return 0;
}

}  // namespace

int LoadEvents(const char* missionDir) {
  // Comes before the file test, so the manager is cleared even for a mission that has no events
  // file.
  theEventManager().Clear();
  const std::string path = std::string(missionDir ? missionDir : "") + "\\events";
  // The only case that returns -1; a file that is there but does not parse ends in 0.
  if (!theFileLibrary().FileExists(path.c_str())) return -1;
  LogGeneral("LoadEvents: %s\n", path.c_str());
  DefFileParser parser;
  parser.UseEventGrammar();
  const int r = parser.Load(path.c_str());
  return BuildEvents(parser, r);
}

// The same load from text in memory. With no file to miss it returns 0 in every case, syntax
// errors included.
int LoadEventsText(const char* text, unsigned long size) {
  theEventManager().Clear();
  DefFileParser parser;
  parser.UseEventGrammar();
  const int r = parser.LoadText(text, size);
  return BuildEvents(parser, r);
}
