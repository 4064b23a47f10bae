// The map editor's terrain tool windows over the running demo mission m1 on headless OpenGL, one
// picture each under build/test-output/editor/; the checks look at a few pixels and at what the
// windows' controls do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EditorScreen.h"
#include "editor/EditorTerrainWindows.h"
#include "editor/MapEditor.h"
#include "gui/GuiButton.h"
#include "gui/GuiChooseDialogs.h"
#include "gui/GuiLabel.h"
#include "gui/GuiManager.h"
#include "gui/GuiSlider.h"
#include "gui/GuiStringList.h"
#include "gui/GuiTextField.h"
#include "platform/registry/Registry.h"
#include "render/CrFont.h"
#include "render/CrText.h"
#include "render/StartupFonts.h"
#include "services/TextDatabase.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "tools/mkdemo/EditorTerrainDataGen.h"

namespace {

using editortest::kH;
using editortest::kW;
// Walks through the terrain tool windows in one long test, so that the demo mission is started
// once. A window is opened and worked through its controls, then drawn with Snapshot, and after
// that a few pixels are read. The steps depend on their order: opening a tool closes the one
// before it, and the colouring window is opened a second time to find the position it saved.
// Pixels outside a window must still have the clear colour defined here.
constexpr uint32_t kClear = 0x203040;

// The colouring settings go back to their defaults after the test.
struct TerrainEditorScreen : editortest::EditorScreen {
  TerrainEditorScreen() : EditorScreen(kClear) {}
  // Runs before the base destructor, which closes the tool window and resets the editor. The
  // editor is shared by the whole test program, so colours and brushes changed here would
  // otherwise reach other tests.
  ~TerrainEditorScreen() {
    MapEditor& editor = theMapEditor();
    editor.SetColor(255, 255, 255);
    editor.colorRadius = 2;
    editor.colorFalloff = 4;
    editor.detailTexture.clear();
    editor.MakeRoundBrush(11, 3);
    editor.brushName = "Default - 11x11";
  }
  // Compares the three 8-bit channels one by one; a difference equal to the tolerance still
  // passes.
  static bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
  }
};

