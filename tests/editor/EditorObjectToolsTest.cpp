// The map editor's object, visual, sound, layer and briefing tools over hand-made templates
// without a grid: placement on the grid, owner and health edits, the preview presets, sound
// sources with their markers, the ordered distances, the colour layers and the briefing script.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "buildings/BuildingClasses.h"
#include "core/PlayerTable.h"
#include "editor/EditorObjectWindows.h"
#include "editor/EditorSoundWindow.h"
#include "editor/EditorVisualWindows.h"
#include "editor/MapEditor.h"
#include "gui/GuiButton.h"
#include "gui/GuiChooseDialogs.h"
#include "gui/GuiManager.h"
#include "gui/GuiStringList.h"
#include "gui/GuiTextField.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "platform/registry/Registry.h"
#include "render/MapEnvironment.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/FileLibrary.h"
#include "services/LogCapture.h"
#include "sound/SoundManager.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "support/TestSound.h"
#include "support/TestSupport.h"
#include "units/UnitClasses.h"

namespace {

// Drives the editor's tools through their own windows and reads the results back from the shared
// singletons: the player table's entity lists, the sound manager, the map environment, the
// registry and the briefing player. These singletons outlive a test, so the fixture brings them to
// a known state before it and clears them again after it. A test typically opens a tool window,
// which sets the editor's mode, then edits a field or fires a control's callback by hand and
// checks the data behind it. Opening another tool window, or none, closes the current one and
// takes its sound markers along.
class EditorTools : public ::testing::Test {
 protected:
  // The registry is pointed into the test's temporary directory before Reset runs, since closing a
  // tool window may write its position there. The classes are registered before a test creates
  // entities from the templates.
  void SetUp() override {
    RegisterObjectClasses();
    RegisterUnitClasses();
    RegisterBuildingClasses();
    testsupport::ResetPlayers();
    theFileLibrary().UnmountAll();
    theGameView() = GameView();
    theGameServer().NetworkGameActive = false;
    theGameServer().ClearEntityIds();
    theGuiManager().RemoveAllWindows();
    theGuiManager().SetMousePos(-10, -10);
    preg::SetRegistryDir(dir.path() + "/registry");
    Reset();
    testsupport::AddListedTemplate(templates, "buggy", TEMPLATE_UNIT, 5, UNIT_LIGHT_GROUND).state_points = 200;
    // The sound tests count the markers by these two template names, so both must be listed before
    // a sound window opens.
    testsupport::AddListedTemplate(templates, "EnvSound", TEMPLATE_HELPER, 73, 0);
    testsupport::AddListedTemplate(templates, "RndSound", TEMPLATE_HELPER, 73, 0);
    testsupport::AddListedTemplate(templates, "post", TEMPLATE_OBJECT, 73, 0);
  }
  // The order matters: closing the tool window removes its markers while the entities still exist,
  // and the entities go before the template lists, because an entity refers to its template
  // through tmpl. The registry directory is given up last, after the windows that may write to it.
  void TearDown() override {
    Reset();
    theGuiManager().RemoveAllWindows();
    testsupport::DeleteAllEntities();
    theGameServer().ClearEntityIds();
    theTemplateLists().Clear();
    theGameView() = GameView();
    theMissionLoader() = MissionLoaderState();
    preg::SetRegistryDir("");
  }
  static void Reset() {
    MapEditor& ed = theMapEditor();
    // A null window with mode 0 closes whatever tool is open. This comes first so that the values
    // set below are not changed again by a window on its way out.
    ed.OpenToolWindow(nullptr, 0);
    ed.Reset();
    ed.rotationEnabled = true;
    ed.soundFlags = 0;
    // 40 and 160 keep the near distance below the far one, the order that the distance fields
    // maintain.
    ed.soundNear = 40;
    ed.soundFar = 160;
    testsupport::TestSound::Clear();
    theSoundManager().EnableEnvSources();
    theSoundManager().EnableRandomSounds();
    theMapEnvironment().layer_count = 0;
  }
  // Follows the player's chain from first_entity through next, so the vector also shows the order
  // in the list. A player without entities gives an empty vector.
  static std::vector<Entity*> List(int player) {
    std::vector<Entity*> out;
    for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) out.push_back(e);
    return out;
  }
  static int CountOf(int player, const char* name) {
    int n = 0;
    for (Entity* e : List(player)) n += e->tmpl->name == name ? 1 : 0;
    return n;
  }
  // A list's choice as a click makes it.
  static void Choose(GuiStringList* list, int i) {
    // The selection is set first because the callback gets the list itself and can read the choice
    // from it. The callback is called without a check, so the list must have one.
    list->SetSelection(i);
    list->selectionCallback(list, list->callbackData);
  }

