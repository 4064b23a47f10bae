// The button grid's cells and input, and the automatic-move dialog that draws nothing but takes
// its rectangle's clicks.
#include <gtest/gtest.h>

#include "gui/GuiAutoMoveDialog.h"
#include "gui/GuiButtonGrid.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiServices.h"
#include "gui/GuiTestFixture.h"

namespace {

using guitest::GuiFixture;

TEST_F(GuiFixture, ButtonGridCellsAndInput) {
  auto* grid = new GuiButtonGrid(3, 2);
  int bx = 0, by = 0;
  grid->GetBorder(&bx, &by);
  // Wide enough for its last column: 33 n - 1 pixels.
  EXPECT_EQ(grid->rect.right - grid->rect.left, 98 + 2 * bx);
  EXPECT_EQ(grid->rect.bottom - grid->rect.top, 65 + 2 * by);
  grid->MoveTo(100, 50);
  EXPECT_EQ(grid->rect.left, 100);
  EXPECT_EQ(grid->rect.right, 100 + 98 + 2 * bx);
  grid->MoveTo(10, 5);  // moves by, keeping the size
  EXPECT_EQ(grid->rect.left, 110);
  EXPECT_EQ(grid->rect.top, 55);
  EXPECT_EQ(grid->rect.right - grid->rect.left, 98 + 2 * bx);

  auto* last = new guitest::Probe(&log, "last", GuiRect{0, 0, 0, 0});
  grid->AddButton(last, 2, 1);
  EXPECT_EQ(last->rect.left, bx + 66);
  EXPECT_EQ(last->rect.top, by + 33);
  EXPECT_EQ(last->rect.right, bx + 98);
  theGuiManager().AddWindow(grid);

  // The right edge of the last column takes its click.
  GuiManager& gui = theGuiManager();
  gui.SetMousePos(110 + 2 * bx + 97, 55 + 2 * by + 40);
  EXPECT_TRUE(gui.OnMouseButton(0, 1));
  EXPECT_EQ(Take(), (std::vector<std::string>{"last:enter", "last:button01"}));
  // An empty cell: the grid swallows the click.
  gui.SetMousePos(110 + 2 * bx + 5, 55 + 2 * by + 5);
  Take();
  EXPECT_TRUE(gui.OnMouseButton(0, 1));
  EXPECT_TRUE(gui.OnMouseWheel(1.0f));
  EXPECT_EQ(Take(), (std::vector<std::string>{}));
}

TEST_F(GuiFixture, AutoMoveDialogCancelsFromItsInvisibleButton) {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  auto* dialog = new GuiAutoMoveDialog(GuiRect{4, h - 142, 132, h - 42});
  dialog->SetStyle(0);
  theGuiManager().AddWindow(dialog);
  theHud().autoMoveDialog = dialog;
  FrameRequests& req = theFrameRequests();
  req.autoMove = req.autoMoveDialogOpen = true;

  ASSERT_NE(dialog->cancelButton, nullptr);
  EXPECT_EQ(dialog->cancelButton->GetId(), 0x20000BA);
  const GuiRect b = dialog->cancelButton->rect;
  EXPECT_EQ(b.right - b.left, 32);
  EXPECT_EQ(b.left, (128 - 32) / 2);
  EXPECT_EQ(b.top, 100 - 48);
  EXPECT_EQ(dialog->Draw(nullptr), 0);

  // A click outside the button but inside the rectangle is taken and changes nothing.
  GuiManager& gui = theGuiManager();
  gui.SetMousePos(8, h - 138);
  EXPECT_TRUE(gui.OnMouseButton(0, 1));
  EXPECT_TRUE(req.autoMove);
  // Where the button lies, the click cancels the move and the dialog goes.
  const GuiRect s = dialog->cancelButton->ScreenRect();
  gui.SetMousePos(s.left + 10, s.top + 10);
  gui.OnMouseButton(0, 1);
  gui.OnMouseButton(0, 0);
  EXPECT_FALSE(req.autoMove);
  EXPECT_FALSE(req.autoMoveDialogOpen);
  EXPECT_EQ(theHud().autoMoveDialog, nullptr);
  EXPECT_EQ(gui.WindowCount(), 0);
}

}  // namespace
