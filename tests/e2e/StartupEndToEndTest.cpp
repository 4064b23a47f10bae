// The game program on the demo data: started in a program directory of its own, run for a few
// seconds, ended by SIGTERM. Every wait is bounded, with or without a display.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "support/TestSupport.h"
#include "support/ProcessWait.h"

namespace fs = std::filesystem;

namespace {

const char* kSettings = "Software\\Harwick\\Korvane-TVC-VARiza\\Settings";

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class GameProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path runDir = fs::path(pproc::ExecutableDir()) / ".." / "run";
    korvc_ = runDir / "korvc";
    archive_ = runDir / "data" / "system.fs";
    if (!fs::exists(korvc_) || !fs::exists(archive_)) GTEST_SKIP() << "korvc or the demo data is not built";
    root_ = dir_.path();
    fs::copy_file(korvc_, root_ / "korvc");
    fs::create_directories(root_ / "data");
    fs::copy_file(archive_, root_ / "data" / "system.fs");
    setenv("KORVANE_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    setenv("KORVANE_NO_SHELL", "1", 1);
    setenv("KORVANE_NO_DIALOGS", "1", 1);
    unsetenv("KORVANE_SETUP_DEFAULTS");
    // In the sanitizer build the GL and D-Bus libraries leave blocks without usable stacks at exit,
    // which no suppression can name; the game's own code is leak-checked by the unit tests.
    std::string lsan = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
    setenv("LSAN_OPTIONS", (lsan.empty() ? std::string("detect_leaks=0") : lsan + ":detect_leaks=0").c_str(), 1);
    preg::SetRegistryDir((root_ / "registry").string());
  }
  void TearDown() override {
    preg::SetRegistryDir("");
    unsetenv("KORVANE_REGISTRY_DIR");
  }

  void StoreDisplaySettings() {
    ASSERT_TRUE(preg::CreateKey(preg::Root::CurrentUser, kSettings));
    preg::SetDword(preg::Root::CurrentUser, kSettings, "RunWindowed", 1);
    preg::SetString(preg::Root::CurrentUser, kSettings, "DirectDrawDevice", "display (Primary Display Driver)");
    preg::SetString(preg::Root::CurrentUser, kSettings, "Direct3DDevice", "Direct3D HAL");
    preg::SetString(preg::Root::CurrentUser, kSettings, "GraphicsMode", "640x480");
    preg::SetDword(preg::Root::CurrentUser, kSettings, "ZBuffer", 0);
    preg::SetDword(preg::Root::CurrentUser, kSettings, "RenderDepth", 0);
    preg::SetDword(preg::Root::CurrentUser, kSettings, "Refresh", 0);
  }

  bool Start() { return pproc::Start((root_ / "korvc").string(), {}, root_.string(), &proc_); }

  int WaitEnd(int timeoutMs) { return testsupport::WaitOrKill(&proc_, timeoutMs); }

  bool WaitForPath(const fs::path& p, int timeoutMs) {
    return testsupport::WaitForPathWhileRunning(proc_, p.string(), timeoutMs);
  }

  void ExpectLogsClosed() {
    for (const char* name : {"fatal.log", "log.log", "eai.log", "tai.log", "net.log", "text.log", "heap.log"}) {
      std::string text = ReadText(root_ / "logs" / name);
      EXPECT_NE(text.find("\n[Open]  "), std::string::npos) << name;
      size_t close = text.rfind("\n[Close]  ");
      EXPECT_NE(close, std::string::npos) << name;
      if (close != std::string::npos) {
        EXPECT_EQ(text.find('\n', close + 10), text.size() - 2) << name;
      }
    }
  }

  testsupport::TempProgramDir dir_;
  fs::path root_, korvc_, archive_;
  pproc::Process proc_;
};

TEST_F(GameProgram, RunsFramesAndEndsOnSigterm) {
  StoreDisplaySettings();
  ASSERT_TRUE(Start());
  // The save directories are made at the end of start-up.
  bool started = WaitForPath(root_ / "save" / "save0010", 30000);
  if (started) std::this_thread::sleep_for(std::chrono::seconds(2));
  kill(proc_.pid, SIGTERM);
  int code = WaitEnd(20000);
  ASSERT_TRUE(started) << ReadText(root_ / "logs" / "log.log");
  EXPECT_EQ(code, 0);
  std::string log = ReadText(root_ / "logs" / "log.log");
  EXPECT_NE(log.find("D3D Init OK\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Ending application\n"), std::string::npos) << log;
  EXPECT_NE(ReadText(root_ / "logs" / "net.log").find("\nCommandline: "), std::string::npos);
  ExpectLogsClosed();
  uint32_t version = 0;
  EXPECT_TRUE(preg::GetDword(preg::Root::LocalMachine, "Software\\Harwick\\Korvane-TVC-VARiza", "Version", &version));
  EXPECT_EQ(version, 202u);
  testsupport::TestOutputDir("startup");
  fs::copy_file(root_ / "logs" / "log.log", fs::path(testsupport::TestOutputDir("startup")) / "log.log",
                fs::copy_options::overwrite_existing);
}

TEST_F(GameProgram, WithoutSettingsOrDisplayTakesTheSetupPath) {
  const char* display = std::getenv("DISPLAY");
  std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  bool ok = Start();
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_TRUE(ok);
  int code = WaitEnd(30000);
  EXPECT_EQ(code, 0) << "the program did not end by itself";
  std::string log = ReadText(root_ / "logs" / "log.log");
  EXPECT_NE(log.find("Starting application\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("D3D Init OK"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(root_ / "save" / "save0010"));
  ExpectLogsClosed();
}

}  // namespace
