// The map editor's choosers over small directory trees written into a temporary program
// directory: what they list, in which order, what they refuse, and the paging by the wheel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/MapEditor.h"
#include "gui/GuiButton.h"
#include "gui/GuiChooseDialogs.h"
#include "gui/GuiLabel.h"
#include "gui/GuiManager.h"
#include "gui/GuiPopupMenu.h"
#include "gui/GuiScrollBar.h"
#include "gui/GuiStringList.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/FileLibrary.h"
#include "services/LogCapture.h"
#include "services/StrDup.h"
#include "support/DemoDevice.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "terrain/GridTextures.h"

namespace {

// The text must match the logged line exactly, trailing newline included, because the capture is
// searched for it.
constexpr char kTooMany[] = "GuiTileChooseDialog::GuiTileChooseDialog: too many files\n";

// Each test starts with no archive mounted and writes its own tree into dir, so the expected lists
// come from the files named in the test. A test that needs the demo archive mounts it itself. The
// mouse is parked at (-10, -10), outside the dialogs, which all start at (0, 0).
class ChooserScan : public ::testing::Test {
 protected:
  void SetUp() override {
    theFileLibrary().UnmountAll();
    theGuiManager().SetMousePos(-10, -10);
  }
  std::vector<std::string> Names(const GuiTileChooseDialog& d) const {
    std::vector<std::string> out;
    for (int i = 0; i < d.GetEntryCount(); ++i) out.push_back(d.GetEntryName(i));
    return out;
  }
  testsupport::TempProgramDir dir;
  LogCapture log;
};

TEST_F(ChooserScan, TilesBeyondTheBoundAreSkippedWithOneLineEach) {
  // Three files over the bound must give three log lines: the scan goes on after the first refusal
  // and reports each skipped file.
  constexpr int kFiles = GuiTileChooseDialog::kMaxEntries + 3;
  for (int i = 0; i < kFiles; ++i) dir.WriteFile(testsupport::Format("data/tiles/big/t%04d.tga", i), "");
  GuiTileChooseDialog d(GuiRect{0, 0, 400, 300}, "big", "Tiles", false, 2, 32);
  EXPECT_EQ(d.GetEntryCount(), GuiTileChooseDialog::kMaxEntries);
  EXPECT_EQ(log.Count(kTooMany), 3);
  EXPECT_EQ(d.GetDirectory(), "data\\tiles\\big");
}

// With alternative false, mode 1 lists the tilesets.work subdirectory and mode 2 the set's own
// directory; alternative true moves mode 2 from data/tiles to data/atiles. Only .tga files count,
// in either letter case. A plain byte order would put C.TGA before b.tga, so the mixed names show
// that the sort ignores case.
TEST_F(ChooserScan, TileListingsByModeSortedWithoutLetterCase) {
  for (const char* f : {"data/tiles/set/tilesets.work/b.tga", "data/tiles/set/tilesets.work/A.tga",
                        "data/tiles/set/tilesets.work/C.TGA", "data/tiles/set/tilesets.work/readme.txt",
                        "data/tiles/set/whole.tga", "data/atiles/set/alpha.tga"})
    dir.WriteFile(f, "");
  struct Case {
    const char* set;
    bool alternative;
    int mode;
    std::vector<std::string> names;
  } cases[] = {
      {"set", false, 1, {"A.tga", "b.tga", "C.TGA"}},
      {"set", false, 2, {"whole.tga"}},
      {"set", true, 2, {"alpha.tga"}},
      {"..", false, 2, {}},           // only a plain directory name reaches the path
      {"set\\..\\..", false, 2, {}},  // likewise
      {"set", false, 0, {}},          // no grid loaded
  };
  for (const Case& c : cases) {
    GuiTileChooseDialog d(GuiRect{0, 0, 400, 300}, c.set, "Tiles", c.alternative, c.mode, 32);
    EXPECT_EQ(Names(d), c.names) << c.set << " mode " << c.mode;
  }
  // One line for each of the two names containing "..". The mode 0 case is also empty but must not
  // log this message.
  EXPECT_EQ(log.Count("GuiTileChooseDialog::GuiTileChooseDialog: bad tile set name\n"), 2);
  // The lists are there unless the mode is 2; selecting by name ignores the case.
  GuiTileChooseDialog d(GuiRect{0, 0, 400, 300}, "set", "Tiles", false, 1, 32);
  int calls = 0;
  // The counter runs across both the SelectByName and the ClickCell below, and its final value of
  // 1 means that only one of them may run the callback.
  d.SetCallback([](GuiWidget*, void* n) { return ++*static_cast<int*>(n); }, &calls);
  d.SelectByName("c.tga");
  EXPECT_EQ(d.Selected(), 2);
  // The high half of the argument is 0 here, so the value is simply 1 and picks the second entry
  // in sorted order.
  d.ClickCell(0 * 65536 + 1);
  EXPECT_STREQ(d.GetSelectedName(), "b.tga");
  EXPECT_EQ(calls, 1);
  d.SetRotation(4);  // mode 1 keeps values up to 4
  EXPECT_EQ(d.Rotation(), 4);
  // A value past the limit falls back to 0; it is not clamped to 4.
  d.SetRotation(5);
  EXPECT_EQ(d.Rotation(), 0);
}

TEST_F(ChooserScan, ModeZeroListsTheLoadedGridsTileRecords) {
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  Grid grid("data\\scenarios\\demo\\m1", "data\\scenarios\\demo\\m1", "default");
  // The dialog reads the global grid while it is being constructed. The pointer is cleared again
  // before the first ASSERT, since a failed ASSERT leaves the function and would keep theGrid
  // pointing at a destroyed local. The grid is declared before the dialog and so outlives it.
  theGrid = &grid;
  GuiTileChooseDialog d(GuiRect{0, 0, 600, 400}, nullptr, "Tiles", false, 0, 32);
  theGrid = nullptr;
  ASSERT_EQ(d.GetEntryCount(), grid.get_tile_pack_count());
  ASSERT_GT(d.GetEntryCount(), 2);
  for (int i = 1; i < d.GetEntryCount(); ++i) EXPECT_LE(StrCmpNoCase(d.GetEntryName(i - 1), d.GetEntryName(i)), 0);
  d.SelectByName("SAND");
  ASSERT_GE(d.Selected(), 0);
  EXPECT_STREQ(d.GetEntryName(d.Selected()), "sand");
  // The frame marks exactly the selected record; captions stay empty.
  for (int k = 0; k < d.GetEntryCount() && k < d.Columns() * d.Rows(); ++k) {
    // Comparing cell k with entry k relies on the page still standing at scroll row 0.
    EXPECT_EQ(d.Cell(k)->selected, k == d.Selected()) << k;
    EXPECT_STREQ(d.CellCaption(k)->GetText(), "");
    ASSERT_NE(d.Cell(k)->tile, nullptr);
    EXPECT_STREQ(static_cast<const PackTile*>(d.Cell(k)->tile)->name, d.GetEntryName(k));
  }
}

TEST_F(ChooserScan, TheWheelStopsAtTheFirstAndTheLastRow) {
  for (int i = 0; i < 40; ++i) dir.WriteFile(testsupport::Format("data/tiles/w/t%02d.tga", i), "");
  GuiTileChooseDialog d(GuiRect{0, 0, 300, 260}, "w", "Tiles", false, 2, 40);
  // Rows needed, rounded up, less the rows visible. If the dialog had 6 columns and 4 rows, 40
  // files would need (40 + 5) / 6 = 7 rows, and the last scroll row would be 3.
  const int last = (40 + d.Columns() - 1) / d.Columns() - d.Rows();
  // The steps below need a row 1 and a row last - 1 that differ from the end they move away from.
  ASSERT_GT(last, 1);
  EXPECT_EQ(d.ScrollBar()->maximum, float(last));
  // (step, times, scroll row after)
  const struct {
    float step;
    int times, row;
  } steps[] = {{+1, 1, 0}, {-1, 1, 1}, {-1, 100, last}, {-1, 1, last}, {+1, 1, last - 1}, {+1, 100, 0}};
  // The steps share one dialog, so each starts at the row where the one before ended. A positive
  // step moves towards the first row. A hundred single steps are more than 40 files can have rows,
  // so they must run into the end.
  for (const auto& s : steps) {
    for (int i = 0; i < s.times; ++i) d.OnMouseWheel(s.step);
    EXPECT_EQ(d.Scroll(), s.row) << s.step << " x " << s.times;
    EXPECT_EQ(d.ScrollBar()->GetValue(), float(s.row));
  }
  // At the last row the page ends with hidden, emptied cells.
  d.OnMouseWheel(-100);
  for (int i = 0; i < 100; ++i) d.OnMouseWheel(-1);
  // In the same example, 40 - 3 * 6 = 22 entries remain for 24 cells, and the last two cells must
  // be hidden.
  const int shown = 40 - last * d.Columns();
  const int cells = d.Columns() * d.Rows();
  for (int k = 0; k < cells; ++k) {
    EXPECT_EQ(d.Cell(k)->IsShown(), k < shown) << k;
    if (k >= shown) {
      // An emptied caption returns a null text, unlike the captions in mode 0, which hold an empty
      // string.
      EXPECT_EQ(d.CellCaption(k)->GetText(), nullptr);
    }
  }
  // The zero-padded numbers sort in numeric order, so the number in a file name equals its entry
  // index; the example would show t18.tga.
  EXPECT_STREQ(d.CellCaption(0)->GetText(), testsupport::Format("t%02d.tga", last * d.Columns()).c_str());
}

// A directory holding a def is an item, and its parent path without the leading data becomes the
// category. The scan stops there, so tank/inner is never found, while Group, which has no def of
// its own, is searched deeper. units/empty yields no item and therefore no category.
TEST_F(ChooserScan, AnObjectDirectoryWithADefIsNotScannedFurther) {
  for (const char* f : {"data/units/tank/def", "data/units/tank/inner/def", "data/units/Group/jeep/def",
                        "data/units/Group/deeper/boat/def", "data/units/empty/readme.txt", "data/objects/tree/def",
                        "data/buildings/hq/def"})
    dir.WriteFile(f, "");
  GuiObjectChooseDialog d(GuiRect{0, 0, 400, 300}, "Objects", GuiObjectChooseDialog::kUnits | GuiObjectChooseDialog::kObjects, 32);
  std::vector<std::string> shown;
  for (int i = 0; i < d.CategoryList()->GetCount(); ++i) shown.push_back(d.CategoryList()->GetItem(i));
  // Sorting the copy keeps the test independent of the order in which the scan adds categories.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"objects", "units", "units\\Group", "units\\Group\\deeper"}));
  EXPECT_EQ(d.GetItemCount(), 4);  // tank, jeep, boat, tree: never "inner", never the buildings

  // The lookup ignores case, but GetCategory returns the listed spelling. Only tank lies directly
  // in units; jeep and boat belong to the deeper categories, so the second cell stays hidden.
  ASSERT_TRUE(d.SelectCategory("UNITS"));
  EXPECT_STREQ(d.GetCategory(), "units");
  EXPECT_TRUE(d.Cell(0)->IsShown());
  EXPECT_FALSE(d.Cell(1)->IsShown());
  EXPECT_STREQ(d.CellCaption(0)->GetText(), "tank");
  d.ClickCell(0);
  EXPECT_STREQ(d.GetSelectedName(), "tank");
  // Unlike GetCategory, this path keeps the data prefix.
  EXPECT_STREQ(d.GetSelectedCategory(), "data\\units");
  EXPECT_FALSE(d.SelectCategory("buildings"));
}

TEST_F(ChooserScan, SoundCategoriesDropTheRootAndColoursFollowTheFirstLetter) {
  for (const char* f : {"data/sounds/amb/Birds_01.wav", "data/sounds/amb/birds_02.wav", "data/sounds/amb/crickets.wav",
                        "data/sounds/amb/Frogs.wav", "data/sounds/amb/notes.txt", "data/sounds/amb/deep/rain.wav",
                        "data/sounds/top.wav"})
    dir.WriteFile(f, "");
  GuiSoundChooseDialog d(GuiRect{0, 0, 500, 300}, "Sounds", "data\\sounds");
  std::vector<std::string> shown;
  for (int i = 0; i < d.CategoryList()->GetCount(); ++i) shown.push_back(d.CategoryList()->GetItem(i));
  // Subdirectories first, then the directory's own files.
  EXPECT_EQ(shown, (std::vector<std::string>{"amb\\deep", "amb", ""}));
  // Four sounds in amb, one in amb/deep and one in the root; notes.txt is not counted.
  EXPECT_EQ(d.GetItemCount(), 6);

  ASSERT_TRUE(d.SelectByName("AMB"));
  const uint32_t other = d.StyleColour(3) | 0xFF000000u;
  // Cells show the names in lower case, whereas GetSelectedName below keeps the spelling on disk,
  // as Frogs.wav shows. Names starting with b or f are green; crickets gets the style colour with
  // full alpha.
  const struct {
    const char* text;
    uint32_t colour;
  } cells[] = {{"birds_01.wav", GuiSoundChooseDialog::kGreen},
               {"birds_02.wav", GuiSoundChooseDialog::kGreen},
               {"crickets.wav", other},
               {"frogs.wav", GuiSoundChooseDialog::kGreen}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_STREQ(d.Cell(k)->GetText(), cells[k].text) << k;
    EXPECT_EQ(d.Cell(k)->textColour, cells[k].colour) << k;
  }
  EXPECT_FALSE(d.Cell(4)->IsShown());
  d.ClickCell(3);
  EXPECT_STREQ(d.GetSelectedName(), "Frogs.wav");
  EXPECT_STREQ(d.GetSelectedCategory(), "data\\sounds\\amb");
}

TEST(PopupMenu, RebuildsItsRowAndFreesTheItemTree) {
  GuiPopupMenu menu(GuiRect{0, 0, 400, 30});
  GuiPopupMenu::Item* file = menu.AddItem("File");
  menu.AddItem("Tools");
  GuiPopupMenu::Item* sub = menu.AddSubItem(file, "Open");
  menu.AddSubItem(sub, "Recent");
  menu.AddSubItem(file, "Save");
  // The second argument names the item to insert after. The file pointer must still be valid here
  // although the row was rebuilt when Tools was added: items stay, buttons are replaced.
  menu.AddItem("Edit", file);  // after File
  ASSERT_EQ(menu.Buttons().size(), 3u);
  // If each of the three AddItem calls rebuilt the row without removing the old buttons, 1 + 2 + 3
  // = 6 children would remain.
  ASSERT_EQ(menu.GetChildCount(), 3);  // the old buttons went
  const char* order[] = {"File", "Edit", "Tools"};
  int bx, by;
  menu.GetBorder(&bx, &by);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(menu.Buttons()[size_t(i)]->GetText(), order[i]);
    EXPECT_EQ(menu.Buttons()[size_t(i)]->rect.top, by);
    if (i) {
      EXPECT_GT(menu.Buttons()[size_t(i)]->rect.left, menu.Buttons()[size_t(i) - 1]->rect.left);
    }
  }
  EXPECT_EQ(menu.Buttons()[0]->rect.left, bx);
  // A long list is freed without a deep recursion (the sanitizer run checks the rest).
  for (int i = 0; i < 2000; ++i) menu.AddSubItem(sub, "x");
}