  testsupport::TempProgramDir dir;
  testsupport::TestSound sound;
  // Adding at the end of a deque leaves references to the earlier templates valid; a vector could
  // move them when it grows.
  std::deque<UnitTemplate> templates;
  LogCapture log;
};

TEST_F(EditorTools, PlacementSnapsToTheGridAndHonoursTheRotationToggle) {
  // The grid step is 16 and halves go away from zero: 8 / 16 = 0.5 gives 16, -8 gives -16, and
  // 1000 / 16 = 62.5 becomes 63 * 16 = 1008.
  const struct {
    float v;
    int snapped;
  } cases[] = {{0.0f, 0}, {7.9f, 0}, {8.0f, 16}, {23.9f, 16}, {24.0f, 32}, {-7.9f, 0}, {-8.0f, -16}, {1000.0f, 1008}};
  for (const auto& c : cases) EXPECT_EQ(MapEditor::SnapToGrid(c.v), c.snapped) << c.v;

  EditorPlacementWindow* w = OpenEditorPlacementWindow(15);
  EXPECT_EQ(theMapEditor().mode, 15);
  EXPECT_STREQ(w->RotationButton()->GetText(), "Rotation enabled");
  // 100 / 16 = 6.25 snaps to 96 and 37 / 16 = 2.3 snaps to 32. With rotation enabled the direction
  // 3 is taken over as given, and the new object becomes the selected one.
  Entity* turned = theMapEditor().PlaceObject("post", 11, 100.0f, 37.0f, 3);
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(turned->props.x, 96);
  EXPECT_EQ(turned->props.y, 32);
  EXPECT_EQ(turned->props.height, 40);  // the surface without a grid: the sea level
  EXPECT_EQ(turned->props.direction, 3);
  EXPECT_EQ(theMapEditor().SelectedObject(), turned);

  w->ToggleRotation();
  EXPECT_STREQ(w->RotationButton()->GetText(), "Rotation disabled");
  // Direction 5 is asked for, but with rotation disabled the object gets 0. The point 9, -9 lies
  // just past half a step on both axes and so snaps outwards to 16, -16.
  Entity* straight = theMapEditor().PlaceObject("post", 11, 9.0f, -9.0f, 5);
  ASSERT_NE(straight, nullptr);
  EXPECT_EQ(straight->props.direction, 0);
  EXPECT_EQ(straight->props.x, 16);
  EXPECT_EQ(straight->props.y, -16);
  // A unit keeps its own movement grid of 3 below the grid point.
  Entity* unit = theMapEditor().PlaceObject("buggy", 2, 100.0f, 37.0f, 0);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->props.x, 96);
  // The snapped 32 goes down to 30, the next multiple of 3, while 96 is one already and stays.
  EXPECT_EQ(unit->props.y, 30);
  // An unknown template and an owner outside the player table both give null. The counts below
  // show that neither refusal left an entity behind.
  EXPECT_EQ(theMapEditor().PlaceObject("no_such_template", 2, 0, 0, 0), nullptr);
  EXPECT_EQ(theMapEditor().PlaceObject("buggy", 13, 0, 0, 0), nullptr);
  EXPECT_EQ(CountOf(11, "post"), 2);
  EXPECT_EQ(CountOf(2, "buggy"), 1);
}

