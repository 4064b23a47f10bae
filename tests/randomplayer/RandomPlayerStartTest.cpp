// The random player's run is skipped (exit 77, which ctest counts as skipped) only where the game
// cannot run at all: no display, or no demo data. Demo data that is there but damaged, so that the
// game's start-up fails, is a failed run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The random player's exit code and output on that archive.
int RunOn(const std::string& archive, const std::string& out, std::string* output) {
  const std::string log = out + "/output.txt";
  const std::string cmd = std::string("SDL_AUDIODRIVER=dummy '") + KORV_RANDOM_PLAYER + "' --seconds 1 --archive '" +
                          archive + "' --out '" + out + "/run' >'" + log + "' 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream in(log);
  output->assign(std::istreambuf_iterator<char>(in), {});
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RandomPlayerStart, DamagedDataFailsTheRunAndMissingDataSkipsIt) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const fs::path demo = fs::path(testsupport::RunDir()) / "data" / "system.fs";
  if (!fs::exists(demo)) GTEST_SKIP() << "the demo data is not built";
  testsupport::TempProgramDir dir;
  // The demo archive cut short: its table of contents is gone.
  std::string bytes(std::istreambuf_iterator<char>(std::ifstream(demo, std::ios::binary).rdbuf()), {});
  dir.WriteFile("damaged/system.fs", bytes.substr(0, 4096));
  std::string output;
  EXPECT_EQ(RunOn(dir.path() + "/damaged/system.fs", dir.path(), &output), 1) << output;
  EXPECT_NE(output.find("start-up failed"), std::string::npos) << output;
  EXPECT_EQ(RunOn(dir.path() + "/none/system.fs", dir.path(), &output), 77) << output;
}

}  // namespace
