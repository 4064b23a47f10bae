// The demo cursor set fills the 19 slots: texture cursors from its "res" file, or the hardware
// cursor file when the settings ask for hardware cursors.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/RegistryKey.h"
#include "gui/GuiManager.h"
#include "platform/registry/Registry.h"
#include "screens/CursorSet.h"
#include "support/DemoDevice.h"
#include "support/TestSupport.h"

namespace {

TEST(CursorSet, DemoSetFillsTheSlots) {
  testsupport::TempProgramDir dir;
  preg::SetRegistryDir(dir.path() + "/registry");
  ASSERT_TRUE(testsupport::MountDemoArchive());
  GuiManager& gui = theGuiManager();

  ASSERT_EQ(LoadCursorSet("data\\layout\\cursors\\default"), 0);
  for (int slot = 0; slot < GuiManager::kCursorSlots; ++slot) {
    const CursorRecord* r = gui.GetCursorSlot(slot);
    ASSERT_NE(r, nullptr) << slot;
    EXPECT_EQ(r->frames.size(), 2u) << slot;
    EXPECT_EQ(r->hardwareCursor, nullptr) << slot;
  }
  EXPECT_EQ(gui.GetCursorSlot(0)->hotspotX, 0.0f);
  EXPECT_EQ(gui.GetCursorSlot(1)->loopBackFrame, 1);
  EXPECT_EQ(gui.GetCursorSlot(GuiManager::kOverlayCursor)->frameTimes, (std::vector<int>{0, 0}));
  EXPECT_EQ(LoadCursorSet("data\\layout\\cursors\\missing"), 1);
  EXPECT_NE(gui.GetCursorSlot(0), nullptr);  // a set that fails to parse leaves the old one

  ASSERT_TRUE(preg::CreateKey(preg::Root::CurrentUser, kSettingsKey));
  ASSERT_TRUE(preg::SetDword(preg::Root::CurrentUser, kSettingsKey, "UseHwCursor", 1));
  ASSERT_TRUE(preg::SetDword(preg::Root::CurrentUser, kSettingsKey, "UseColorCursor", 1));
  ASSERT_EQ(LoadCursorSet("data\\layout\\cursors\\default"), 0);
  ASSERT_NE(gui.GetCursorSlot(0), nullptr);
  EXPECT_NE(gui.GetCursorSlot(0)->hardwareCursor, nullptr);
  EXPECT_EQ(gui.GetCursorSlot(1), nullptr);  // the demo set has one hardware cursor
  EXPECT_EQ(gui.GetCursorSize(), 32);
  ASSERT_TRUE(preg::SetDword(preg::Root::CurrentUser, kSettingsKey, "UseColorCursor", 0));
  EXPECT_EQ(LoadCursorSet("data\\layout\\cursors\\default"), 1);  // no black-and-white files
  gui.FreeCursors();
}

// A kind named twice keeps its last line; the record of the first is freed (the sanitizer build
// shows the leak it was).
TEST(CursorSet, KindNamedTwiceKeepsTheLastLine) {
  testsupport::TempProgramDir dir;
  preg::SetRegistryDir(dir.path() + "/registry");
  std::ifstream in(testsupport::FixturePath("cursors/kind_named_twice.res"), std::ios::binary);
  dir.WriteFile("data/layout/cursors/twice/res", std::string(std::istreambuf_iterator<char>(in), {}));
  GuiManager& gui = theGuiManager();
  ASSERT_EQ(LoadCursorSet("data\\layout\\cursors\\twice"), 0);
  const CursorRecord* r = gui.GetCursorSlot(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->hotspotY, 0.25f);
  EXPECT_EQ(r->frameTimes, std::vector<int>{10});
  ASSERT_NE(gui.GetCursorSlot(1), nullptr);
  gui.FreeCursors();
  preg::SetRegistryDir("");
}

}  // namespace
