/*
 * Lets the user edit the mission's scenario events: the first half holds the MapEditor operations
 * that change an event, the second the window that calls them. A widget callback works out the
 * column and field from the widget's id and calls a MapEditor operation, which checks its input,
 * changes the event and sets eventsDirty. The callbacks do not update the lists themselves; the
 * next Draw sees the flag and Refresh rebuilds the widgets from the event manager. The edited
 * event and one selected index per list live in MapEditor, so the window holds little beyond its
 * widgets and what each choice list was filled for.
 */
#include "editor/EditorEventWindow.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/GuiButton.h"
#include "gui/GuiLabel.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "gui/GuiStringList.h"
#include "gui/GuiTextField.h"
#include "scenario/EventManager.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioEvent.h"

namespace {

// Used both to index EditorModeNames for the title and as the mode given to OpenToolWindow, so the
// two stay in step.
constexpr int kEventModeIndex = 23;  // "Event scripts"

// The event file's keywords by kind.
const char* const kConditionKeywords[EC_KIND_COUNT] = {
    "probability",      "objects_destroyed", "objects_created", "object_visible",   "turn",
    "scenario_text",    "units_in_square",   "unit_wounded",    "unit_upgraded",    "unit_destroyed",
    "camera_foward",    "camera_back",       "camera_left",     "camera_right",     "camera_up",
    "camera_down",      "camera_yaw_left",   "camera_yaw_right", "camera_pitch_up", "camera_pitch_down",
    "button_pressed",   "unit_action",       "research_task",   "object_selected",  "event_ended",
    "enter_pressed",    "space_pressed",     "object_deselected"};
// The position is the EA_ kind, so entries must keep the enum's order. The array size comes from
// EA_KIND_COUNT: a kind added without a keyword leaves a null pointer at the end, which
// RefreshColumn would then put into a std::string. The same holds for the conditions above.
const char* const kActionKeywords[EA_KIND_COUNT] = {
    "play_anim",        "play_sound",        "bind_script",        "change_player",     "special_AI",
    "create_object",    "deactivate_buttons", "deactivate_mouse",  "activate_button",   "activate_mouse",
    "highlight_button", "highlight_object",  "display_text_box",   "center_object",     "select_object",
    "deselect_object",  "finish_research",   "goal_reached",       "mission_lost",      "terrain_change",
    "load_goals",       "remove_thq",        "move_w_units",       "load_units",        "activate_mbutton",
    "turn_off_highlight", "mark_event_done", "destroy_object",     "camera_controls"};

// The position is the value kept in the command's float 0: 0 for "Less or equal", 1 for "Greater
// or equal". Reordering these would change the meaning of stored events.
const char* const kTurnComparisons[] = {"Less or equal", "Greater or equal"};
// Unlike the comparisons, these are stored by their text, in string 0, so their order is free but
// their spelling is data.
const char* const kFilters[] = {"#any", "#anyunit", "#infantry", "#ground", "#tank", "#armored"};

bool ValidList(int list) { return list >= 0 && list < MapEditor::kEventListCount; }

// What the choice list offers for a kind: 1 turn comparisons, 2 filters, 3 event names, 0 none.
int ChoiceOf(int list, int kind) {
  // Actions and conditions number their kinds separately, so the same number means different
  // things in each. The list has to be tested before the switch, which knows condition kinds only.
  if (list == MapEditor::kActions) return kind == EA_MARK_EVENT_DONE ? 3 : 0;
  switch (kind) {
    case EC_TURN: return 1;
    case EC_EVENT_ENDED: return 3;
    case EC_OBJECTS_DESTROYED: case EC_OBJECTS_CREATED: case EC_OBJECT_VISIBLE: case EC_UNITS_IN_SQUARE:
    case EC_UNIT_WOUNDED: case EC_UNIT_UPGRADED: case EC_UNIT_ACTION: case EC_OBJECT_SELECTED:
    case EC_OBJECT_DESELECTED:
      return 2;
    default: return 0;
  }
}

// A typed number as a float: out of range is held at the largest float, not a text the float
// cannot hold.
float NumberToFloat(const char* text) {
  // Text without a leading number, and a null pointer, give 0. The value is read as a double first
  // so that "1e50" can still be compared and held at FLT_MAX.
  const double v = std::atof(text ? text : "");
  if (std::isnan(v)) return 0.0f;
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

// Reads the leading decimal digits, so "12abc" gives 12 and "abc" gives 0. Where long has 64 bits,
// "3000000000" parses whole and is held at 2147483647 here; where it has 32, strtol already stops
// at the limit.
int32_t NumberToInt(const char* text) {
  const long v = std::strtol(text ? text : "", nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// %g keeps six significant digits and drops trailing zeros: 2.5 shows as "2.5", 1234567 as
// "1.23457e+06".
std::string FloatText(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace

// A list other than kActions is read as a condition list. The range check keeps an unknown kind
// from reading past the table, so callers can build text from the result without a null test.
const char* EventKindKeyword(int list, int kind) {
  if (list == MapEditor::kActions) return kind >= 0 && kind < EA_KIND_COUNT ? kActionKeywords[kind] : "";
  return kind >= 0 && kind < EC_KIND_COUNT ? kConditionKeywords[kind] : "";
}

int EventKindCount(int list) { return list == MapEditor::kActions ? int(EA_KIND_COUNT) : int(EC_KIND_COUNT); }

// ---- The editing operations of the editor object ----

int& MapEditor::SelectedEventIndex(int list) {
  // Returns a reference so callers can assign the selection. The list is not checked: a value
  // other than the two tested here means the activation conditions, so callers run ValidList
  // first, directly or through SelectedEventCommand.
  if (list == kStartConds) return selectedStartCondition;
  if (list == kActions) return selectedAction;
  return selectedActivationCondition;
}

// A null result is the shared guard of the editing methods below. Without an event or with a bad
// list it is null at once; otherwise the stored index, which may be -1 when nothing is selected,
// goes to the event's own getter.
EventCommand* MapEditor::SelectedEventCommand(int list) const {
  if (!editedEvent || !ValidList(list)) return nullptr;
  if (list == kActivationConds) return editedEvent->GetActivationCondition(selectedActivationCondition);
  if (list == kStartConds) return editedEvent->GetStartCondition(selectedStartCondition);
  return editedEvent->GetAction(selectedAction);
}

int MapEditor::IndexOfEditedEvent() const { return editedEvent ? theEventManager().IndexOfEvent(editedEvent) : -1; }

// Starts on the first command of each list, or -1 where the list is empty. A null event from the
// manager gives -1 in all three.
void MapEditor::SelectEvent(int index) {
  editedEvent = theEventManager().GetEvent(index);
  selectedActivationCondition = editedEvent && editedEvent->GetActivationConditionCount() > 0 ? 0 : -1;
  selectedStartCondition = editedEvent && editedEvent->GetStartConditionCount() > 0 ? 0 : -1;
  selectedAction = editedEvent && editedEvent->GetActionCount() > 0 ? 0 : -1;
  eventsDirty = true;
}

// A new event opens with nothing selected in its lists; the first AddEventCommand on a list sets
// that selection.
ScenarioEvent* MapEditor::NewEvent() {
  editedEvent = theEventManager().AddEvent();
  selectedActivationCondition = selectedStartCondition = selectedAction = -1;
  eventsDirty = true;
  return editedEvent;
}

// The pointer is cleared right after removal because the later operations all test editedEvent
// before using it. No neighbouring event is selected in its place.
void MapEditor::DeleteEvent() {
  if (!editedEvent) return;
  theEventManager().RemoveEvent(editedEvent);
  editedEvent = nullptr;
  selectedActivationCondition = selectedStartCondition = selectedAction = -1;
  eventsDirty = true;
}

// The name shows up in the event list and also in the choice lists that offer event names, so the
// whole window has to be refreshed.
void MapEditor::SetEventName(const char* text) {
  if (!editedEvent) return;
  editedEvent->SetName(text);
  eventsDirty = true;
}

// New conditions start as EC_EVENT_ENDED and new actions as EA_PLAY_SOUND, with no strings given;
// the user then picks the real kind. Returns the new index, or -1 without an edited event or with
// a bad list.
int MapEditor::AddEventCommand(int list) {
  if (!editedEvent || !ValidList(list)) return -1;
  int index;
  // The editor keeps the event's state: the flags word goes back as it was.
  if (list == kActivationConds)
    index = editedEvent->AddActivationCondition(EC_EVENT_ENDED, nullptr, nullptr, nullptr, editedEvent->GetFlags());
  else if (list == kStartConds)
    index = editedEvent->AddStartCondition(EC_EVENT_ENDED, nullptr, nullptr, nullptr, editedEvent->GetFlags());
  else
    index = editedEvent->AddAction(EA_PLAY_SOUND, nullptr, nullptr, nullptr);
  // Selecting the new command makes the column's argument fields edit it straight away.
  SelectedEventIndex(list) = index;
  eventsDirty = true;
  return index;
}

void MapEditor::RemoveEventCommand(int list) {
  if (!SelectedEventCommand(list)) return;
  // A reference, so the correction at the end writes back to the editor's selection. Removing
  // index 2 of 3 leaves a count of 2 and selects 1; removing the only command leaves 0 and selects
  // -1.
  int& selected = SelectedEventIndex(list);
  int count;
  if (list == kActivationConds) {
    editedEvent->RemoveActivationCondition(selected);
    count = editedEvent->GetActivationConditionCount();
  } else if (list == kStartConds) {
    editedEvent->RemoveStartCondition(selected);
    count = editedEvent->GetStartConditionCount();
  } else {
    editedEvent->RemoveAction(selected);
    count = editedEvent->GetActionCount();
  }
  // The last command moved into the removed one's place, which stays selected.
  if (selected >= count) selected = count - 1;
  eventsDirty = true;
}

void MapEditor::SelectEventCommand(int list, int index) {
  if (!editedEvent || !ValidList(list)) return;
  const int count = list == kActivationConds ? editedEvent->GetActivationConditionCount()
                    : list == kStartConds    ? editedEvent->GetStartConditionCount()
                                             : editedEvent->GetActionCount();
  // An index outside the list, such as -1 for no selection, is ignored and the earlier selection
  // stays.
  if (index < 0 || index >= count) return;
  SelectedEventIndex(list) = index;
  eventsDirty = true;
}

void MapEditor::SetEventCommandKind(int list, int kind) {
  // The upper limit depends on the list, since conditions and actions have tables of different
  // length.
  if (!SelectedEventCommand(list) || kind < 0 || kind >= EventKindCount(list)) return;
  const int i = SelectedEventIndex(list);
  if (list == kActivationConds)
    editedEvent->SetActivationConditionKind(kind, i);
  else if (list == kStartConds)
    editedEvent->SetStartConditionKind(kind, i);
  else
    editedEvent->SetActionKind(kind, i);
  eventsDirty = true;
}

void MapEditor::SetEventCommandString(int list, int i, const char* text) {
  EventCommand* c = SelectedEventCommand(list);
  // The limit is one past the last string, so the next free string may be set but none beyond it.
  // On a command without strings only i = 0 passes, and text typed in the second field is dropped.
  if (!c || i < 0 || i > c->GetStringCount()) return;
  c->SetString(i, text ? text : "");
  eventsDirty = true;
}

void MapEditor::SetEventCommandFloat(int list, int i, const char* number) {
  EventCommand* c = SelectedEventCommand(list);
  // Floats and ints have a fixed number of slots, so the check is against kSlots and not a count
  // as for strings.
  if (!c || i < 0 || i >= EventCommand::kSlots) return;
  c->SetFloat(i, NumberToFloat(number));
  eventsDirty = true;
}

// Stores a position in a choice list as a float: picking "Greater or equal" at position 1 stores
// 1.0 for RefreshColumn to compare with. A negative position means nothing was picked.
void MapEditor::SetEventCommandFloatIndex(int list, int i, int listIndex) {
  EventCommand* c = SelectedEventCommand(list);
  if (!c || i < 0 || i >= EventCommand::kSlots || listIndex < 0) return;
  c->SetFloat(i, static_cast<float>(listIndex));
  eventsDirty = true;
}

void MapEditor::SetEventCommandInt(int list, int i, const char* number) {
  EventCommand* c = SelectedEventCommand(list);
  if (!c || i < 0 || i >= EventCommand::kSlots) return;
  c->SetInt(i, NumberToInt(number));
  eventsDirty = true;
}

std::string MapEditor::MissionDirectory() const { return theMissionLoader().missionDir; }

std::string MapEditor::MissionName() const { return theMissionLoader().currentMission; }

std::string MapEditor::MissionSetName() const {
  // "data\scenarios\<set>\<mission>": the component before the mission's.
  const std::string& dir = theMissionLoader().missionDir;
  // In "data\scenarios\first\m1", last is the separator before "m1" and before is the one before
  // "first", so the text between them is "first". Both kinds of slash count as separators. With no
  // earlier separator, as in "first\m1", the set name starts at 0.
  const size_t last = dir.find_last_of("\\/");
  // The test for 0 also protects the search below: last - 1 is unsigned and would wrap to the
  // largest value.
  if (last == std::string::npos || last == 0) return "";
  const size_t before = dir.find_last_of("\\/", last - 1);
  return dir.substr(before == std::string::npos ? 0 : before + 1, last - (before == std::string::npos ? 0 : before + 1));
}

// ---- The window ----

namespace {

constexpr int kRowH = 20, kGap = 4;
constexpr int kEventColumnW = 160, kColumnW = 196, kColumnGap = 8;
// The left margin, the event column, three gap and column pairs and the right margin: 8 + 160 + 3
// * 204 + 8 = 788.
constexpr int kWindowW = 8 + kEventColumnW + 3 * (kColumnGap + kColumnW) + 8;
constexpr int kWindowH = 320;

// Widget ids: list * 100 + what.
enum Field { kAdd = 1, kRemove, kKind, kChoice, kString = 10, kFloat = 20, kInt = 30 };

// Refresh adds one row per event in the manager's order, so the selected row is the event's index.
int OnEventPicked(GuiWidget* w, void*) {
  auto* list = static_cast<GuiListBox*>(w);
  theMapEditor().SelectEvent(list->GetSelection());
  return 1;
}

int OnNew(GuiWidget*, void*) {
  theMapEditor().NewEvent();
  return 1;
}

int OnDelete(GuiWidget*, void*) {
  theMapEditor().DeleteEvent();
  return 1;
}

int OnName(GuiWidget* w, void*) {
  theMapEditor().SetEventName(static_cast<GuiTextField*>(w)->Text().c_str());
  return 1;
}

int OnCommandButton(GuiWidget* w, void*) {
  // An id of 201 gives list 2 and what 1, which adds an action; 102 gives list 1 and what 2, which
  // removes a start condition.
  const int list = w->GetId() / 100, what = w->GetId() % 100;
  if (what == kAdd) theMapEditor().AddEventCommand(list);
  if (what == kRemove) theMapEditor().RemoveEventCommand(list);
  return 1;
}

int OnCommandPicked(GuiWidget* w, void*) {
  // The command list's id is list * 100 with nothing added, so the division alone gives the
  // column.
  theMapEditor().SelectEventCommand(w->GetId() / 100, static_cast<GuiListBox*>(w)->GetSelection());
  return 1;
}

int OnKindPicked(GuiWidget* w, void*) {
  // The constructor adds the keywords in kind order, so the selected position is the kind itself.
  theMapEditor().SetEventCommandKind(w->GetId() / 100, static_cast<GuiStringList*>(w)->GetSelection());
  return 1;
}

int OnArgument(GuiWidget* w, void*) {
  // An id of 123 is list 1 and what 23, so float 3 of the start condition. The tests below run
  // from the highest base down, because an integer field's number is also above kFloat.
  const int list = w->GetId() / 100, what = w->GetId() % 100;
  const char* text = static_cast<GuiTextField*>(w)->Text().c_str();
  MapEditor& editor = theMapEditor();
  if (what >= kInt)
    editor.SetEventCommandInt(list, what - kInt, text);
  else if (what >= kFloat)
    editor.SetEventCommandFloat(list, what - kFloat, text);
  else
    editor.SetEventCommandString(list, what - kString, text);
  return 1;
}

// The data pointer is the window, needed for what the column's choice list was filled with: turn
// comparisons store their position in float 0, filters and event names store their text in string
// 0.
int OnChoice(GuiWidget* w, void* data) {
  const int list = w->GetId() / 100;
  auto* chooser = static_cast<GuiStringList*>(w);
  const int n = chooser->GetSelection();
  if (n < 0) return 1;
  MapEditor& editor = theMapEditor();
  if (static_cast<EditorEventWindow*>(data)->columns[list].choiceKind == 1)
    editor.SetEventCommandFloatIndex(list, 0, n);
  else
    editor.SetEventCommandString(list, 0, chooser->GetItem(n));
  return 1;
}

GuiTextButton* AddButton(GuiWindow* window, int x, int y, int w, const char* text, GuiCallback cb, int id) {
  auto* b = new GuiTextButton(GuiRect{x, y, x + w - 1, y + kRowH - 1}, text, 1);
  b->SetClickCallback(cb, nullptr);
  b->SetId(id);
  window->AddChild(b);
  return b;
}

GuiTextField* AddField(GuiWindow* window, int x, int y, int w, GuiCallback cb, int id) {
  auto* f = new GuiTextField(GuiRect{x, y, x + w - 1, y + kRowH - 1}, "");
  f->SetCallback(cb, nullptr);
  f->SetId(id);
  window->AddChild(f);
  return f;
}

void AddLabel(GuiWindow* window, int x, int y, int w, const char* text) {
  auto* l = new GuiLabel(GuiRect{x, y, x + w - 1, y + kRowH - 1}, text);
  l->SetAlignment(GuiLabel::kNear, GuiLabel::kCentre);
  window->AddChild(l);
}

GuiListBox* AddList(GuiWindow* window, int x, int y, int w, int h, int capacity) {
  auto* l = new GuiListBox(GuiRect{x, y, x + w - 1, y + h - 1}, capacity);
  l->alignment = 1;
  l->maxItemHeight = 16;
  // The selected entry in white, the others in grey.
  l->normalColour = 0xff909090;
  l->selectedColour = 0xffffffff;
  window->AddChild(l);
  return l;
}

// A text field shows what it edits, but not while the user types in it.
void ShowText(GuiTextField* f, const std::string& text) {
  // Edits made anywhere in the window lead to a full refresh, which would otherwise replace
  // half-typed text with the stored value.
  if (f->IsActive()) return;
  f->SetText(text.c_str());
}

}  // namespace

EditorEventWindow::EditorEventWindow()
    : GuiWindow(GuiRect{8, 40, 8 + kWindowW - 1, 40 + kWindowH - 1}, EditorModeNames[kEventModeIndex]) {
  AddLabel(this, 8, 4, kEventColumnW, "Events");
  events = AddList(this, 8, 4 + kRowH, kEventColumnW, 168, 256);
  events->SetChangeCallback(OnEventPicked, nullptr, 0);
  int y = 4 + kRowH + 168 + kGap;
  const int half = (kEventColumnW - kGap) / 2;
  newButton = AddButton(this, 8, y, half, "New", OnNew, 0);
  deleteButton = AddButton(this, 8 + half + kGap, y, half, "Delete", OnDelete, 0);
  y += kRowH + kGap;
  AddLabel(this, 8, y, kEventColumnW, "Name:");
  name = AddField(this, 8, y + kRowH, kEventColumnW, OnName, 0);

  static const char* const kTitles[MapEditor::kEventListCount] = {"Activation conditions", "Start conditions",
                                                                  "Actions"};
  for (int list = 0; list < MapEditor::kEventListCount; ++list) {
    Column& c = columns[list];
    // The columns start at x = 176, 380 and 584.
    const int x = 8 + kEventColumnW + kColumnGap + list * (kColumnW + kColumnGap);
    AddLabel(this, x, 4, kColumnW, kTitles[list]);
    y = 4 + kRowH;
    c.commands = AddList(this, x, y, kColumnW, 104, 256);
    c.commands->SetId(list * 100);
    c.commands->SetChangeCallback(OnCommandPicked, nullptr, 0);
    y += 104 + kGap;
    const int half2 = (kColumnW - kGap) / 2;
    c.add = AddButton(this, x, y, half2, "Add", OnCommandButton, list * 100 + kAdd);
    c.remove = AddButton(this, x + half2 + kGap, y, half2, "Remove", OnCommandButton, list * 100 + kRemove);
    y += kRowH + kGap;
    // The capacity is exactly the number of kinds, filled in kind order; OnKindPicked and
    // RefreshColumn both treat a position in this list as a kind.
    c.kind = new GuiStringList(GuiRect{x, y, x + kColumnW - 1, y + kRowH - 1}, EventKindCount(list), 0);
    for (int k = 0; k < EventKindCount(list); ++k) c.kind->AddItem(EventKindKeyword(list, k));
    c.kind->SetId(list * 100 + kKind);
    c.kind->SetCallback(OnKindPicked, nullptr);
    AddChild(c.kind);
    y += kRowH + kGap;
    for (int i = 0; i < kStringFields; ++i)
      c.strings[i] = AddField(this, x + i * (half2 + kGap), y, half2, OnArgument, list * 100 + kString + i);
    y += kRowH + kGap;
    const int third = (kColumnW - 2 * kGap) / 3;
    // Three fields to a row: i = 4 lands in the second column of the second row. The step after
    // the loop skips both rows, so more than six fields would run into the integers.
    for (int i = 0; i < kFloatFields; ++i)
      c.floats[i] = AddField(this, x + (i % 3) * (third + kGap), y + (i / 3) * (kRowH + kGap), third, OnArgument,
                             list * 100 + kFloat + i);
    y += 2 * (kRowH + kGap);
    for (int i = 0; i < kIntFields; ++i)
      c.ints[i] = AddField(this, x + i * (half2 + kGap), y, half2, OnArgument, list * 100 + kInt + i);
    y += kRowH + kGap;
    c.choice = new GuiStringList(GuiRect{x, y, x + kColumnW - 1, y + kRowH - 1}, 256, 0);
    c.choice->SetId(list * 100 + kChoice);
    // Passes the window, unlike the other callbacks here, because OnChoice reads the column's
    // choiceKind.
    c.choice->SetCallback(OnChoice, this);
    AddChild(c.choice);
  }
  // Must come last: it uses the event widgets and each column's widgets without null tests.
  Refresh();
}

EditorEventWindow* EditorEventWindow::Open() {
  auto* window = new EditorEventWindow;
  theMapEditor().OpenToolWindow(window, kEventModeIndex);
  return window;
}

void EditorEventWindow::FillChoice(int list, int kind) {
  Column& c = columns[list];
  // No selected command (kind -1) counts as 0, which hides the list. choiceKind starts at -1,
  // equal to none of these values, so the first call gets past the early return and sets the
  // visibility.
  const int what = kind < 0 ? 0 : ChoiceOf(list, kind);
  // Event names change with every edit; the fixed lists only with the kind.
  if (what == c.choiceKind && what != 3) return;
  c.choiceKind = what;
  while (c.choice->GetCount() > 0) c.choice->RemoveItem(c.choice->GetCount() - 1);
  if (what == 1)
    for (const char* s : kTurnComparisons) c.choice->AddItem(s);
  if (what == 2)
    for (const char* s : kFilters) c.choice->AddItem(s);
  if (what == 3) {
    EventManager& events = theEventManager();
    // Events without a name are left out, so a position here need not be the event's index.
    // OnChoice therefore stores the name.
    for (int i = 0; i < events.GetEventCount(); ++i)
      if (const char* n = events.GetEvent(i)->GetName()) c.choice->AddItem(n);
  }
  c.choice->selection = 0;
  c.choice->Show(what != 0);
}

void EditorEventWindow::RefreshColumn(int list) {
  MapEditor& editor = theMapEditor();
  Column& c = columns[list];
  ScenarioEvent* e = editor.editedEvent;
  while (c.commands->GetCount() > 0) c.commands->RemoveItem(c.commands->GetCount() - 1);
  // Without an edited event the count is 0, so the loop below never touches the null pointer.
  const int count = !e ? 0
                    : list == MapEditor::kActivationConds ? e->GetActivationConditionCount()
                    : list == MapEditor::kStartConds      ? e->GetStartConditionCount()
                                                          : e->GetActionCount();
  for (int i = 0; i < count; ++i) {
    const EventCommand* cmd = list == MapEditor::kActivationConds ? e->GetActivationCondition(i)
                              : list == MapEditor::kStartConds    ? e->GetStartCondition(i)
                                                                  : e->GetAction(i);
    // The row shows the keyword and the first string, if there is one, as in "event_ended intro".
    std::string line = EventKindKeyword(list, cmd->kind);
    if (const char* s = cmd->GetString(0)) line += std::string(" ") + s;
    c.commands->AddItem(line.c_str());
  }
  const EventCommand* sel = editor.SelectedEventCommand(list);
  c.commands->SetSelection(sel ? editor.SelectedEventIndex(list) : 0);
  // Remove and kind act on a selected command, while add needs only an edited event. Just the
  // kDisabled bit changes; the other flags stay.
  for (GuiWidget* w : {static_cast<GuiWidget*>(c.remove), static_cast<GuiWidget*>(c.kind)})
    w->flags = sel ? (w->flags & ~kDisabled) : (w->flags | kDisabled);
  c.add->flags = e ? (c.add->flags & ~kDisabled) : (c.add->flags | kDisabled);
  if (sel) c.kind->SetSelection(sel->kind);
  for (int i = 0; i < kStringFields; ++i) {
    const char* s = sel ? sel->GetString(i) : nullptr;
    ShowText(c.strings[i], s ? s : "");
  }
  for (int i = 0; i < kFloatFields; ++i) ShowText(c.floats[i], sel ? FloatText(sel->GetFloat(i)) : "");
  for (int i = 0; i < kIntFields; ++i) ShowText(c.ints[i], sel ? std::to_string(sel->GetInt(i)) : "");
  // Has to run before the selection is set below: it may refill the list, which resets the
  // selection, and it updates the choiceKind tested next.
  FillChoice(list, sel ? sel->kind : -1);
  // The choice shows what the command holds.
  if (sel && c.choiceKind == 1) {
    // Exactly 1 shows "Greater or equal"; all other values show "Less or equal".
    const float f = sel->GetFloat(0);
    c.choice->SetSelection(f == 1.0f ? 1 : 0);
  } else if (sel && c.choiceKind != 0) {
    const char* s = sel->GetString(0);
    // Text that is not among the entries gives a negative result, and the first entry is shown
    // instead.
    if (c.choice->FindAndSelect(s ? s : "") < 0) c.choice->SetSelection(0);
  }
}

// The stored command indexes are not reset when the event is forgotten below; SelectedEventCommand
// returns null without an event, so they go unused until the next selection sets them.
void EditorEventWindow::Refresh() {
  MapEditor& editor = theMapEditor();
  EventManager& manager = theEventManager();
  // The edited event may have gone with the events (a new mission); forget it then.
  if (editor.editedEvent && manager.IndexOfEvent(editor.editedEvent) < 0) editor.editedEvent = nullptr;
  while (events->GetCount() > 0) events->RemoveItem(events->GetCount() - 1);
  for (int i = 0; i < manager.GetEventCount(); ++i) {
    const char* n = manager.GetEvent(i)->GetName();
    char line[32];
    // An unnamed event still takes a row, as "(event 3)", which keeps rows and event indexes equal
    // for OnEventPicked.
    std::snprintf(line, sizeof line, "(event %d)", i);
    events->AddItem(n ? n : line);
  }
  const int edited = editor.IndexOfEditedEvent();
  events->SetSelection(edited >= 0 ? edited : 0);
  deleteButton->flags = edited >= 0 ? (deleteButton->flags & ~kDisabled) : (deleteButton->flags | kDisabled);
  name->flags = edited >= 0 ? (name->flags & ~kDisabled) : (name->flags | kDisabled);
  const char* n = editor.editedEvent ? editor.editedEvent->GetName() : nullptr;
  ShowText(name, n ? n : "");
  for (int list = 0; list < MapEditor::kEventListCount; ++list) RefreshColumn(list);
  // Cleared after the lists are refilled, so a flag raised by a callback during the refill does
  // not cause another refresh.
  editor.eventsDirty = false;
}

int EditorEventWindow::Draw(const GuiPoint* offset) {
  // Refreshing here and not in the callbacks means a list is not rebuilt while its own callback
  // runs, and several edits between two draws cost one refresh.
  if (theMapEditor().eventsDirty) Refresh();
  return GuiWindow::Draw(offset);
}
