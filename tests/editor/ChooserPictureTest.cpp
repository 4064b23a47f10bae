// Each chooser of the map editor opened over the demo data on headless OpenGL, one picture each
// under build/test-output/editor/; the checks look at a few cells.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../gui/GuiPictureFixture.h"
#include "gui/GuiButton.h"
#include "gui/GuiChooseDialogs.h"
#include "gui/GuiLabel.h"
#include "gui/GuiPopupMenu.h"
#include "tools/mkdemo/EditorDataGen.h"
#include "support/TestSupport.h"

namespace {

struct ChooserPicture : guitest::GuiPicture {
  ChooserPicture() : GuiPicture("editor") {}
  void SetUp() override {
    GuiPicture::SetUp();
    if (HasFatalFailure()) return;
    // The cell captions use slot 1.
    ASSERT_EQ(crFontCreate(1, "data\\layout\\fonts", "normal", 5, 256), 0);
  }
  // The screen pixel of a cell's picture, clear of its frame and of the picture's diagonal.
  static GuiPoint PicturePoint(const GuiWidget* cell) {
    const GuiRect r = cell->ScreenRect();
    return {r.left + (r.right - r.left) * 3 / 4, r.top + (r.bottom - r.top) / 4};
  }
};

TEST_F(ChooserPicture, TileChooserOverTheWorkDirectory) {
  // The work set lies loose beside the archive; the test's program directory gets a copy.
  for (const DemoThumbnail& t : kDemoWorkTiles) {
    const std::string rel = std::string("data/tiles/default/tilesets.work/") + t.dir + ".tga";
    std::ifstream in(testsupport::RunDir() + "/" + rel, std::ios::binary);
    ASSERT_TRUE(in) << rel << ": run `make build` first";
    dir.WriteFile(rel, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
  }
  auto* d = new GuiTileChooseDialog(GuiRect{40, 40, 400, 330}, "default", "Tiles", false, 1, 48);
  theGuiManager().AddWindow(d);
  ASSERT_EQ(d->GetEntryCount(), int(std::size(kDemoWorkTiles)));
  EXPECT_STREQ(d->GetEntryName(0), "grass_a.tga");
  EXPECT_STREQ(d->GetEntryName(1), "Grass_b.tga");
  Snapshot("tile_chooser");
  // Sorted: grass_a, Grass_b, mud, rock, sand, Snow.
  const uint32_t colours[] = {kDemoWorkTiles[0].colour, kDemoWorkTiles[1].colour, kDemoWorkTiles[4].colour,
                              kDemoWorkTiles[2].colour};
  for (int k = 0; k < 4 && k < d->Columns() * d->Rows(); ++k) {
    const GuiPoint p = PicturePoint(d->Cell(k));
    EXPECT_TRUE(Near(At(p.x, p.y), colours[k] & 0xffffffu, 6)) << k << ": " << std::hex << At(p.x, p.y);
  }
}

TEST_F(ChooserPicture, ObjectChooserWithThumbnails) {
  auto* d = new GuiObjectChooseDialog(GuiRect{40, 40, 560, 420}, "Objects",
                                      GuiObjectChooseDialog::kUnits | GuiObjectChooseDialog::kBuildings | GuiObjectChooseDialog::kObjects, 48);
  theGuiManager().AddWindow(d);
  ASSERT_TRUE(d->SelectCategory("buildings\\economy"));
  Snapshot("object_chooser");
  int hq = -1;
  for (int k = 0; k < d->Columns() * d->Rows(); ++k)
    if (d->Cell(k)->IsShown() && std::string(d->CellCaption(k)->GetText()) == "EconomyHQ") hq = k;
  ASSERT_GE(hq, 0);
  const GuiPoint p = PicturePoint(d->Cell(hq));
  EXPECT_TRUE(Near(At(p.x, p.y), kDemoThumbnails[3].colour & 0xffffffu, 8)) << std::hex << At(p.x, p.y);
  // A template without a thumbnail shows no thumbnail colour.
  const int other = hq == 0 ? 1 : 0;
  const GuiPoint q = PicturePoint(d->Cell(other));
  EXPECT_FALSE(Near(At(q.x, q.y), kDemoThumbnails[3].colour & 0xffffffu, 8));
}

TEST_F(ChooserPicture, SoundChooserAndTheMenuBar) {
  auto* d = new GuiSoundChooseDialog(GuiRect{40, 80, 560, 330}, "Sounds", "data\\sounds");
  theGuiManager().AddWindow(d);
  ASSERT_TRUE(d->SelectByName("ambient"));
  auto* menu = new GuiPopupMenu(GuiRect{0, 0, kW - 1, 28});
  menu->SetStyle(4);
  GuiPopupMenu::Item* file = menu->AddItem("File");
  menu->AddSubItem(file, "Open");
  menu->AddItem("Terrain");
  menu->AddItem("Objects");
  menu->AddItem("Sounds");
  theGuiManager().AddWindow(menu);
  Snapshot("sound_chooser");
  EXPECT_STREQ(d->Cell(0)->GetText(), "birds_01.wav");
  // Birds in green, crickets not.
  GuiRect r0 = d->Cell(0)->ScreenRect(), r2 = d->Cell(2)->ScreenRect();
  EXPECT_GT(CountNear(r0, 0, GuiSoundChooseDialog::kGreen & 0xffffffu, 40), 5);
  EXPECT_EQ(CountNear(r2, 0, GuiSoundChooseDialog::kGreen & 0xffffffu, 40), 0);
  ASSERT_EQ(menu->Buttons().size(), 4u);
  EXPECT_GT(menu->Buttons()[1]->rect.left, menu->Buttons()[0]->rect.right);
}

}  // namespace
