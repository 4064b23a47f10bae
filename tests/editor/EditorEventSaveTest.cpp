// The map editor's event window editing the event manager, and its save dialog over m1: each
// button's files and message, failed writes that never say "saved", the buttons that have nothing
// to write, and the map description file read back by the map description reader.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <string>

#include "core/PlayerTable.h"
#include "editor/EditorEventWindow.h"
#include "editor/EditorSaveDialog.h"
#include "editor/MapEditor.h"
#include "gui/GuiButton.h"
#include "gui/GuiLabel.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "gui/GuiStringList.h"
#include "gui/GuiTextField.h"
#include "net/MapDescription.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/fs/Fs.h"
#include "scenario/EventManager.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioEvent.h"
#include "services/CLogManager.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"

namespace {

// ---- Event window ----

struct EventWindow : ::testing::Test {
  testsupport::TempProgramDir dir;
  MapEditor& editor = theMapEditor();
  EventManager& events = theEventManager();
  EditorEventWindow* window = nullptr;

  void SetUp() override {
    events.Clear();
    editor.Reset();
    events.AddEvent()->SetName("intro");
    window = EditorEventWindow::Open();
  }
  void TearDown() override {
    editor.Reset();  // closes the window
    events.Clear();
  }
  static void Click(GuiTextButton* b) { b->clickCallback(b, b->clickData); }
  static void Pick(GuiStringList* l, int n) {
    l->SetSelection(n);
    l->selectionCallback(l, l->callbackData);
  }
  // The change ran through the window's widget and marked the lists for a refresh.
  void Refreshed() {
    EXPECT_TRUE(editor.eventsDirty);
    window->Refresh();
    EXPECT_FALSE(editor.eventsDirty);
  }
  EditorEventWindow::Column& Conditions() { return window->columns[MapEditor::kActivationConds]; }
};

TEST_F(EventWindow, NewNameConditionKindArgumentsRemove) {
  EXPECT_EQ(editor.mode, 23);
  EXPECT_STREQ(editor.GetModeName(), "Event scripts");
  ASSERT_EQ(window->events->GetCount(), 1);
  EXPECT_STREQ(window->events->GetItem(0), "intro");

  Click(window->newButton);
  Refreshed();
  ASSERT_EQ(events.GetEventCount(), 2);
  ScenarioEvent* e = events.GetEvent(1);
  EXPECT_EQ(editor.editedEvent, e);
  EXPECT_EQ(window->events->GetSelection(), 1);

  window->name->Edit("second");
  Refreshed();
  EXPECT_STREQ(e->GetName(), "second");
  EXPECT_STREQ(window->events->GetItem(1), "second");

  Click(Conditions().add);
  Refreshed();
  ASSERT_EQ(e->GetActivationConditionCount(), 1);
  EventCommand* c = e->GetActivationCondition(0);
  EXPECT_EQ(c->kind, EC_EVENT_ENDED);
  ASSERT_EQ(c->GetStringCount(), 1);
  EXPECT_STREQ(c->GetString(0), "<>");
  EXPECT_STREQ(Conditions().commands->GetItem(0), "event_ended <>");
  // The choice offers the named events for event_ended.
  ASSERT_EQ(Conditions().choice->GetCount(), 2);
  Pick(Conditions().choice, 0);
  Refreshed();
  EXPECT_STREQ(c->GetString(0), "intro");

  Pick(Conditions().kind, EC_TURN);
  Refreshed();
  EXPECT_EQ(c->kind, EC_TURN);
  EXPECT_STREQ(c->GetString(0), "<>");
  EXPECT_STREQ(Conditions().commands->GetItem(0), "turn <>");
  // A float from a list index, from a number text; an int; strings, the one past the end appended.
  ASSERT_EQ(Conditions().choice->GetCount(), 2);
  Pick(Conditions().choice, 1);
  Conditions().floats[1]->Edit("5");
  Conditions().ints[0]->Edit("-12");
  Conditions().strings[0]->Edit("Greater or equal");
  Conditions().strings[1]->Edit("extra");
  Refreshed();
  EXPECT_EQ(c->GetFloat(0), 1.0f);
  EXPECT_EQ(c->GetFloat(1), 5.0f);
  EXPECT_EQ(c->GetInt(0), -12);
  ASSERT_EQ(c->GetStringCount(), 2);
  EXPECT_STREQ(c->GetString(1), "extra");
  EXPECT_EQ(Conditions().floats[1]->Text(), "5");

  // The same kind keeps the arguments; another resets strings and floats, the ints stay.
  Pick(Conditions().kind, EC_TURN);
  EXPECT_EQ(c->GetFloat(1), 5.0f);
  Pick(Conditions().kind, EC_BUTTON_PRESSED);
  EXPECT_EQ(c->kind, EC_BUTTON_PRESSED);
  EXPECT_EQ(c->GetStringCount(), 1);
  EXPECT_EQ(c->GetFloat(1), 0.0f);
  EXPECT_EQ(c->GetInt(0), -12);

  // Start conditions and actions get their own defaults.
  Click(window->columns[MapEditor::kStartConds].add);
  Click(window->columns[MapEditor::kActions].add);
  Refreshed();
  ASSERT_EQ(e->GetStartConditionCount(), 1);
  EXPECT_EQ(e->GetStartCondition(0)->kind, EC_EVENT_ENDED);
  ASSERT_EQ(e->GetActionCount(), 1);
  EXPECT_EQ(e->GetAction(0)->kind, EA_PLAY_SOUND);
  EXPECT_STREQ(e->GetAction(0)->GetString(0), "<>");
  EXPECT_STREQ(window->columns[MapEditor::kActions].commands->GetItem(0), "play_sound <>");

  // Remove the selected first of two: the last takes its place and stays selected.
  Click(Conditions().add);
  Conditions().commands->Select(0);
  EXPECT_EQ(editor.selectedActivationCondition, 0);
  Click(Conditions().remove);
  Refreshed();
  ASSERT_EQ(e->GetActivationConditionCount(), 1);
  EXPECT_EQ(e->GetActivationCondition(0)->kind, EC_EVENT_ENDED);
  EXPECT_EQ(editor.selectedActivationCondition, 0);
  Click(Conditions().remove);
  EXPECT_EQ(e->GetActivationConditionCount(), 0);
  EXPECT_EQ(editor.selectedActivationCondition, -1);

  // Pick the first event, then delete it: the other one moves into its slot.
  window->events->Select(0);
  EXPECT_EQ(editor.editedEvent, events.GetEvent(0));
  Click(window->deleteButton);
  Refreshed();
  ASSERT_EQ(events.GetEventCount(), 1);
  EXPECT_STREQ(events.GetEvent(0)->GetName(), "second");
  EXPECT_EQ(events.GetEvent(0)->GetStartConditionCount(), 1);
  EXPECT_EQ(editor.editedEvent, nullptr);
  EXPECT_STREQ(window->events->GetItem(0), "second");
}

TEST_F(EventWindow, NothingEditedOrOutOfRangeChangesNothing) {
  editor.eventsDirty = false;
  EXPECT_EQ(editor.AddEventCommand(MapEditor::kActions), -1);
  editor.SetEventName("x");
  editor.DeleteEvent();
  EXPECT_FALSE(editor.eventsDirty);
  EXPECT_EQ(events.GetEventCount(), 1);

  editor.SelectEvent(0);
  ASSERT_EQ(editor.AddEventCommand(MapEditor::kActions), 0);
  EXPECT_EQ(editor.AddEventCommand(7), -1);
  editor.SelectEventCommand(MapEditor::kActions, 3);
  editor.SetEventCommandKind(MapEditor::kActions, EA_KIND_COUNT);
  editor.SetEventCommandString(MapEditor::kActions, 5, "gap");
  EventCommand* a = editor.SelectedEventCommand(MapEditor::kActions);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, EA_PLAY_SOUND);
  EXPECT_EQ(a->GetStringCount(), 1);
  // Typed numbers past the range are held at the largest value, not left to overflow.
  struct {
    const char* text;
    float f;
    int32_t i;
  } const numbers[] = {{"1e300", FLT_MAX, 1}, {"-1e300", -FLT_MAX, -1}, {"99999999999", 99999999999.0f, INT32_MAX},
                       {"-99999999999", -99999999999.0f, INT32_MIN}, {"abc", 0.0f, 0}, {"2.75", 2.75f, 2}};
  for (const auto& n : numbers) {
    editor.SetEventCommandFloat(MapEditor::kActions, 7, n.text);
    editor.SetEventCommandInt(MapEditor::kActions, 7, n.text);
    EXPECT_EQ(a->GetFloat(7), n.f) << n.text;
    EXPECT_EQ(a->GetInt(7), n.i) << n.text;
  }
  editor.SetEventCommandFloat(MapEditor::kActions, 8, "3");
  EXPECT_EQ(a->GetFloat(7), 2.75f);
}

