// The demo cursor set fills the 19 slots: texture cursors from its "res" file, or the hardware
// cursor file when the settings ask for hardware cursors.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/RegistryKey.h"
#include "platform/app/Cursor.h"
#include "services/TgaImage.h"
#include "support/PngWriter.h"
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

// Every kind of every demo set has a figure of its own, in the texture cursors and in the hardware
// ones, in colour and in black and white: the attack offered over an enemy does not look like the
// move offered over ground. The sheet of all kinds goes to build/test-output/gui/cursor_kinds.png.
TEST(CursorSet, EveryKindHasAShapeOfItsOwn) {
  testsupport::TempProgramDir dir;
  preg::SetRegistryDir(dir.path() + "/registry");
  ASSERT_TRUE(testsupport::MountDemoArchive());
  ASSERT_TRUE(preg::CreateKey(preg::Root::CurrentUser, kSettingsKey));
  GuiManager& gui = theGuiManager();
  constexpr int kN = GuiManager::kCursorSlots, kCell = 36;
  static const char* const kKinds[kN] = {"default", "selection", "drag_selection", "movement", "attack",
                                         "recharge", "take_scrap", "complete_service", "get_in", "repair",
                                         "upgrade", "transform", "land", "take_off", "submerge",
                                         "emerge", "aim_target", "disable", "help"};
  struct Variant {
    const char* set;
    int hardware, colour;
  };
  const Variant variants[] = {{"default", 0, 0}, {"default", 1, 1}, {"default", 1, 0},
                              {"white", 0, 0},   {"white", 1, 1},   {"white", 1, 0}};
  constexpr int kRows = 6;
  const int sheetW = kCell * kN, sheetH = kCell * kRows;
  std::vector<uint32_t> sheet(size_t(sheetW) * sheetH, 0xff808080u);
  for (int row = 0; row < kRows; ++row) {
    const Variant& v = variants[row];
    SCOPED_TRACE(std::string(v.set) + (v.hardware ? (v.colour ? " colour" : " black and white") : " texture"));
    ASSERT_TRUE(preg::SetDword(preg::Root::CurrentUser, kSettingsKey, "UseHwCursor", uint32_t(v.hardware)));
    ASSERT_TRUE(preg::SetDword(preg::Root::CurrentUser, kSettingsKey, "UseColorCursor", uint32_t(v.colour)));
    const std::string path = std::string("data\\layout\\cursors\\") + v.set;
    ASSERT_EQ(LoadCursorSet(path.c_str()), 0);
    std::vector<std::vector<uint32_t>> images(kN);
    for (int slot = 0; slot < kN; ++slot) {
      std::vector<uint32_t>& img = images[size_t(slot)];
      if (v.hardware) {
        const CursorRecord* r = gui.GetCursorSlot(slot);
        ASSERT_NE(r, nullptr) << kKinds[slot];
        const papp::CursorImage* ci = papp::CursorImageOf(r->hardwareCursor);
        ASSERT_NE(ci, nullptr) << kKinds[slot];
        ASSERT_EQ(ci->width, 32);
        ASSERT_EQ(ci->height, 32);
        img = ci->pixels;
      } else {
        TgaImage tga;
        ASSERT_EQ(tga.Load((path + "\\" + kKinds[slot] + "00.tga").c_str()), TgaImage::kOk) << kKinds[slot];
        ASSERT_EQ(tga.Header().width, 32);
        ASSERT_EQ(tga.Header().height, 32);
        ASSERT_EQ(tga.Header().bitsPerPixel, 32);
        const uint8_t* p = tga.Pixels();
        for (int i = 0; i < 32 * 32; ++i, p += 4)
          img.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
      }
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          const uint32_t c = img[size_t(y) * 32 + size_t(x)];
          if (c >> 24) sheet[size_t(row * kCell + 2 + y) * sheetW + size_t(slot * kCell + 2 + x)] = c | 0xff000000u;
        }
    }
    // The figure is what a player sees whatever its colour: the opaque pixels.
    auto differ = [&](int a, int b) {
      int n = 0;
      for (size_t i = 0; i < 32 * 32; ++i) n += (images[size_t(a)][i] >> 24 != 0) != (images[size_t(b)][i] >> 24 != 0);
      return n;
    };
    for (int a = 0; a < kN; ++a)
      for (int b = a + 1; b < kN; ++b) EXPECT_GE(differ(a, b), 24) << kKinds[a] << " and " << kKinds[b] << " look alike";
    // The attack cursor's cross hairs reach out past its ring, to the right of the hotspot; the
    // move cursor has nothing there.
    EXPECT_NE(images[4][16 * 32 + 29] >> 24, 0u);
    EXPECT_EQ(images[3][16 * 32 + 29] >> 24, 0u);
  }
  EXPECT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("gui") + "/cursor_kinds.png", uint32_t(sheetW),
                                    uint32_t(sheetH), sheet.data()));
  gui.FreeCursors();
  preg::SetRegistryDir("");
}

}  // namespace
