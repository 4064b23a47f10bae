// The game program's setup path on the demo data, each run bounded in time: the sheet drawn under
// a display and ended by SIGTERM, and the sheet answered with its defaults where no one sees it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "support/TestSupport.h"
#include "support/ProcessWait.h"

namespace fs = std::filesystem;

namespace {

const char* kSettingsKey = "Software\\Harwick\\Korvane-TVC-VARiza\\Settings";

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Tga {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;  // rows bottom-up
  // (r, g, b) of a pixel counted from the top left.
  void At(int x, int y, int* r, int* g, int* b) const {
    size_t i = (static_cast<size_t>(height - 1 - y) * width + x) * 3;
    *b = bgr[i];
    *g = bgr[i + 1];
    *r = bgr[i + 2];
  }
};

bool ReadTga(const fs::path& p, Tga* out) {
  std::string d = ReadText(p);
  if (d.size() < 18 || d[2] != 2 || static_cast<uint8_t>(d[16]) != 24) return false;
  out->width = static_cast<uint8_t>(d[12]) | (static_cast<uint8_t>(d[13]) << 8);
  out->height = static_cast<uint8_t>(d[14]) | (static_cast<uint8_t>(d[15]) << 8);
  size_t n = static_cast<size_t>(out->width) * out->height * 3;
  if (d.size() < 18 + n) return false;
  out->bgr.assign(d.begin() + 18, d.begin() + 18 + static_cast<long>(n));
  return true;
}

class SetupProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path runDir = fs::path(pproc::ExecutableDir()) / ".." / "run";
    if (!fs::exists(runDir / "korvc") || !fs::exists(runDir / "data" / "system.fs"))
      GTEST_SKIP() << "korvc or the demo data is not built";
    root_ = dir_.path();
    fs::copy_file(runDir / "korvc", root_ / "korvc");
    fs::create_directories(root_ / "data");
    fs::copy_file(runDir / "data" / "system.fs", root_ / "data" / "system.fs");
    setenv("KORVANE_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    setenv("KORVANE_NO_SHELL", "1", 1);
    // Software GL without worker threads: fewer threads for the leak checker to stop at exit.
    setenv("LP_NUM_THREADS", "0", 1);
    unsetenv("KORVANE_NO_DIALOGS");
    unsetenv("KORVANE_SETUP_DEFAULTS");
    unsetenv("KORVANE_UI_SCREENSHOT");
    preg::SetRegistryDir((root_ / "registry").string());
  }
  void TearDown() override {
    preg::SetRegistryDir("");
    for (const char* v : {"KORVANE_REGISTRY_DIR", "KORVANE_NO_SHELL", "KORVANE_SETUP_DEFAULTS", "KORVANE_UI_SCREENSHOT",
                          "LP_NUM_THREADS"})
      unsetenv(v);
  }

  bool Start(const std::vector<std::string>& args) {
    return pproc::Start((root_ / "korvc").string(), args, root_.string(), &proc_);
  }
  int WaitEnd(int timeoutMs) { return testsupport::WaitOrKill(&proc_, timeoutMs); }
  bool WaitForPath(const fs::path& p, int timeoutMs) {
    return testsupport::WaitForPathWhileRunning(proc_, p.string(), timeoutMs);
  }
  bool StoredDword(const char* name, uint32_t* v) {
    return preg::GetDword(preg::Root::CurrentUser, kSettingsKey, name, v);
  }

  testsupport::TempProgramDir dir_;
  fs::path root_;
  pproc::Process proc_;
};

TEST_F(SetupProgram, SheetIsDrawnUnderADisplayAndEndsOnSigterm) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  fs::path shot = fs::path(testsupport::TestOutputDir("setup")) / "setup_sheet.tga";
  fs::remove(shot);
  setenv("KORVANE_UI_SCREENSHOT", shot.c_str(), 1);
  ASSERT_TRUE(Start({"-setup"}));
  bool drawn = WaitForPath(shot, testsupport::kStartupTimeoutMs);
  if (drawn) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(proc_.pid, SIGTERM);
  int code = WaitEnd(testsupport::kEndTimeoutMs);
  ASSERT_TRUE(drawn) << ReadText(root_ / "logs" / "log.log");
  EXPECT_EQ(code, 0) << "the program did not end on SIGTERM";
  // SIGTERM closes the sheet as Cancel: nothing stored, no device.
  uint32_t v = 0;
  EXPECT_FALSE(StoredDword("ZBuffer", &v));
  std::string log = ReadText(root_ / "logs" / "log.log");
  EXPECT_EQ(log.find("D3D Init OK"), std::string::npos) << log;

  Tga tga;
  ASSERT_TRUE(ReadTga(shot, &tga));
  EXPECT_GE(tga.width, 450);
  EXPECT_GE(tga.height, 400);
  int r, g, b;
  // The sheet's light background near the bottom left corner.
  tga.At(4, tga.height - 4, &r, &g, &b);
  EXPECT_NEAR(r, 240, 8);
  EXPECT_NEAR(g, 240, 8);
  EXPECT_NEAR(b, 240, 8);
  // The OK button, blue, left of Cancel at the bottom right.
  tga.At(tga.width - 2 * 75 - 16 + 10, tga.height - 14, &r, &g, &b);
  EXPECT_GT(b, r + 20) << r << " " << g << " " << b;
  // Some dark text was drawn in the first page's top area.
  int dark = 0;
  for (int y = 40; y < 120; ++y)
    for (int x = 20; x < 100; ++x) {
      tga.At(x, y, &r, &g, &b);
      if (r < 80 && g < 80 && b < 80) ++dark;
    }
  EXPECT_GT(dark, 20);
}

// Nothing stored: OK on the sheet's choices opens the device and start-up goes on.
TEST_F(SetupProgram, OkWithMissingSettingsContinuesStartup) {
  setenv("KORVANE_SETUP_DEFAULTS", "1", 1);
  setenv("KORVANE_NO_DIALOGS", "1", 1);
  ASSERT_TRUE(Start({}));
  bool started = WaitForPath(root_ / "save" / "save0010", testsupport::kStartupTimeoutMs);
  kill(proc_.pid, SIGTERM);
  int code = WaitEnd(testsupport::kEndTimeoutMs);
  unsetenv("KORVANE_NO_DIALOGS");
  ASSERT_TRUE(started) << ReadText(root_ / "logs" / "log.log");
  EXPECT_EQ(code, 0);
  EXPECT_NE(ReadText(root_ / "logs" / "log.log").find("D3D Init OK\n"), std::string::npos);
  uint32_t v = 9;
  EXPECT_TRUE(StoredDword("RunWindowed", &v));
  EXPECT_EQ(v, 1u);
  EXPECT_TRUE(StoredDword("UseColorCursor", &v));
}

// -setup: OK with a working device ends the program.
TEST_F(SetupProgram, OkInSetupOnlyModeEndsTheProgram) {
  setenv("KORVANE_SETUP_DEFAULTS", "1", 1);
  setenv("KORVANE_NO_DIALOGS", "1", 1);
  ASSERT_TRUE(Start({"-setup"}));
  int code = WaitEnd(testsupport::kStartupTimeoutMs);
  unsetenv("KORVANE_NO_DIALOGS");
  EXPECT_EQ(code, 0) << "the program did not end by itself";
  std::string log = ReadText(root_ / "logs" / "log.log");
  EXPECT_EQ(log.find("D3D Init OK"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(root_ / "save" / "save0010"));
  uint32_t v = 9;
  EXPECT_TRUE(StoredDword("ZBuffer", &v));
}

}  // namespace
