// Every mission of the demo archive, started as a player starts it on the GL device and run for
// some frames, finds every texture its loaders ask for: its log (kept under
// build/test-output/mission/textures) names none that the texture cache could not create. The
// user path overlay draws with the four path textures the mission loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d7/GlSystem.h"
#include "render/CrTextureCache.h"
#include "screens/UserPathTool.h"
#include "services/FileLibrary.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::string> ArchiveDirs(const std::string& dir) {
  std::vector<std::string> out;
  FileFindState* state = nullptr;
  while (theFileLibrary().FindDirs(dir.c_str(), "*", &state)) {
    const char* n = FileLibrary::FindName(state);
    if (n && *n && std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0 &&
        std::find(out.begin(), out.end(), n) == out.end())
      out.emplace_back(n);
  }
  return out;
}

// The names of "crTGet: failed to create DIR\NAME" lines.
std::set<std::string> MissingTextures(const std::string& log) {
  std::set<std::string> names;
  const std::string key = "crTGet: failed to create ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    const size_t begin = at + key.size(), end = log.find('\n', begin);
    names.insert(log.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
  }
  return names;
}

// The loader asks for the logos "player0" to "player7" of data\temp for every mission, but they
// are written only for a mission that names them (its add_player_icon lines) or by the network
// room's logo copy; a single game without them has none, and the logo nodes draw without.
bool MayBeAbsent(const std::string& name) {
  return name.size() == std::strlen("data\\temp\\player0") && name.rfind("data\\temp\\player", 0) == 0 &&
         name.back() >= '0' && name.back() <= '7';
}

TEST(MissionTextures, EveryDemoMissionFindsTheTexturesItLoads) {
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::vector<std::pair<std::string, std::string>> missions;
  for (const std::string& s : ArchiveDirs("data\\scenarios"))
    for (const std::string& m : ArchiveDirs("data\\scenarios\\" + s))
      if (theFileLibrary().FileExists(("data\\scenarios\\" + s + "\\" + m + "\\mission.def").c_str()))
        missions.emplace_back(s, m);
  ASSERT_GE(missions.size(), 4u);
  for (const auto& [scenario, mission] : missions) {
    SCOPED_TRACE(scenario + "\\" + mission);
    // A mission's end unmounts the archive.
    ASSERT_TRUE(testsupport::MountDemoArchive());
    std::string log;
    {
      testsupport::DemoMissionOptions options;
      options.scenario = scenario;
      options.mission = mission;
      options.aiLogFiles = false;
      testsupport::DemoMission run(options, d3d7::GlSystem(d3d7::GlMode::Headless), &log, 640, 480);
      ASSERT_TRUE(run.started) << log;
      ASSERT_TRUE(run.Run(testsupport::RunLimits::Frames(30)));
      // Point, free point, dash and return mark, as the loader takes them.
      const UserPathTool& tool = theUserPathTool();
      EXPECT_EQ(tool.texPathPoint, crTFind("data\\textures", "userpath0"));
      EXPECT_EQ(tool.texFreePathPoint, crTFind("data\\textures", "userpath1"));
      EXPECT_EQ(tool.texPathDash, crTFind("data\\textures", "userpath2"));
      EXPECT_EQ(tool.texReturnMark, crTFind("data\\textures", "turnpoint"));
      EXPECT_GE(tool.texPathDash, 0);
    }
    std::ofstream(testsupport::TestOutputDir("mission/textures") + "/" + scenario + "_" + mission + "_log.txt") << log;
    std::string missing;
    for (const std::string& name : MissingTextures(log))
      if (!MayBeAbsent(name)) missing += name + "\n";
    EXPECT_EQ(missing, "");
  }
}

}  // namespace
