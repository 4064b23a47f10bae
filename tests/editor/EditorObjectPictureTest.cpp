// The map editor's object, visual, sound, layer and briefing windows over the running demo
// mission m1 with the editor switched on for the test only; one picture each under
// build/test-output/editor/, and a few pixels checked.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EditorScreen.h"
#include "core/PlayerTable.h"
#include "editor/EditorObjectWindows.h"
#include "editor/EditorSoundWindow.h"
#include "editor/EditorVisualWindows.h"
#include "editor/MapEditor.h"
#include "gui/GuiButton.h"
#include "gui/GuiLabel.h"
#include "gui/GuiManager.h"
#include "gui/GuiStringList.h"
#include "gui/GuiTextField.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/registry/Registry.h"
#include "render/CrFont.h"
#include "render/CrText.h"
#include "render/CrTransform.h"
#include "render/DrawRecords.h"
#include "render/MapEnvironment.h"
#include "render/ObjectMeshRenderer.h"
#include "render/StartupFonts.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/StrDup.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "support/PngWriter.h"
#include "support/TestSound.h"
#include "support/TestSupport.h"
#include "support/WorldPicture.h"

namespace {

using editortest::kH;
using editortest::kW;
constexpr uint32_t kClear = 0x203040;

// Objects of the player made from the template.
int Count(int player, const char* name) {
  int n = 0;
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) n += StrCmpNoCase(e->tmpl->name.c_str(), name) == 0;
  return n;
}