TEST_F(EditorTools, OwnerChangeMovesTheEntityBetweenTheListsAndHealthIsAPercentage) {
  Entity* a = CreateUnit("buggy", 1, kNoEntityId);
  Entity* b = CreateUnit("buggy", 1, kNoEntityId);
  ASSERT_TRUE(a && b);
  // Both get the same maximum, so a typed percentage p must come out as 2 * p on either of them.
  a->props.health_max = b->props.health_max = 200;
  // The object is selected before the window opens, since the owner list is expected to show its
  // player, 1, straight away.
  theMapEditor().SelectObject(a);
  EditorPropertiesWindow* w = OpenEditorPropertiesWindow();
  EXPECT_EQ(w->OwnerList()->GetSelection(), 1);

  // The callback has to do two things: change the owner field, and unlink the entity from list 1
  // and link it into list 4. The two list checks would catch an edit that only changed the field.
  Choose(w->OwnerList(), 4);
  EXPECT_EQ(a->props.owner, 4);
  EXPECT_EQ(List(1), std::vector<Entity*>{b});
  EXPECT_EQ(List(4), std::vector<Entity*>{a});
  // Outside the table nothing moves.
  EXPECT_FALSE(MapEditor::SetObjectOwner(a, 13));
  EXPECT_EQ(List(4), std::vector<Entity*>{a});

  // A percentage of 200: 50 gives 100 and 1 gives 2. Zero, negative and empty input count as full
  // health, and anything above 100 is capped there.
  const struct {
    const char* typed;
    int health;
  } cases[] = {{"50", 100}, {"0", 200}, {"-5", 200}, {"1", 2}, {"100", 200}, {"250", 200}, {"", 200}};
  for (const auto& c : cases) {
    // 7 is none of the expected results, so an edit that changed nothing would fail the check.
    a->props.health = 7;
    w->HealthField()->Edit(c.typed);
    EXPECT_EQ(a->props.health, c.health) << '"' << c.typed << '"';
  }
  // Every selected object gets the edit; the selection chain wins over the tools' object.
  theViewInput().SelectedEntity = b;
  b->next_selected = a;
  w->NameField()->Edit("Scout");
  w->HealthField()->Edit("25");
  for (Entity* e : {a, b}) {
    EXPECT_EQ(e->props.name, "Scout");
    EXPECT_EQ(e->props.health, 50);
  }
  // TearDown deletes both entities but does not touch theViewInput, so the shared pointer is
  // cleared here before it can dangle.
  theViewInput().SelectedEntity = nullptr;
  b->next_selected = nullptr;
}

TEST_F(EditorTools, PreviewPresetsSetThePreviewTime) {
  MapEnvironment& env = theMapEnvironment();
  // The whole environment is copied because the fixture's Reset puts back nothing but the layer
  // count.
  const MapEnvironment saved = env;
  env.day_length = 1000.0f;
  const float times[4] = {100.0f, 200.0f, 600.0f, 700.0f};
  std::copy(times, times + 4, env.times);
  EditorVisualWindow* w = OpenEditorVisualWindow();
  EXPECT_EQ(theMapEditor().mode, 18);
  // With times 100, 200, 600 and 700, entry 1 is the middle of the first pair, 150, and entry 3
  // the middle of the second, 650. Entry 2 is half the day length of 1000, entry 4 is time 0, and
  // entry 0 gives -1, no preview.
  const struct {
    int entry;
    float time;
  } cases[] = {{1, 150.0f}, {2, 500.0f}, {3, 650.0f}, {4, 0.0f}, {0, -1.0f}};
  for (const auto& c : cases) {
    Choose(w->PreviewList(), c.entry);
    EXPECT_EQ(theMapEditor().previewTime, c.time) << c.entry;
  }
  // The preset number is not the list entry: entry 4 gives time 0 above, but preset 4 is outside
  // the range and gives -1.
  EXPECT_EQ(MapEditor::PreviewPresetTime(4), -1.0f);
  // Texture names that would leave the mission directory are refused.
  EXPECT_FALSE(theMapEditor().SetSkyTextureSet("..\\sky"));
  EXPECT_FALSE(theMapEditor().SetSunTexture("a\\b"));
  // The checks in this test are all EXPECTs, so a failed one still reaches this line and later
  // tests find the old environment.
  env = saved;
}