// ---- Save dialog ----

// The message box in front, or null.
const char* FrontMessage() {
  auto* w = dynamic_cast<GuiWindow*>(theGuiManager().FrontWindow());
  if (!w || !w->GetTitle() || std::strcmp(w->GetTitle(), "Message") != 0 || w->GetChildCount() == 0) return nullptr;
  auto* label = dynamic_cast<GuiLabel*>(w->GetChild(0));
  return label ? label->GetText() : nullptr;
}

void CloseMessages() {
  GuiManager& gui = theGuiManager();
  while (FrontMessage()) gui.RemoveWindow(gui.FrontWindow(), 1);
}

constexpr const char* kMissionDir = "data\\scenarios\\demo\\m1";
constexpr const char* kMapDesc = "data\\scenarios\\demo\\m1\\map0000.def";

struct SaveSession {
  testsupport::TempProgramDir dir;
  bool mounted = testsupport::MountDemoArchive();
  std::string log;
  testsupport::DemoMission m1{d3d7::GlSystem(d3d7::GlMode::Headless), &log, 640, 480};
  SaveSession() {
    // The mission and its isle on the disk, where the editor writes them.
    pfs::MakeDir("data");
    pfs::MakeDir("data\\scenarios");
    pfs::MakeDir("data\\scenarios\\demo");
    pfs::MakeDir(kMissionDir);
    pfs::MakeDir("data\\isles");
    pfs::MakeDir("data\\isles\\demo");
    // The log files are writes too: the injected failures are meant for the dialog.
    for (int ch = 0; ch < CLogManager::kChannels; ++ch) theLogManager().SetToFile(ch, false);
  }
  ~SaveSession() { CloseMessages(); }
};

