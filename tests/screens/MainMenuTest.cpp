// The main menu built from its definition file, its callback bindings and option files, and the
// callbacks of navigation, the single-player lists, the look settings and the options.
#include <gtest/gtest.h>

#include <string>
#include <strings.h>
#include <vector>

#include "core/GameState.h"
#include "gui/GuiDialog.h"
#include "gui/GuiLabel.h"
#include "gui/GuiListBox.h"
#include "gui/GuiOptionList.h"
#include "gui/GuiSlider.h"
#include "gui/GuiTextInput.h"
#include "gui/WidgetFixture.h"
#include "platform/fs/Fs.h"
#include "render/cr.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionServices.h"
#include "screens/MainMenu.h"
#include "screens/MenuCallbacks.h"
#include "screens/ScreenServices.h"
#include "support/LogCapture.h"
#include "terrain/Grid.h"

namespace {

// Shared by the whole file, so the fixture's SetUp zeroes it, and a test zeroes it again when it
// wants to count from a later point.
int theCalls = 0;
int Count(GuiWidget*, GuiWidget* const*) {
  ++theCalls;
  return 0;
}

// Builds the menu from a definition each test writes itself. The order is SetUp, then registering
// callbacks if wanted, then Def, then Build.
struct MainMenuBuild : guitest::WidgetFixture {
  void SetUp() override {
    guitest::WidgetFixture::SetUp();
    theCalls = 0;
    // The parent comes first, since the second call makes a directory inside it. Option files such
    // as save\config\choice go there.
    pfs::MakeDir("save");
    pfs::MakeDir("save\\config");
  }
  // Loose files win over the archive's from the next mount on.
  void Def(const std::string& text) {
    // Has to run before Build, which reads the definition through the mounted files. A failed
    // mount ends only this helper, because ASSERT returns from the enclosing function; the test
    // itself goes on.
    dir.WriteFile("data/game/def", text);
    ASSERT_TRUE(testsupport::MountDemoArchive());
  }
  // Keeps the dialog in built so that TearDown deletes it even when an ASSERT leaves the test
  // early. A second call overwrites the pointer without deleting the first dialog, so a test that
  // builds twice must delete and null it in between.
  GuiDialog* Build() {
    GuiDialog* d = BuildMainMenu();
    built = d;
    return d;
  }
  void TearDown() override {
    // The widgets go before the base fixture takes down what it set up for them. Deleting null is
    // harmless, so a test that built nothing needs no special case.
    delete built;
    guitest::WidgetFixture::TearDown();
  }
  GuiDialog* built = nullptr;
};

TEST_F(MainMenuBuild, PlacesOnTheVirtualScreenAndAddsTheVersionLabel) {
  Def("slider \"s\" { x_size 256; y_size 128; min_val 0; max_val 10; step 1; }\n"
      "menu \"main_menu\" { x_poz 512; y_poz 256; x_size 256; y_size 512; item 64 128 \"s\"; }\n");
  // The virtual screen is 1024 x 1024 and each axis scales by itself. At 1600 x 1200 the page's
  // left is 512 * 1600 / 1024 = 800, and the item lands at 64 * 1600 / 1024 = 100 across and 128 *
  // 1200 / 1024 = 150 down, counted from the page's corner.
  struct Row {
    int w, h, left, width, itemX, itemY;
  } rows[] = {{1600, 1200, 800, 400, 100, 150}, {640, 480, 320, 160, 40, 60}};
  for (const Row& r : rows) {
    // The mode must be set before the build, which turns the definition's coordinates into pixels
    // of the current screen.
    ASSERT_EQ(crSetMode(r.w, r.h, 32, 24, 8, 0, 1), 0);
    GuiDialog* d = Build();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->rect.left, r.left);
    EXPECT_EQ(d->rect.right - d->rect.left, r.width);
    ASSERT_EQ(d->GetChildCount(), 2);  // the slider, then the version label
    EXPECT_EQ(d->GetChild(0)->rect.left, r.itemX);
    EXPECT_EQ(d->GetChild(0)->rect.top, r.itemY);
    const auto* label = dynamic_cast<GuiLabel*>(d->GetChild(1));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->GetText(), "{n}build 202{p}");
    // The label's margins are not scaled: 16 pixels from the right and 1 from the bottom in both
    // modes, so its corner is (1584, 1199) in the first and (624, 479) in the second.
    EXPECT_EQ(label->rect.right, r.w - 16);
    EXPECT_EQ(label->rect.bottom, r.h - 1);
    EXPECT_EQ(label->normalColour, 0x90C0FF80u);
    delete d;
    // Without this, TearDown would delete the same dialog a second time after the last row.
    built = nullptr;
  }
}

