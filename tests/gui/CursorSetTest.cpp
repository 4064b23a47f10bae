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
#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"
#include "support/DemoDevice.h"
#include "support/LogCapture.h"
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
  EXPECT_EQ(gui.GetCursorSize(), 32);
  // The demo sets have every kind: no choice of the game leaves the player without a cursor.
  for (int bw = 0; bw < 2; ++bw) {
    ASSERT_TRUE(preg::SetDword(preg::Root::CurrentUser, kSettingsKey, "UseColorCursor", bw ? 0 : 1));
    ASSERT_EQ(LoadCursorSet("data\\layout\\cursors\\default"), 0);
    for (int slot = 0; slot < GuiManager::kCursorSlots; ++slot) {
      ASSERT_NE(gui.GetCursorSlot(slot), nullptr) << slot << (bw ? " black and white" : " colour");
      EXPECT_NE(gui.GetCursorSlot(slot)->hardwareCursor, nullptr) << slot;
    }
  }
  EXPECT_FALSE(pfs::Exists("save\\cursor.cur"));
  gui.FreeCursors();
  preg::SetRegistryDir("");
}

// Hardware sets: "default" alone loads with the 18 other slots empty; without it the set fails
// even when every other kind is there.
TEST(CursorSet, HardwareSetNeedsItsDefault) {
  testsupport::TempProgramDir dir;
  preg::SetRegistryDir(dir.path() + "/registry");
  ASSERT_TRUE(testsupport::MountDemoArchive());
  std::vector<uint8_t> cur;
  ASSERT_TRUE(theFileLibrary().ReadWholeFile("data\\layout\\cursors\\default\\color\\default.cur", &cur));
  const std::string bytes(cur.begin(), cur.end());
  dir.WriteFile("data/layout/cursors/only/color/default.cur", bytes);
  for (const char* kind : {"selection", "movement", "attack", "help"})
    dir.WriteFile(std::string("data/layout/cursors/nodefault/color/") + kind + ".cur", bytes);
  ASSERT_TRUE(preg::CreateKey(preg::Root::CurrentUser, kSettingsKey));
  ASSERT_TRUE(preg::SetDword(preg::Root::CurrentUser, kSettingsKey, "UseHwCursor", 1));
  ASSERT_TRUE(preg::SetDword(preg::Root::CurrentUser, kSettingsKey, "UseColorCursor", 1));
  GuiManager& gui = theGuiManager();
  ASSERT_EQ(LoadCursorSet("data\\layout\\cursors\\only"), 0);
  int empty = 0;
  for (int slot = 0; slot < GuiManager::kCursorSlots; ++slot) empty += gui.GetCursorSlot(slot) == nullptr;
  EXPECT_EQ(empty, 18);
  EXPECT_EQ(LoadCursorSet("data\\layout\\cursors\\nodefault"), 1);
  EXPECT_EQ(gui.GetCursorSlot(0), nullptr);  // the slots were freed
  EXPECT_FALSE(pfs::Exists("save\\cursor.cur"));
  gui.FreeCursors();
  preg::SetRegistryDir("");
}

// Texture sets: frames, durations and the loop frame from one command; broken commands are
// skipped with a line; broken files keep the old cursors.
TEST(CursorSet, TextureCommandsAndBrokenFiles) {
  testsupport::TempProgramDir dir;
  preg::SetRegistryDir(dir.path() + "/registry");
  std::string many;
  for (int i = 0; i < 120; ++i) many += " 5";
  dir.WriteFile("data/layout/cursors/t/res", "cursors\n{\n  default 0 0 \"d\" 10;\n  attack 8 8 \"base\" 100 100 \"marker\" 50 50;\n"
                                               "  movement 1 1 \"m\";\n  help 0 0 \"h\"" + many + ";\n}\n");
  dir.WriteFile("data/layout/cursors/two/res", "cursors\n{\n default 0 0 \"d\" 1;\n}\ncursors\n{\n}\n");
  GuiManager& gui = theGuiManager();
  testsupport::LogCapture log;
  ASSERT_EQ(LoadCursorSet("data\\layout\\cursors\\t"), 0);
  const CursorRecord* attack = gui.GetCursorSlot(4);
  ASSERT_NE(attack, nullptr);
  EXPECT_EQ(attack->frameTimes, (std::vector<int>{100, 100, 50, 50}));
  EXPECT_EQ(attack->loopBackFrame, 2);
  EXPECT_EQ(attack->frames.size(), 4u);
  EXPECT_EQ(gui.GetCursorSlot(3), nullptr);  // three parameters
  EXPECT_NE(log.text.find("cursor syntax error> "), std::string::npos) << log.text;
  ASSERT_NE(gui.GetCursorSlot(18), nullptr);
  EXPECT_EQ(gui.GetCursorSlot(18)->frameTimes.size(), 100u);
  EXPECT_NE(log.text.find("OK\n"), std::string::npos);
  // Structural errors leave the set in place.
  EXPECT_EQ(LoadCursorSet("data\\layout\\cursors\\two"), 1);
  EXPECT_NE(log.text.find("res file has invalid block count or block params: bc = 2\n"), std::string::npos);
  EXPECT_EQ(LoadCursorSet("data\\layout\\cursors\\none"), 1);
  EXPECT_NE(log.text.find("Parser exited with syntax error: "), std::string::npos);
  EXPECT_EQ(gui.GetCursorSlot(4), attack);
  gui.FreeCursors();
  preg::SetRegistryDir("");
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
