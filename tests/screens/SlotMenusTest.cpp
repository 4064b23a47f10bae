// The save and load pages: the slot titles, the slot list and the callbacks of the two pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/GameState.h"
#include "core/CallTrace.h"
#include "gui/GuiDialog.h"
#include "gui/GuiListBox.h"
#include "gui/WidgetFixture.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/fs/Fs.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveFiles.h"
#include "screens/MenuCallbacks.h"
#include "screens/SaveTitle.h"
#include "screens/SlotMenus.h"
#include "services/TextDatabase.h"

namespace {

uint64_t theNow = 0;
uint64_t Now() { return theNow; }

struct SlotMenus : guitest::WidgetFixture {
  void SetUp() override {
    guitest::WidgetFixture::SetUp();
    pfs::MakeDir("save");
    ASSERT_EQ(theTextDatabase().LoadTextFile("data\\texts\\game.eng"), 1);
    savedClock = thePlayClock();
    thePlayClock() = Now;
    CallTraceClear();
    CallTraceEnable(true);
  }
  void TearDown() override {
    CallTraceEnable(false);
    thePlayClock() = savedClock;
    thePlayTime() = PlayTime();
    theMissionRes().title.clear();
    theMissionLoader().currentMission.clear();
    theGameState = GS_MainMenu;
    theGameServer().NetworkGameActive = 0;
    theTextDatabase().Clear();
    guitest::WidgetFixture::TearDown();
  }
  static bool Traced(const std::string& line) {
    const std::vector<std::string>& log = CallTraceLog();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  static std::vector<std::string> Items(const GuiListBox& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.GetCount(); ++i) out.emplace_back(l.GetItem(i));
    return out;
  }
  PlayClock savedClock = nullptr;
};

TEST_F(SlotMenus, TheTitleCarriesTheMissionAndThePlayedTime) {
  theMissionLoader().currentMission = "m1";
  thePlayTime().storedSeconds = 90000;
  thePlayTime().startMs = 5000;
  theNow = 5000 + 61999;  // whole seconds only
  pfs::MakeDir("save\\save0001");
  ASSERT_EQ(WriteSaveTitle("save\\save0001"), 0);
  EXPECT_EQ(dir.ReadFile("save/save0001/name"), "m1 [1] {g}{q22}{p}01:01");

  // Under a day there is no day part; a title key with a text gives the title.
  theMissionRes().title = "c_none";
  thePlayTime().storedSeconds = 3600;
  ASSERT_EQ(WriteSaveTitle("save\\save0001"), 0);
  EXPECT_EQ(dir.ReadFile("save/save0001/name"),
            std::string(theTextDatabase().GetText("c_none")) + " {g}{q22}{p}01:01");

  // A failed write keeps the old title and says so.
  const std::string before = dir.ReadFile("save/save0001/name");
  thePlayTime().storedSeconds = 7200;
  pfs::FailNthWrite(1);
  EXPECT_EQ(WriteSaveTitle("save\\save0001"), -1);
  pfs::FailNthWrite(0);
  EXPECT_EQ(dir.ReadFile("save/save0001/name"), before);
}

TEST_F(SlotMenus, TheListShowsTwelveSlotsInOrder) {
  // The quick save and the autosave keep their names before what they hold.
  dir.WriteFile("save/quicksave/name", "m1 {g}{q22}{p}00:07");
  pfs::MakeDir("save\\autosave1");  // a slot without a title: its name alone
  dir.WriteFile("save/save0001/name", "First {g}{q22}{p}00:05\r\nsecond line");
  pfs::MakeDir("save\\save0002\\name");  // a directory: cannot be read
  dir.WriteFile("save/save0003.old/name", "Set aside by a stopped save");
  dir.WriteFile("save/save0004/name", std::string(300, 'x'));
  dir.WriteFile("save/save0010/name", std::string("zero\0after", 10));
  GuiListBox list(GuiRect{0, 0, 100, 100}, 32);
  list.AddItem("left over");
  FillSlotList(&list);
  const std::string empty = theTextDatabase().GetText("menu_empty");
  const std::vector<std::string> want = {std::string(theTextDatabase().GetText("menu_quicksave")) + ": m1 {g}{q22}{p}00:07",
                                         theTextDatabase().GetText("menu_autosave1"),
                                         "First {g}{q22}{p}00:05",
                                         empty,
                                         "Set aside by a stopped save",
                                         std::string(255, 'x'),
                                         empty, empty, empty, empty, empty,
                                         "zero"};
  EXPECT_EQ(Items(list), want);
  EXPECT_STREQ(SaveSlotName(0), "quicksave");
  EXPECT_STREQ(SaveSlotName(11), "save0010");
  EXPECT_EQ(SaveSlotName(12), nullptr);
}

TEST_F(SlotMenus, TheSavePageAsksBeforeReplacingAUsedSlot) {
  dir.WriteFile("save/save0001/name", "Used");
  // The dialogs own their widgets.
  GuiDialog page(GuiRect{0, 0, 400, 400}), confirm(GuiRect{0, 0, 200, 100});
  GuiListBox& list = *new GuiListBox(GuiRect{0, 0, 100, 100}, 32);
  page.AddChild(&list);
  GuiListBox& yes = *new GuiListBox(GuiRect{0, 0, 10, 10}, 8);
  confirm.AddChild(&yes);
  page.Open(nullptr);
  GuiWidget* open[] = {&list, nullptr};

  // Outside the in-game menu, or in a network game, the page closes itself.
  theGameState = GS_MainMenu;
  cb_OpenSave(&page, open);
  EXPECT_FALSE(page.IsShown());
  page.Open(nullptr);
  theGameState = GS_MenuWeather;
  theGameServer().NetworkGameActive = 1;
  cb_OpenSave(&page, open);
  EXPECT_FALSE(page.IsShown());
  theGameServer().NetworkGameActive = 0;
  page.Open(nullptr);
  cb_OpenSave(&page, open);
  EXPECT_TRUE(page.IsShown());
  ASSERT_EQ(list.GetCount(), kSaveSlots);

  // A used slot: the question, no save.
  GuiWidget* save[] = {&list, &confirm, nullptr};
  list.SetSelection(2);
  cb_SaveGame(&list, save);
  EXPECT_TRUE(confirm.IsShown());
  EXPECT_FALSE(Traced("SaveGame save\\save0001 0 0"));
  // The question's button saves without asking again and closes it.
  cb_ForcedSave(&yes, open);
  EXPECT_TRUE(Traced("SaveGame save\\save0001 0 0"));
  EXPECT_FALSE(confirm.IsShown());

  // An empty slot saves at once; so does a save titled exactly like the empty slot's text.
  CallTraceClear();
  list.SetSelection(3);
  cb_SaveGame(&list, save);
  EXPECT_FALSE(confirm.IsShown());
  EXPECT_TRUE(Traced("SaveGame save\\save0002 0 0"));
  dir.WriteFile("save/save0005/name", theTextDatabase().GetText("menu_empty"));
  FillSlotList(&list);
  list.SetSelection(6);
  cb_SaveGame(&list, save);
  EXPECT_FALSE(confirm.IsShown());
  EXPECT_TRUE(Traced("SaveGame save\\save0005 0 0"));
  page.Close();
}

TEST_F(SlotMenus, LoadingEndsTheSessionAndLoadsTheSelectedSlot) {
  GuiListBox list(GuiRect{0, 0, 100, 100}, 32);
  GuiWidget* args[] = {&list, nullptr};
  // The autosave of the demo's skirmish; the quick save of a mission the game does not have.
  for (const char* slot : {"autosave1", "quicksave"}) pfs::MakeDir((std::string("save\\") + slot).c_str());
  const std::string skirmish = "multi\nskirmish\n0.000000\n10\n-1", gone = "multi\ngone\n0.000000\n10\n-1";
  ASSERT_TRUE(pfs::WriteFileAtomic("save\\autosave1\\generic_data", skirmish.data(), skirmish.size()));
  ASSERT_TRUE(pfs::WriteFileAtomic("save\\quicksave\\generic_data", gone.data(), gone.size()));
  cb_OpenLoad(nullptr, args);
  ASSERT_EQ(list.GetCount(), kSaveSlots);
  list.SetSelection(1);
  cb_LoadGame(&list, args);
  const std::vector<std::string>& log = CallTraceLog();
  const auto end = std::find(log.begin(), log.end(), "GameServer::EndSession");
  const auto load = std::find(log.begin(), log.end(), "LoadGame save\\autosave1");
  EXPECT_NE(end, log.end());
  EXPECT_NE(load, log.end());
  EXPECT_LT(end, load);
  EXPECT_TRUE(theMissionLoader().startRequested);
  theMissionLoader().startRequested = false;
  theMissionLoader().scenario.clear();
  theMissionLoader().mission.clear();
  theMissionLoader().saveName.clear();
  // A save whose mission cannot start leaves the running game and its session alone.
  CallTraceClear();
  theGameState = GS_InGame;
  list.SetSelection(0);
  cb_LoadGame(&list, args);
  EXPECT_FALSE(Traced("GameServer::EndSession"));
  EXPECT_TRUE(Traced("LoadGame save\\quicksave"));
  EXPECT_EQ(theGameState, GS_InGame);
  theGameState = GS_MainMenu;
  // An empty slot loads nothing and leaves the running game alone: the session goes on, and its
  // entities are still found by their ids.
  Entity unit;
  unit.props.id = 0x10000005u;
  theGameServer().RegisterEntityId(unit.props.id, &unit);
  CallTraceClear();
  list.SetSelection(2);
  cb_LoadGame(&list, args);
  EXPECT_TRUE(Traced("LoadGame save\\save0001"));
  EXPECT_FALSE(Traced("GameServer::EndSession"));
  EXPECT_FALSE(theMissionLoader().startRequested);
  EXPECT_EQ(theGameServer().FindEntityById(unit.props.id), &unit);
  theGameServer().ForgetEntity(&unit);

  // Nothing selected: nothing loaded.
  CallTraceClear();
  list.selection = list.GetCount();
  cb_LoadGame(&list, args);
  EXPECT_TRUE(CallTraceLog().empty());
}

}  // namespace