TEST(MainMenuWords, ColoursAndOptionFiles) {
  // Six digits carry no alpha and get FF, fully opaque; the eight digits below keep their own 80.
  // A short word such as "0" counts as a colour without alpha, hence opaque black.
  EXPECT_EQ(MenuColour("FF0000"), 0xFFFF0000u);
  EXPECT_EQ(MenuColour("80FF0000"), 0x80FF0000u);
  EXPECT_EQ(MenuColour("0"), 0xFF000000u);
  EXPECT_EQ(MenuOptionFile("skins"), "save\\config\\skins");
  // An option file is a bare name inside save\config, so a word with a separator, a drive colon or
  // a parent step is refused rather than joined to the path.
  for (const char* bad : {"..\\x", "a/b", "c:x", "a\\b", "..", ""}) EXPECT_EQ(MenuOptionFile(bad), "") << bad;
}

TEST_F(MainMenuBuild, BindingsOptionFilesAndDefaults) {
  // Registered before the build, which looks up the names in the definition and then empties the
  // table. "missing" is left out on purpose, to see what an unknown name does.
  RegisterMenuCallback("count", Count, 1);
  Def("choose \"c\" { x_size 100; y_size 20; select_cb \"count\"; list \"a\"; list \"b\"; default_val \"b\"; "
      "default \"choice\"; }\n"
      "listing \"l\" { x_size 100; y_size 100; select_cb \"missing\"; list \"p\"; list \"q\"; default \"..evil\"; }\n"
      "edit \"e\" { x_size 100; y_size 20; default_val \"hello\"; }\n"
      "button \"b\" { x_size 100; y_size 20; exec_cb \"count\" \"c\" \"l\"; }\n"
      "menu \"main_menu\" { x_size 1024; y_size 1024; item 0 0 \"c\"; item 0 100 \"l\"; item 0 200 \"e\"; "
      "item 0 300 \"b\"; }\n");
  testsupport::LogCapture log;
  GuiDialog* d = Build();
  ASSERT_NE(d, nullptr) << log.text;
  auto* c = dynamic_cast<GuiCycleButton*>(d->GetChild(0));
  auto* l = dynamic_cast<GuiListBox*>(d->GetChild(1));
  auto* e = dynamic_cast<GuiTextInput*>(d->GetChild(2));
  auto* b = dynamic_cast<GuiCallbackButton*>(d->GetChild(3));
  ASSERT_TRUE(c && l && e && b);
  EXPECT_EQ(c->GetCapacity(), 32);  // no lists_max
  // default_val is matched against the entries' texts: "b" is the second entry, so index 1.
  EXPECT_EQ(c->GetSelection(), 1);
  EXPECT_STREQ(c->GetConfigFile(), "save\\config\\choice");
  EXPECT_GE(theCalls, 1);  // the default choice and the bound file ran the callback
  // An unregistered callback leaves the list without one; the rest of it stands.
  EXPECT_EQ(l->changeCallback, nullptr);
  EXPECT_EQ(l->GetCount(), 2);
  // The refused name costs the list only its option file; its entries were checked above, and the
  // log names both the file and the list.
  EXPECT_EQ(l->GetConfigFile(), nullptr);
  EXPECT_NE(log.text.find("main menu: option file \"..evil\" of l refused"), std::string::npos) << log.text;
  EXPECT_EQ(e->Text(), "hello");
  // The button's binding hands the callback the two widgets.
  theCalls = 0;
  ASSERT_NE(b->callback, nullptr);
  b->OnClick(1, 1);
  EXPECT_EQ(theCalls, 1);
  EXPECT_EQ(MenuCallbackCount(), 0);  // emptied by the build
  delete d;
  built = nullptr;
  // Built again without registering: no callbacks at all.
  d = Build();
  // The first build emptied the table, so "count" is now as unknown as "missing" was, for the list
  // and the button alike.
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(dynamic_cast<GuiOptionList*>(d->GetChild(0))->changeCallback, nullptr);
  EXPECT_EQ(dynamic_cast<GuiCallbackButton*>(d->GetChild(3))->callback, nullptr);
}