TEST(EditorTerrainPicture, EachTerrainToolWindowOverM1) {
  TerrainEditorScreen screen;
  ASSERT_TRUE(screen.ready) << "no headless OpenGL context or no demo archive (run `make build`)";
  MapEditor& editor = theMapEditor();

  // The demo brush comes from the archive, byte for byte.
  ASSERT_EQ(editor.LoadBrush(kDemoBrush), 0);
  ASSERT_EQ(editor.brushWidth, kDemoBrushWidth);
  ASSERT_EQ(editor.brushHeight, kDemoBrushHeight);
  for (int y = 0; y < kDemoBrushHeight; ++y)
    for (int x = 0; x < kDemoBrushWidth; ++x)
      EXPECT_EQ(editor.brushMask[size_t(y * kDemoBrushWidth + x)], DemoBrushByte(x, y)) << x << "," << y;

  // ---- Colouring ----
  EditorColoringWindow* colour = OpenColoringWindow();
  EXPECT_EQ(editor.mode, 6);
  EXPECT_EQ(editor.toolWindow, colour);
  EXPECT_STREQ(colour->GetTitle(), "Terrain coloring");
  EXPECT_EQ(colour->rect.left, 16);  // nothing remembered yet
  ASSERT_GE(colour->templates->GetCount(), 1);
  EXPECT_GE(colour->templates->FindAndSelect(kDemoColorTemplate), 0);
  // FindAndSelect is followed by the callback, called by hand, which loads the template into the
  // channel fields.
  colour->templates->selectionCallback(colour->templates, colour->templates->callbackData);
  EXPECT_EQ(colour->channels[0]->Text(), "200");
  EXPECT_EQ(colour->channels[2]->Text(), "90");
  // Typed values: above 255 becomes "255".
  colour->channels[0]->Edit("300");
  EXPECT_EQ(colour->channels[0]->Text(), "255");
  // Only the first channel was typed over; the other two still hold the template's 160 and 90.
  EXPECT_EQ(editor.colorWord, (255u << 16) + (160u << 8) + 90u);
  // The sliders stay ordered.
  colour->radius->SetValue(9.0f);
  EXPECT_EQ(colour->falloff->GetValue(), 9.0f);
  colour->falloff->SetValue(5.0f);
  EXPECT_EQ(colour->radius->GetValue(), 5.0f);
  EXPECT_STREQ(colour->radiusValue->GetText(), "5");
  colour->falloff->SetValue(12.0f);
  screen.Snapshot("coloring");
  {
    const GuiRect s = colour->swatch->ScreenRect();
    // 0xFFA05A is the colour set above, 255, 160, 90. The tolerance of 8 per channel allows for
    // small differences in drawing.
    EXPECT_TRUE(TerrainEditorScreen::Near(screen.At((s.left + s.right) / 2, (s.top + s.bottom) / 2), 0xFFA05A, 8))
        << std::hex << screen.At((s.left + s.right) / 2, (s.top + s.bottom) / 2);
    EXPECT_GT(screen.LightPixels(colour->channels[0], 150), 5);
    // A point 10 pixels left of the window shows that nothing is drawn outside it there.
    EXPECT_EQ(screen.At(colour->rect.left - 10, colour->rect.top + 40), kClear);
  }
  // The place is remembered for the next time.
  colour->rect = GuiRect{300, 200, 300 + EditorColoringWindow::kWidth - 1, 200 + EditorColoringWindow::kHeight - 1};
  SelectCopyMode();  // mode 12 has no window: the colouring window goes
  EXPECT_EQ(editor.mode, 12);
  EXPECT_EQ(editor.toolWindow, nullptr);
  uint32_t x = 0;
  EXPECT_TRUE(preg::GetDword(preg::Root::CurrentUser, kEditorRegistryKey, "ColorWindow_X", &x));
  EXPECT_EQ(x, 300u);
  // The old pointer died with the mode change, so it is replaced before it is used again.
  colour = OpenColoringWindow();
  EXPECT_EQ(colour->rect.left, 300);
  EXPECT_EQ(colour->rect.top, 200);
  // "Cancel" closes it.
  colour->cancelButton->OnMouseButton(0, 1, 2, 2);
  EXPECT_EQ(editor.toolWindow, nullptr);
  EXPECT_EQ(theGuiManager().FindWindow(colour), -1);

  // ---- Tile detail ----
  EditorTileDetailWindow* detail = OpenTileDetailWindow();
  EXPECT_EQ(editor.mode, 9);
  EXPECT_STREQ(detail->GetTitle(), "Tile detail");
  EXPECT_STREQ(detail->help->GetText(), "Press 'D' to change detail and\n'F' to change direction for\nlow detail tile");
  EXPECT_STREQ(detail->current->GetText(), "Current tile:");
  screen.Snapshot("tile_detail");
  EXPECT_GT(screen.LightPixels(detail->help, 150), 40);
  EXPECT_GT(screen.LightPixels(detail->current, 150), 10);

  // ---- Detail textures ----
  GuiTileChooseDialog* textures = OpenDetailTexturesWindow();
  EXPECT_EQ(editor.mode, 11);
  EXPECT_EQ(theGuiManager().FindWindow(detail), -1);  // the previous tool window went
  EXPECT_EQ(textures->GetDirectory(), "data\\tiles\\detail");
  ASSERT_GE(textures->GetEntryCount(), 3);
  textures->ClickCell(0);
  // The editor keeps the texture's name without the last four characters, the length of a dot and
  // a three-letter extension.
  EXPECT_EQ(editor.detailTexture, std::string(textures->GetEntryName(0)).substr(0, std::string(textures->GetEntryName(0)).size() - 4));
  screen.Snapshot("detail_textures");
  {
    // The first cell shows a texture, not the clear colour.
    const GuiRect r = textures->Cell(0)->ScreenRect();
    EXPECT_NE(screen.At((r.left + r.right) / 2, (r.top + r.bottom) / 2), kClear);
  }

  // ---- Water question ----
  GuiWindow* water = OpenWaterQuestion();
  EXPECT_EQ(editor.mode, 10);
  // The question is not registered as the tool window, so opening the next tool would not close
  // it. That is why it is removed by hand below.
  EXPECT_EQ(editor.toolWindow, nullptr);
  EXPECT_STREQ(water->GetTitle(), "Confirmation dialog");
  screen.Snapshot("water_question");
  EXPECT_GT(screen.LightPixels(water, 150), 100);
  theGuiManager().RemoveWindow(water, 1);

  // ---- Resources ----
  EditorResourceWindow* resources = OpenResourceWindow(14);
  EXPECT_EQ(editor.mode, 14);
  // A land cell of m1: the first cluster with cells.
  unsigned gx = 0, gy = 0;
  // gx doubles as the found flag and ends both loops. It cannot be 0 after a hit, since 20 is
  // added even in column 0. A cluster is 64 grid points wide, and the offsets 20 and 36 lie inside
  // it.
  for (int cx = 0; cx < 256 && !gx; ++cx)
    for (int cy = 0; cy < 256 && !gx; ++cy)
      if (GridCluster* c = theGrid->get_cluster_at(cx, cy); c && c->cells) {
        gx = unsigned(cx) * 64 + 20;
        gy = unsigned(cy) * 64 + 36;
      }
  ASSERT_NE(gx, 0u);
  // The cell is chosen first, because the sliders write to the cell being shown.
  resources->ShowCell(gx, gy);
  // A slider step is worth 100: 3 gives 300 of the second resource and 12 gives 1200 of the first.
  resources->sliders[1]->SetValue(3.0f);
  resources->sliders[0]->SetValue(12.0f);
  EXPECT_STREQ(resources->values[1]->GetText(), "300");
  EXPECT_STREQ(resources->readout->GetText(),
               "Current square: Iron: 1200, Aldinium: 300 (I: 1200.0000, A: 300.0000)");
  // Setting the deposit by slider also puts one mark on the cell.
  EXPECT_EQ(editor.CountResourceMarks(gx, gy, MapEditor::kAldinium), 1);
  screen.Snapshot("resources");
  EXPECT_GT(screen.LightPixels(resources->readout, 150), 40);
  EXPECT_EQ(screen.At(resources->ScreenRect().right + 10, resources->ScreenRect().top + 10), kClear);
}

}  // namespace