TEST_F(EditorTools, SoundSourcesGetMarkersThatGoWithTheMode) {
  dir.WriteFile("data/sounds/_environment/surf.wav", "");
  dir.WriteFile("data/sounds/_environment/sea/waves.wav", "");
  dir.WriteFile("data/sounds/_random/bird.wav", "");
  // A source takes up to four sample names; null marks an unused slot.
  const char* loaded[4] = {"wind", nullptr, nullptr, nullptr};
  theSoundManager().AddEnvSource(loaded, 10, 20, 1, 30, 90, false);
  theSoundManager().AddRandomSound(loaded, 5, 6, 2);

  EditorSoundWindow* env = OpenEditorSoundWindow(MapEditor::kEnvSounds);
  MapEditor& ed = theMapEditor();
  EXPECT_EQ(ed.mode, 19);
  ASSERT_EQ(CountOf(0, "EnvSound"), 1);
  Entity* first = List(0).front();
  // Sources count in grid steps of 16 and markers in world units: 10 * 16 = 160 and 20 * 16 = 320.
  EXPECT_EQ(first->props.x, 160);
  EXPECT_EQ(first->props.y, 320);
  ASSERT_TRUE(env->SelectByName("_environment\\sea"));
  // The chosen sample is named relative to _environment and without its extension, so the wav in
  // the subdirectory becomes sea\waves.
  env->ClickCell(0);
  EXPECT_EQ(env->ChosenSample(), "sea\\waves");
  // AddAt returns the index of the new source, 1 after the one added by hand. 330 / 16 = 20.6
  // rounds to 21 and 170 / 16 = 10.6 rounds to 11.
  const int added = env->AddAt(330.0f, 170.0f);
  ASSERT_EQ(added, 1);
  const EnvSource* s = theSoundManager().GetEnvSource(1);
  EXPECT_EQ(s->x, 21);
  EXPECT_EQ(s->z, 11);
  // The source holds an index into the manager's sample table rather than a name, so the name is
  // looked up through it.
  EXPECT_EQ(theSoundManager().envSamples[static_cast<size_t>(s->sample[0])].name, "sea\\waves");
  ASSERT_EQ(CountOf(0, "EnvSound"), 2);
  // A marker remembers the index of its source, which is how a selected marker leads back to the
  // source.
  EXPECT_EQ(ed.soundMarkers.back().source, 1);

  // A selected marker is the tool's in its own mode only.
  ed.SelectObject(first);
  EXPECT_EQ(ed.selectedSoundSource, 0);
  EXPECT_EQ(ed.soundFlags, 1);
  EXPECT_EQ(ed.soundNear, 30);
  EXPECT_TRUE(EditorToolApplies(ed));

  // Changing to the random sounds deletes the environment markers, so the pointer first must not
  // be followed from here on.
  OpenEditorSoundWindow(MapEditor::kRandomSounds);
  EXPECT_EQ(ed.mode, 20);
  EXPECT_EQ(CountOf(0, "EnvSound"), 0);
  EXPECT_EQ(CountOf(0, "RndSound"), 1);
  EXPECT_EQ(ed.SelectedObject(), nullptr);  // the old marker went
  // Markers are kept by entity id and not by pointer, so the entity has to be found through the
  // server.
  EXPECT_EQ(theGameServer().FindEntityById(ed.soundMarkers.front().id)->tmpl->name, "RndSound");

  ed.OpenToolWindow(nullptr, 0);
  EXPECT_TRUE(List(0).empty());
  EXPECT_TRUE(ed.soundMarkers.empty());
  // The sources stay.
  EXPECT_EQ(theSoundManager().GetEnvSourceCount(), 2);
  EXPECT_EQ(theSoundManager().randomPoints.size(), 1u);
  // Nothing chosen, or a point off the table, adds nothing.
  EXPECT_EQ(ed.AddSoundSource(0, "", 0, 0), -1);
  EXPECT_EQ(ed.AddSoundSource(0, "surf", -100.0f, 0), -1);
}