TEST_F(MainMenuBuild, BrokenDefinitionsBuildNothing) {
  // Three ways to fail: a menu whose brace is never closed, a word the lexer does not take inside
  // a menu, and a well-formed widget that bears the menu's name but is a slider.
  struct Row {
    const char* def;
    const char* line;
  } rows[] = {{"menu \"main_menu\" { x_size 10 ", "main menu:syntax error "},
              {"menu \"main_menu\" { file \"x\"; }\n", "main menu:lexical error "},
              {"slider \"main_menu\" { x_size 10; }\n", ""}};
  for (const Row& r : rows) {
    Def(r.def);
    // Starts after Def, so that it holds the messages of the build and not those of the mount.
    testsupport::LogCapture log;
    EXPECT_EQ(Build(), nullptr) << r.def;
    EXPECT_NE(log.text.find(r.line), std::string::npos) << log.text;
  }
}

// ---- Callbacks, over the demo definition ----

struct MainMenuCallbacks : MainMenuBuild {
  void SetUp() override {
    MainMenuBuild::SetUp();
    // Must precede the build, or the demo menu's widgets would be bound to nothing.
    RegisterMainMenuCallbacks();
    built = BuildMainMenu();
    ASSERT_NE(built, nullptr);
    // Reset after the build, not before: building can run a list's callback for its default
    // choice, and that may already have written options.
    theGameOptions() = GameOptions();
  }
  // The build in SetUp emptied the table, so the callbacks are registered again before each
  // lookup. The result may be null for an unknown name, and it is best used at once, since the
  // next call registers anew.
  static const MenuCallbackEntry* Cb(const char* name) {
    RegisterMainMenuCallbacks();
    const MenuCallbackEntry* e = FindMenuCallback(name);
    return e;
  }
};

TEST_F(MainMenuCallbacks, EnterMainShowsTheReturnItemOnlyInGame) {
  GuiDialog* d = built;
  const int n = d->GetChildCount();
  ASSERT_GE(n, 2);
  // The last child is the version label the build adds, so the return item is the one before it.
  GuiWidget* item = d->GetChild(n - 2);
  const int left = item->rect.left;
  const MenuCallbackEntry* enter = Cb("enter_main");
  ASSERT_NE(enter, nullptr);
  theGameState = GS_MainMenu;
  enter->function(d, nullptr);
  // Hiding moves the item instead of removing it: bit 0x8000 puts its left edge 32768 pixels
  // further right, beyond any screen. Entering the menu in the in-game state clears the bit, which
  // restores the exact old position.
  EXPECT_EQ(item->rect.left, left | 0x8000);
  theGameState = GS_MenuWeather;
  enter->function(d, nullptr);
  EXPECT_EQ(item->rect.left, left);
  EXPECT_EQ(theMainMenuOpen, 1);
  // The state is a global that the fixture does not put back.
  theGameState = GS_MainMenu;
}

TEST_F(MainMenuCallbacks, OptionsWriteTheGameOptions) {
  GuiListBox list(GuiRect{0, 0, 100, 100}, 32);
  for (const char* s : {"a", "b", "c", "d", "e", "f", "g", "h"}) list.AddItem(s);
  // A callback's widget arguments end with a null pointer, so this array stands for no arguments.
  GuiWidget* none[] = {nullptr};
  list.SetSelection(7);
  Cb("view_distance")->function(&list, none);
  EXPECT_EQ(theGameOptions().view_distance, 4096);
  list.SetSelection(1);
  Cb("diff_cb")->function(&list, none);
  // The stored difficulty is not the list index: entry 1 stores 0 and entry 0 stores 1.
  EXPECT_EQ(theGameOptions().difficulty, 0);
  list.SetSelection(0);
  Cb("diff_cb")->function(&list, none);
  EXPECT_EQ(theGameOptions().difficulty, 1);
  list.SetSelection(5);
  Cb("diff_cb")->function(&list, none);  // beyond the three: unchanged
  EXPECT_EQ(theGameOptions().difficulty, 1);
  list.SetSelection(3);
  Cb("uamove_cb")->function(&list, none);
  EXPECT_EQ(theGameOptions().autoMove, 1);
  list.SetSelection(1);
  Cb("airmark_cb")->function(&list, none);
  EXPECT_EQ(theGameOptions().airmark, 1);
  // Entry 1 is still selected, yet this option ends at 0 where airmark got 1, so the two lists do
  // not share one mapping from index to value.
  Cb("stratcam_cb")->function(&list, none);
  EXPECT_EQ(theGameOptions().stratcam, 0);
}