struct ButtonCase {
  int button;
  const char* text;
  const char* saved;  // null: nothing to write
  const char* file;   // a file the button writes
};

const ButtonCase kButtons[] = {
    {0, "Save units, buildings, objects", "Objects saved!", "data\\scenarios\\demo\\m1\\player0"},
    {1, "Save terrain", "Terrain saved!", "data\\isles\\demo\\xcl*"},
    {2, "Save EAI (use wisely)", "EAI saved!", "data\\scenarios\\demo\\m1\\eaiitm0"},
    {3, "Save visual settings", nullptr, nullptr},
    {4, "Save events", nullptr, nullptr},
    {5, "Save sounds", nullptr, nullptr},
    {6, "Save briefing", nullptr, nullptr},
    {7, "Save goals", "Goals saved!", "data\\scenarios\\demo\\m1\\goals.def"},
    {8, "Save objects + events", "Objects saved!", "data\\scenarios\\demo\\m1\\player1"},
    {9, "Save terrain + sounds", "Terrain saved!", "data\\isles\\demo\\xcl*"},
    {10, "Save all (except EAI)", "Everything except EAI saved!", "data\\scenarios\\demo\\m1\\goals.def"},
};

// A file, or any file of a pattern, is on the disk.
bool Written(const char* file) {
  if (!std::strchr(file, '*')) return pfs::Exists(file);
  return !pfs::Enumerate(file, false).empty();
}

void Remove(const char* file) {
  std::string dir = file;
  dir.erase(dir.find_last_of('\\'));
  for (const std::string& name : pfs::Enumerate(file, false)) pfs::Delete((dir + "\\" + name).c_str());
}

std::string NotSaved(const char* saved) {
  std::string s = saved;
  return s.replace(s.find(" saved!"), 7, " not saved!");
}