TEST_F(EditorTools, SoundDistancesStayOrderedOnTheSelectedSource) {
  const char* names[4] = {"surf", nullptr, nullptr, nullptr};
  theSoundManager().AddEnvSource(names, 1, 1, 0, 40, 160, false);
  EditorSoundWindow* w = OpenEditorSoundWindow(MapEditor::kEnvSounds);
  MapEditor& ed = theMapEditor();
  // The distance fields write to the selected source, so without this the checks on source 0 would
  // see no change.
  ed.SelectSoundSource(0);
  // The cases build on each other from 40 and 160. Near 200 pushes far up to 200, and far 150 then
  // pulls near down to 150. Far 300 leaves near alone. Values are held between 0 and 65535, so -5
  // gives 0 and 70000 gives 65535.
  const struct {
    bool nearField;
    const char* typed;
    int nearAfter, farAfter;
  } cases[] = {
      {true, "100", 100, 160}, {true, "200", 200, 200}, {false, "150", 150, 150}, {false, "300", 150, 300},
      {true, "-5", 0, 300},    {false, "70000", 0, 65535}, {false, "0", 0, 0},
  };
  for (const auto& c : cases) {
    (c.nearField ? w->NearField() : w->FarField())->Edit(c.typed);
    EXPECT_EQ(ed.soundNear, c.nearAfter) << c.typed;
    EXPECT_EQ(ed.soundFar, c.farAfter) << c.typed;
    EXPECT_EQ(theSoundManager().GetEnvSource(0)->inner_radius, c.nearAfter);
    EXPECT_EQ(theSoundManager().GetEnvSource(0)->outer_radius, c.farAfter);
  }
  // Button 1 toggles bit 1 of the flags, so a source that began with 0 now has 2.
  w->FlagButton(1)->clickCallback(w->FlagButton(1), w->FlagButton(1)->clickData);
  EXPECT_EQ(theSoundManager().GetEnvSource(0)->flags, 2);
  EXPECT_STREQ(w->FlagButton(1)->GetText(), "[x] M");
}

TEST_F(EditorTools, SoundWindowRemembersItsPlace) {
  EditorSoundWindow* w = OpenEditorSoundWindow(MapEditor::kEnvSounds);
  const int width = w->rect.right - w->rect.left;
  // The new rectangle keeps the window's size and moves its corner to 120, 90. The old rect is
  // read in full before the assignment replaces it.
  w->rect = GuiRect{120, 90, 120 + width, w->rect.bottom - w->rect.top + 90};
  // The position is written when the window closes, so w is dead after this line and the registry
  // holds the values.
  theMapEditor().OpenToolWindow(nullptr, 0);  // destroys it
  uint32_t x = 0, y = 0;
  ASSERT_TRUE(preg::GetDword(preg::Root::CurrentUser, kEditorRegistryKey, "SoundWindow_X", &x));
  ASSERT_TRUE(preg::GetDword(preg::Root::CurrentUser, kEditorRegistryKey, "SoundWindow_Y", &y));
  EXPECT_EQ(x, 120u);
  EXPECT_EQ(y, 90u);
  // The place belongs to both kinds of sound window: it was saved by the environment one and is
  // used by the random one.
  EditorSoundWindow* again = OpenEditorSoundWindow(MapEditor::kRandomSounds);
  EXPECT_EQ(again->rect.left, 120);
  EXPECT_EQ(again->rect.top, 90);
}

TEST_F(EditorTools, LayersAtMost32WithHeightsStoredMinus40AndSorted) {
  EditorLayersWindow* w = OpenEditorLayersWindow();
  ASSERT_TRUE(w->AddLayer());
  const MapEnvironment& env = theMapEnvironment();
  const CloudLayer& made = env.cloud_layers[0];
  EXPECT_EQ(made.texture, -1);
  // The field shows the height plus 40, so the stored 80 reads 120 both there and in the label.
  EXPECT_EQ(made.height, 80.0f);
  EXPECT_EQ(made.a, 0.01f);
  EXPECT_EQ(made.e, 0.2f);
  EXPECT_STREQ(w->HeightField()->Text().c_str(), "120");
  EXPECT_EQ(MapEditor::LayerLabel(0), "Layer (120.0m)");

  // The stored height is the typed one minus 40, held between 0 and 200: 150 gives 110, 10 would
  // be -30 and gives 0, and 999 gives 200. 100.4 shows that fractions are kept.
  const struct {
    const char* typed;
    float stored;
  } cases[] = {{"150", 110.0f}, {"40", 0.0f}, {"10", 0.0f}, {"240", 200.0f}, {"999", 200.0f}, {"100.4", 60.4f}};
  for (const auto& c : cases) {
    w->HeightField()->Edit(c.typed);
    EXPECT_FLOAT_EQ(env.cloud_layers[0].height, c.stored) << c.typed;
  }
  for (int i = 1; i < MapEnvironment::kMaxLayers; ++i) {
    ASSERT_TRUE(w->AddLayer()) << i;
    // The heights jump about on purpose: i = 1 gives 77, i = 5 gives 225 and i = 6 gives 62. Since
    // 37 and 200 share no factor, no two of these 31 values are equal.
    MapEditor::SetLayerHeight(i, 40.0f + float((i * 37) % 200));
  }
  // With 32 layers in place both ways of adding one refuse, and the count stays as it was.
  EXPECT_FALSE(w->AddLayer());
  EXPECT_EQ(MapEditor::AddColourLayer(), -1);
  EXPECT_EQ(env.layer_count, 32);
  // layer_order holds layer indices from the highest to the lowest; the layers themselves keep
  // their slots.
  for (int i = 1; i < 32; ++i)
    EXPECT_GE(env.cloud_layers[env.layer_order[i - 1]].height, env.cloud_layers[env.layer_order[i]].height) << i;
  // The list follows the order.
  w->Refresh();
  ASSERT_EQ(w->LayerList()->GetCount(), 32);
  char expect[32];
  // Entries are numbered from 1, so the index found in layer_order is raised by one.
  std::snprintf(expect, sizeof expect, "Layer %d", env.layer_order[0] + 1);
  EXPECT_STREQ(w->LayerList()->GetItem(0), expect);
  EXPECT_FALSE(MapEditor::SetLayerHeight(32, 100.0f));
}