TEST(EditorTool, AppliesByModeAndSelection) {
  UnitTemplate helperTemplate, unitTemplate;
  helperTemplate.kind = TEMPLATE_HELPER;
  unitTemplate.kind = TEMPLATE_UNIT;
  // Both markers and the plain helper share one template, so only the soundMarkers entries can
  // tell them apart.
  Entity envMarker, rndMarker, unit, helper;
  envMarker.tmpl = rndMarker.tmpl = helper.tmpl = &helperTemplate;
  unit.tmpl = &unitTemplate;
  GameServer& server = theGameServer();
  // The server is global, so ids left by other tests are dropped first. The same call at the end
  // matters because the registered entities are locals of this test.
  server.ClearEntityIds();
  const uint32_t ids[] = {0x00000101u, 0x00000102u, 0x00000103u, 0x00000104u};
  Entity* entities[] = {&envMarker, &rndMarker, &unit, &helper};
  for (int i = 0; i < 4; ++i) {
    entities[i]->props.id = ids[i];
    server.RegisterEntityId(ids[i], entities[i]);
  }
  MapEditor& editor = theMapEditor();
  // The helper's id is left out on purpose: modes 19 and 20 each demand a marker of their own
  // kind, and mode 19 must refuse a helper that is no marker.
  editor.soundMarkers = {{ids[0], 0, MapEditor::kEnvSounds}, {ids[1], 0, MapEditor::kRandomSounds}};
  theGuiManager().RemoveAllWindows();
  theGuiManager().SetMousePos(-10, -10);
  const struct {
    int mode;
    const Entity* selected;
    bool applies;
  } cases[] = {
      {15, &unit, true},       {16, &helper, true},      {17, &envMarker, true}, {15, nullptr, false},
      {18, &unit, false},      {19, &envMarker, true},   {19, &rndMarker, false}, {19, &helper, false},
      {20, &rndMarker, true},  {20, &envMarker, false},  {20, &unit, false},
  };
  for (const auto& c : cases) {
    editor.mode = c.mode;
    editor.SelectObject(const_cast<Entity*>(c.selected));
    EXPECT_EQ(EditorToolApplies(editor), c.applies) << c.mode << " " << (c.selected ? c.selected->props.id : 0);
  }
  // An object that is gone is no selection.
  editor.mode = 15;
  editor.SelectObject(&unit);
  // The entity itself still exists; dropping its id is enough to void the selection, so the
  // selected object has to be looked up by id each time.
  server.UnregisterEntityId(ids[2]);
  EXPECT_FALSE(EditorToolApplies(editor));
  editor.soundMarkers.clear();
  editor.Reset();
  server.ClearEntityIds();
}

}  // namespace