TEST_F(MainMenuCallbacks, ViewDistanceReachesTheGrid) {
  testsupport::TempProgramDir sea;
  Grid grid("data\\maps\\m", "data\\maps\\m", "default");
  theGrid = &grid;
  GuiListBox list(GuiRect{0, 0, 100, 100}, 32);
  for (int i = 0; i < 8; ++i) list.AddItem("x");
  list.SetSelection(7);
  GuiWidget* none[] = {nullptr};
  Cb("view_distance")->function(&list, none);
  // The choice that stores 4096 in the options, as the test above shows, reads back as 4000 from
  // the grid.
  EXPECT_EQ(grid.get_view_distance(), 4000);
  // The grid is a local of this test, so the global pointer must be cleared before it is
  // destroyed.
  theGrid = nullptr;
}

TEST_F(MainMenuCallbacks, WaterMarksKeepTheirDistance) {
  GuiSlider low(GuiRect{0, 0, 100, 20}, 0, 100, 1, false), high(GuiRect{0, 0, 100, 20}, 0, 100, 1, false);
  high.SetValue(90);
  theGameOptions().highWaterMark = 90;
  low.SetValue(88);
  // The slider that moved comes first and its partner second; hargs below swaps them for the other
  // callback.
  GuiWidget* args[] = {&low, &high, nullptr};
  Cb("lwaterm_cb")->function(&low, args);
  EXPECT_FLOAT_EQ(theGameOptions().lowWaterMark, 88.0f);
  // The marks stay 5.1 apart: 88 + 5.1 = 93.1 pushes the high mark up from 90. The option keeps
  // the fraction, while the slider, with a step of 1, shows 93.
  EXPECT_FLOAT_EQ(theGameOptions().highWaterMark, 93.1f);
  EXPECT_FLOAT_EQ(high.GetValue(), 93.0f);  // on the slider's steps
  // A low mark above 95 is put back and changes nothing else.
  low.SetValue(99);
  Cb("lwaterm_cb")->function(&low, args);
  EXPECT_FLOAT_EQ(low.GetValue(), 95.0f);
  EXPECT_FLOAT_EQ(theGameOptions().lowWaterMark, 88.0f);
  GuiWidget* hargs[] = {&high, &low, nullptr};
  high.SetValue(20);
  Cb("hwaterm_cb")->function(&high, hargs);
  // The same gap downwards: 20 - 5.1 = 14.9. The slider drops to 14 rather than rounding to 15.
  EXPECT_FLOAT_EQ(theGameOptions().lowWaterMark, 14.9f);
  EXPECT_FLOAT_EQ(low.GetValue(), 14.0f);
}