TEST(EditorSaveDialog, EachButtonWritesThenSaysSo) {
  SaveSession s;
  ASSERT_TRUE(s.mounted) << "run `make build` first";
  ASSERT_TRUE(s.m1.started);
  EditorSaveDialog* dialog = EditorSaveDialog::Open();
  EXPECT_STREQ(dialog->GetTitle(), "Save dialog");
  EXPECT_EQ(dialog->rect.left, 16);
  EXPECT_EQ(dialog->rect.top, 100);
  EXPECT_EQ(dialog->rect.right, 236);
  for (const ButtonCase& c : kButtons) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(EditorSaveButtonText(c.button), c.text);
    EXPECT_STREQ(dialog->buttons[c.button]->GetText(), c.text);
    if (c.button > 0) {
      EXPECT_EQ(dialog->buttons[c.button]->rect.top - dialog->buttons[c.button - 1]->rect.top, 24);
    }
    pfs::Delete(kMapDesc);
    if (c.file) Remove(c.file);
    testsupport::LogCapture log;
    GuiTextButton* b = dialog->buttons[c.button];
    b->clickCallback(b, b->clickData);
    EXPECT_TRUE(pfs::Exists(kMapDesc));
    if (c.saved) {
      EXPECT_STREQ(FrontMessage(), c.saved);
      EXPECT_TRUE(Written(c.file)) << c.file;
    } else {
      // Nothing of its own is written and nothing claims it was.
      EXPECT_EQ(FrontMessage(), nullptr);
      EXPECT_NE(log.text.find("are not written"), std::string::npos);
    }
    CloseMessages();
  }
  // The player files read back as the objects they hold.
  std::vector<uint8_t> player0;
  ASSERT_TRUE(pfs::ReadFile("data\\scenarios\\demo\\m1\\player0", &player0));
  EXPECT_NE(std::string(player0.begin(), player0.end()).find("object"), std::string::npos);
}

TEST(EditorSaveDialog, AFailedWriteNeverSaysSaved) {
  SaveSession s;
  ASSERT_TRUE(s.mounted) << "run `make build` first";
  ASSERT_TRUE(s.m1.started);
  for (const ButtonCase& c : kButtons) {
    if (!c.saved) continue;
    SCOPED_TRACE(c.text);
    // The first write of the button's work fails: the rest is still tried, the message says not saved.
    pfs::FailNthWrite(1);
    EXPECT_EQ(RunEditorSaveButton(c.button), NotSaved(c.saved));
    pfs::FailNthWrite(0);
    EXPECT_EQ(FrontMessage(), NotSaved(c.saved));
    CloseMessages();
  }
  // Without the mission directory nothing of the mission can be written.
  ASSERT_TRUE(pfs::RemoveDirectory(kMissionDir));
  for (int button : {0, 2, 7}) {
    const char* shown = RunEditorSaveButton(button);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(std::strstr(shown, "not saved!"), nullptr) << shown;
    CloseMessages();
  }
  EXPECT_FALSE(pfs::Exists(kMapDesc));
}

TEST(EditorSaveDialog, NoNameOrNoGridWritesOnlyTheMapDescription) {
  SaveSession s;
  ASSERT_TRUE(s.mounted) << "run `make build` first";
  ASSERT_TRUE(s.m1.started);
  MissionLoaderState& ml = theMissionLoader();
  const std::string name = ml.currentMission;
  ml.currentMission.clear();
  for (int button : {0, 8, 10}) {
    pfs::Delete(kMapDesc);
    EXPECT_EQ(RunEditorSaveButton(button), nullptr) << button;
    EXPECT_EQ(FrontMessage(), nullptr);
    EXPECT_TRUE(pfs::Exists(kMapDesc));
  }
  EXPECT_FALSE(pfs::Exists("data\\scenarios\\demo\\m1\\player0"));
  ml.currentMission = name;
  Grid* grid = theGrid;
  theGrid = nullptr;
  for (int button : {1, 9, 10}) {
    pfs::Delete(kMapDesc);
    EXPECT_EQ(RunEditorSaveButton(button), nullptr) << button;
    EXPECT_TRUE(pfs::Exists(kMapDesc));
  }
  theGrid = grid;
  EXPECT_FALSE(Written("data\\isles\\demo\\xcl*"));
  // Without a mission nothing goes where the writers would fall back to.
  const std::string missionDir = ml.missionDir;
  ml.missionDir.clear();
  for (int button = 0; button < EditorSaveDialog::kButtons; ++button) EXPECT_EQ(RunEditorSaveButton(button), nullptr);
  ml.missionDir = missionDir;
  EXPECT_FALSE(pfs::Exists("save\\work\\eaiitm0"));
  EXPECT_FALSE(pfs::Exists("save\\work\\goals.def"));
  EXPECT_FALSE(pfs::Exists("data\\scenarios\\demo\\m1\\player0"));
}