TEST_F(EditorTools, BriefingStartStopAndItsScriptSavedOnlyWhenWritten) {
  // The steps belong to the player and not to the fixture, so what an earlier test left would
  // upset the count below.
  BriefingPlayer::ClearSteps();
  // This step mixes fractions, negative numbers and quotes, to show what the script's text form
  // keeps. The second one has a null text, which must come back as an empty string.
  BriefingPlayer::AddStep(BriefingPlayer::kWait, Vec3{1.5f, 2.0f, -3.25f}, 0.6f, -1.0f, 0x204060u, 7, -1, "say \"hi\"");
  BriefingPlayer::AddStep(BriefingPlayer::kCameraFlight, Vec3{700, 300, 100}, 0.5f, 0.0f, 4, 0, 1, nullptr);
  EditorBriefingWindow* w = OpenEditorBriefingWindow();
  EXPECT_EQ(theMapEditor().mode, 26);
  w->StartButton()->clickCallback(w->StartButton(), nullptr);
  EXPECT_TRUE(BriefingPlayer::IsActive());
  w->StopButton()->clickCallback(w->StopButton(), nullptr);
  EXPECT_FALSE(BriefingPlayer::IsActive());

  theMessageLines().Clear();
  theMissionLoader().missionDir = "data\\scenarios\\demo\\m9";
  // Writing a file creates the mission directory, without which the script could not be saved.
  dir.WriteFile("data/scenarios/demo/m9/keep", "");
  w->SaveButton()->clickCallback(w->SaveButton(), nullptr);
  EXPECT_EQ(theMessageLines().Lines(), std::vector<std::string>{"Briefing script saved"});
  // Loading replaces the steps in memory; if it appended, the count would be 4 instead of 2.
  LoadBriefing(theMissionLoader().missionDir.c_str());
  ASSERT_EQ(BriefingPlayer::GetStepCount(), 2);
  const BriefingStep* s = BriefingPlayer::GetStep(0);
  EXPECT_EQ(s->kind, BriefingPlayer::kWait);
  EXPECT_EQ(s->z, -3.25f);
  // An exact comparison: the script must hold enough digits for 0.6f to come back as the same
  // float.
  EXPECT_EQ(s->A, 0.6f);
  EXPECT_EQ(s->C, 0x204060u);
  EXPECT_EQ(s->D, 7);
  EXPECT_EQ(s->E, -1);
  // The quotes are dropped on the way through the file; the words between them stay.
  EXPECT_EQ(s->text, "say hi");
  EXPECT_EQ(BriefingPlayer::GetStep(1)->text, "");

  // A mission directory that cannot hold the file: no "saved".
  theMessageLines().Clear();
  dir.WriteFile("data/scenarios/demo/blocked", "a file, not a directory");
  theMissionLoader().missionDir = "data\\scenarios\\demo\\blocked";
  EXPECT_FALSE(MapEditor::SaveBriefingScript());
  EXPECT_EQ(theMessageLines().Lines(), std::vector<std::string>{"Briefing script not saved"});
  EXPECT_EQ(log.Count("MapEditor::SaveBriefingScript: cannot write data\\scenarios\\demo\\blocked\\briefing.def\n"), 1);
  BriefingPlayer::ClearSteps();
}

}  // namespace