TEST(EditorObjectPicture, EachToolWindowOverM1) {
  testsupport::TestSound sound;  // m1's sound sources register only while sound is on
  editortest::EditorScreen screen(kClear);
  ASSERT_TRUE(screen.ready) << "no headless OpenGL context or no demo archive (run `make build`)";
  MapEditor& ed = theMapEditor();

  // Placement of buildings, rotation off.
  EditorPlacementWindow* placement = OpenEditorPlacementWindow(16);
  ASSERT_TRUE(placement->SelectCategory("buildings\\economy"));
  placement->ToggleRotation();
  screen.Snapshot("placement");
  EXPECT_EQ(ed.mode, 16);
  EXPECT_TRUE(screen.Drawn(placement));
  EXPECT_GT(screen.LightPixels(placement->RotationButton()), 20);
  EXPECT_STREQ(placement->RotationButton()->GetText(), "Rotation disabled");
  ed.rotationEnabled = true;

  // The properties of one of m1's own units.
  Entity* unit = thePlayerTable().records[0].first_entity;
  ASSERT_NE(unit, nullptr);
  ed.SelectObject(unit);
  EditorPropertiesWindow* properties = OpenEditorPropertiesWindow();
  EXPECT_EQ(ed.toolWindow, properties);  // the placement window went
  screen.Snapshot("properties");
  EXPECT_TRUE(screen.Drawn(properties));
  EXPECT_GT(screen.LightPixels(properties->OwnerList()), 20);
  EXPECT_GT(screen.LightPixels(properties->HealthField()), 10);

  // Visual settings with m1's sky and sun, the noon preview.
  ed.textureNames[0].Add("sky");
  ed.textureNames[1].Add("sun");
  EditorVisualWindow* visual = OpenEditorVisualWindow();
  visual->PreviewList()->SetSelection(2);
  visual->PreviewList()->selectionCallback(visual->PreviewList(), visual->PreviewList()->callbackData);
  screen.Snapshot("visual");
  EXPECT_EQ(ed.mode, 18);
  EXPECT_EQ(ed.previewTime, theMapEnvironment().day_length * 0.5f);
  EXPECT_GT(screen.LightPixels(visual->SkyList()), 10);
  EXPECT_GT(screen.LightPixels(visual->PreviewList()), 10);
  ed.textureNames[0].Clear();
  ed.textureNames[1].Clear();

  // The sound windows: m1's sources get their markers while their window is open.
  const int envSources = theSoundManager().GetEnvSourceCount();
  const int rndSources = static_cast<int>(theSoundManager().randomPoints.size());
  ASSERT_GE(envSources, 1);
  ASSERT_GE(rndSources, 1);
  // A place the registry holds off the screen.
  preg::CreateKey(preg::Root::CurrentUser, kEditorRegistryKey);
  preg::SetDword(preg::Root::CurrentUser, kEditorRegistryKey, "SoundWindow_X", 100000u);
  preg::SetDword(preg::Root::CurrentUser, kEditorRegistryKey, "SoundWindow_Y", 40u);
  EditorSoundWindow* env = OpenEditorSoundWindow(MapEditor::kEnvSounds);
  ASSERT_TRUE(env->SelectByName("_environment"));
  // A source beside m1's first unit, looked at from a little above: its marker stands in the world.
  const Entity* tank = thePlayerTable().records[0].first_entity;
  while (tank && tank->tmpl->kind != TEMPLATE_UNIT) tank = tank->next;
  ASSERT_NE(tank, nullptr);
  const float mx = float(tank->props.x), mz = float(tank->props.y + 40);
  GameView& view = theGameView();
  view.yaw = 0.0f;
  view.pitch = 0.6f;
  view.PlaceCamera(Vec3{mx, float(tank->props.height) + 160.0f * std::sin(0.6f), mz - 160.0f * std::cos(0.6f)});
  screen.WorldSnapshot("env_sounds");
  const std::vector<uint32_t> before = screen.px;
  env->ClickCell(0);
  ASSERT_EQ(env->AddAt(mx, mz), envSources);
  screen.WorldSnapshot("env_sounds");
  // The marker stands at the centre of the view, below the window.
  int changed = 0;
  for (int y = 300; y < 500; ++y)
    for (int x = 300; x < 500; ++x) changed += (before[size_t(y) * kW + x] & 0xFFFFFF) != (screen.px[size_t(y) * kW + x] & 0xFFFFFF);
  EXPECT_GT(changed, 50);
  EXPECT_EQ(ed.mode, 19);
  EXPECT_EQ(Count(0, "EnvSound"), envSources + 1);
  EXPECT_STREQ(env->Cell(0)->GetText(), "ocean_01.wav");  // the "water" folder's first
  EXPECT_GT(screen.LightPixels(env->FarField()), 5);
  {
    // Pulled back onto the screen.
    const GuiRect r = env->ScreenRect();
    EXPECT_GT(r.left, 16);
    EXPECT_LT(r.right, kW);
    EXPECT_EQ(r.top, 40);
  }
  EditorSoundWindow* rnd = OpenEditorSoundWindow(MapEditor::kRandomSounds);
  ASSERT_TRUE(rnd->SelectByName("_random"));
  screen.Snapshot("random_sounds");
  EXPECT_EQ(ed.mode, 20);
  EXPECT_EQ(Count(0, "EnvSound"), 0);
  EXPECT_EQ(Count(0, "RndSound"), rndSources);
  EXPECT_STREQ(rnd->Cell(0)->GetText(), "bird.wav");
  EXPECT_GT(screen.LightPixels(rnd->FlagButton(0)), 5);
  EXPECT_FALSE(rnd->NearField()->IsShown());

  // Colour layers: m1's own and a new one.
  const int layers = theMapEnvironment().layer_count;
  EditorLayersWindow* layerWindow = OpenEditorLayersWindow();
  ASSERT_TRUE(layerWindow->AddLayer());
  screen.Snapshot("layers");
  EXPECT_EQ(Count(0, "RndSound"), 0);
  EXPECT_EQ(theMapEnvironment().layer_count, layers + 1);
  EXPECT_STREQ(layerWindow->Caption()->GetText(), "Layer (120.0m)");
  EXPECT_GT(screen.LightPixels(layerWindow->Caption()), 20);
  EXPECT_GT(screen.LightPixels(layerWindow->HeightField()), 5);

  // Briefing.
  EditorBriefingWindow* briefing = OpenEditorBriefingWindow();
  screen.Snapshot("briefing");
  EXPECT_EQ(ed.mode, 26);
  for (const GuiTextButton* b : {briefing->StartButton(), briefing->StopButton(), briefing->SaveButton()})
    EXPECT_GT(screen.LightPixels(b), 10) << b->GetText();
  EXPECT_EQ(screen.At(5, 5), kClear);
}

}  // namespace