TEST_F(MainMenuCallbacks, SinglePlayerLists) {
  // The directories become the scenarios and their subdirectories the missions. "camp" has a def
  // file directly inside it, which makes it a campaign. Names vary in case and missions are
  // written out of order, to exercise the filter and the sorting.
  for (const char* d : {"data/scenarios/Zeta/m1/x", "data/scenarios/alpha/m2/x", "data/scenarios/alpha/common/x",
                        "data/scenarios/alpha/m1/x", "data/scenarios/_ISLES_/x", "data/scenarios/multiplayer/x",
                        "data/scenarios/TUTORIAL/t1/x", "data/scenarios/camp/def", "save/work/old"})
    dir.WriteFile(d, "x");
  ASSERT_TRUE(testsupport::MountDemoArchive());
  GuiListBox scenarios(GuiRect{0, 0, 100, 100}, 32), missions(GuiRect{0, 0, 100, 100}, 32);
  GuiWidget* args[] = {&scenarios, &missions, nullptr};
  Cb("enter_scenario")->function(nullptr, args);
  std::vector<std::string> names;
  for (int i = 0; i < scenarios.GetCount(); ++i) names.emplace_back(scenarios.GetItem(i));
  // The archive's own scenarios stand among them; the hidden three never do.
  for (const std::string& n : names) {
    EXPECT_NE(strcasecmp(n.c_str(), "_isles_"), 0);
    EXPECT_NE(strcasecmp(n.c_str(), "multiplayer"), 0);
    EXPECT_NE(strcasecmp(n.c_str(), "tutorial"), 0);
  }
  // Order ignores case, so "alpha" comes before "Zeta", which a plain byte comparison would
  // reverse.
  for (size_t i = 1; i < names.size(); ++i) EXPECT_LE(strcasecmp(names[i - 1].c_str(), names[i].c_str()), 0);
  EXPECT_EQ(scenarios.GetSelection(), scenarios.GetCount());  // none selected
  // A plain scenario lists its missions without "common".
  scenarios.SetSelection(scenarios.Find("alpha"));
  Cb("enter_mission")->function(&scenarios, args);
  ASSERT_EQ(missions.GetCount(), 2);
  EXPECT_STREQ(missions.GetItem(0), "m1");
  EXPECT_STREQ(missions.GetItem(1), "m2");
  // A campaign empties save\work and starts its script.
  scenarios.SetSelection(scenarios.Find("camp"));
  Cb("enter_mission")->function(&scenarios, args);
  EXPECT_EQ(theMissionLoader().pendingScenario, "camp");
  EXPECT_TRUE(theMissionLoader().freshStart);
  EXPECT_FALSE(pfs::Exists("save\\work\\old"));
  // The loader is shared between tests, so a request left pending here could reach a later one.
  theMissionLoader().pendingScenario.clear();
  // The tutorial list; its direct start, like "Play", empties save\work again for a fresh game and
  // asks the driver for the mission.
  GuiWidget* targs[] = {&missions, nullptr};
  Cb("enter_tutorial")->function(nullptr, targs);
  ASSERT_EQ(missions.GetCount(), 1);
  EXPECT_STREQ(missions.GetItem(0), "t1");
  dir.WriteFile("save/work/goals.def", "left by the last game");
  // Cleared because the campaign above already set it; otherwise the check below would pass even
  // if the direct start did nothing.
  theMissionLoader().freshStart = false;
  missions.SetSelection(0);
  Cb("tutor_dbg")->function(&missions, targs);
  EXPECT_FALSE(pfs::Exists("save\\work\\goals.def"));
  EXPECT_TRUE(theMissionLoader().freshStart);
  EXPECT_TRUE(theMissionLoader().startRequested);
  EXPECT_EQ(theMissionLoader().scenario, "tutorial");
  EXPECT_EQ(theMissionLoader().mission, "t1");
  theMissionLoader().startRequested = false;
}

TEST_F(MainMenuCallbacks, LookPageListsTwoSkinsAndTheChoiceIsStored) {
  GuiListBox cursors(GuiRect{0, 0, 100, 100}, 32), skins(GuiRect{0, 0, 100, 100}, 32);
  GuiWidget* args[] = {&cursors, &skins, nullptr};
  Cb("enter_vismenu")->function(nullptr, args);
  ASSERT_GE(skins.GetCount(), 2);
  ASSERT_GE(cursors.GetCount(), 2);
  const int dusk = skins.Find("keswin_dusk");
  // Stops the test if the skin is not listed, before a negative index is selected.
  ASSERT_GE(dusk, 0);
  skins.SetSelection(dusk);
  Cb("select_skin")->function(&skins, args);
  EXPECT_STREQ(theGuiManager().GetSkinDir(), "data\\layout\\skins\\keswin_dusk");
  // The file holds only the skin's name; StoredSkinDirectory puts the layout path in front again
  // when it reads the choice back.
  EXPECT_EQ(dir.ReadFile("save/config/skins"), "keswin_dusk");
  EXPECT_EQ(StoredSkinDirectory(), "data\\layout\\skins\\keswin_dusk");
  // The skin directory belongs to the shared manager, so the usual one is set again for the tests
  // that follow.
  theGuiManager().SetSkinDir("data\\layout\\skins\\keswin");
}

TEST_F(MainMenuCallbacks, CursorChoiceFallsBackToDefault) {
  GuiListBox cursors(GuiRect{0, 0, 100, 100}, 32), skins(GuiRect{0, 0, 100, 100}, 32);
  cursors.AddItem("no_such_set");
  GuiWidget* args[] = {&cursors, &skins, nullptr};
  Cb("select_cursors")->function(&cursors, args);
  // The option records the set actually in use, not the name that could not be loaded, and slot 0
  // still has a cursor.
  EXPECT_EQ(theGameOptions().cursorSet, "default");
  EXPECT_NE(theGuiManager().GetCursorSlot(0), nullptr);
}

}  // namespace