// ---- The map description file ----

TEST(EditorMapDescription, ReadsBackThroughTheMapDescriptionReader) {
  testsupport::TempProgramDir dir;
  pfs::MakeDir("data");
  pfs::MakeDir("data\\scenarios");
  pfs::MakeDir("data\\scenarios\\set");
  pfs::MakeDir("data\\scenarios\\set\\mission");
  MissionLoaderState& ml = theMissionLoader();
  PlayerTable& players = thePlayerTable();
  players.Create();
  const MissionLoaderState savedLoader = ml;
  const int savedMode = theMissionRes().computerMode;
  ml.missionDir = "data\\scenarios\\set\\mission";
  ml.currentMission = "mission";
  theMissionRes().computerMode = 0x03;
  const char* const isles[] = {"data\\isles\\nORTH cape", "data/isles/SOUTH/", "west", "", "after the gap"};
  for (int p = 0; p < 5; ++p) players.records[p].isle_directory = isles[p];

  ASSERT_EQ(WriteMapDescriptionFile(), 0);
  MapDescription d;
  ASSERT_EQ(ReadMapDescription("data\\scenarios\\set\\mission\\map0000.def", &d), 3);
  EXPECT_EQ(d.mapName, "mission");
  EXPECT_EQ(d.setName, "set");
  EXPECT_EQ(d.modes, 0x03);
  EXPECT_EQ(d.reserved, 0);
  EXPECT_STREQ(d.IslandName(0), "North cape");
  EXPECT_STREQ(d.IslandName(1), "South");
  EXPECT_STREQ(d.IslandName(2), "West");

  // Names are cut to the 127 characters a reader takes; a character the reader could not convert
  // back is written as a question mark.
  ml.currentMission = std::string(200, 'm');
  players.records[0].isle_directory = std::string(130, 'i') + "\x81";
  ASSERT_EQ(WriteMapDescriptionFile(), 0);
  ASSERT_EQ(ReadMapDescription("data\\scenarios\\set\\mission\\map0000.def", &d), 3);
  EXPECT_EQ(d.mapName, std::string(127, 'm'));
  EXPECT_EQ(d.islandNames[0], "I" + std::string(126, 'i'));
  std::vector<uint8_t> raw = MakeMapDescriptionFile("a\x81\x80", "", 1, {});
  const std::vector<uint8_t> expected = {'a', 0, '?', 0, 0xAC, 0x20, 0, 0, 0, 0, 1, 0, 0};
  EXPECT_EQ(raw, expected);

  // Ten isles are written; the reader keeps eight.
  for (int p = 0; p < PlayerTable::kPlayers; ++p) players.records[p].isle_directory = "isle" + std::to_string(p);
  ASSERT_EQ(WriteMapDescriptionFile(), 0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(pfs::ReadFile("data\\scenarios\\set\\mission\\map0000.def", &bytes));
  const size_t countAt = 2 * (127 + 1) + 2 * 4 + 2;
  ASSERT_GT(bytes.size(), countAt);
  EXPECT_EQ(bytes[countAt], 10);
  EXPECT_EQ(ReadMapDescription("data\\scenarios\\set\\mission\\map0000.def", &d), 8);

  // A failed write keeps the old file.
  pfs::FailNthWrite(1);
  EXPECT_EQ(WriteMapDescriptionFile(), -1);
  pfs::FailNthWrite(0);
  std::vector<uint8_t> after;
  ASSERT_TRUE(pfs::ReadFile("data\\scenarios\\set\\mission\\map0000.def", &after));
  EXPECT_EQ(after, bytes);

  ml = savedLoader;
  theMissionRes().computerMode = savedMode;
  for (int p = 0; p < players.count; ++p) players.records[p].Reset();
}

}  // namespace
