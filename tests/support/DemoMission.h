#pragma once
// A mission of the demo archive as a player starts it: the classes registered, a device of the
// given system, the start-up data, a fixed rand() seed and stopped clocks, then the mission
// through the game server, with the general log captured, without its briefing. The caller mounts
// the demo archive first. Everything is undone on destruction.
//
// m1 on a device the caller chooses is the default. The headless form takes its options and runs
// on a device that draws and records nothing, without a display or GL, for long runs of the computer players: frames
// of the game's own driver on fixed clock steps until a condition, a turn count or a frame bound,
// then the logs, a top view of the isles and a summary under build/test-output/ai/<run name>/.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d7/RecordingSystem.h"

namespace testsupport {

class TopView;

struct DemoMissionOptions {
  std::string scenario = "demo";
  std::string mission = "m1";
  unsigned seed = 5;
  // Int game constants set after the start-up data is read, before the mission starts
  // ("EAI_IsActive", "EaiResourcesCheat", "TAI_TURN_MINIMAL_TIME", ...). EAI_IsActive is 0 unless
  // given here.
  std::vector<std::pair<std::string, int>> constants;
  // The economic and tactical AI logs (eai.log, tai.log) write their files whatever
  // GameConstants.def says.
  bool aiLogFiles = true;
  // Runs once the start-up data is loaded, just before the mission starts (on a drawing device).
  void (*beforeStart)() = nullptr;
};

// How a headless run goes on: frames of `step` seconds on both clocks, optionally with the
// driver's fast-forward, until `until` holds or `turns` alliance turns have begun. Reaching
// maxFrames first fails the run, unless neither a condition nor a turn count was given.
struct RunLimits {
  float step = 0.1f;
  bool fastForward = false;
  int maxFrames = 1000;
  int turns = 0;
  std::function<bool()> until;
  // n frames of `step` seconds.
  static RunLimits Frames(int n, float step = 0.1f, bool fastForward = false) {
    RunLimits r;
    r.maxFrames = n, r.step = step, r.fastForward = fastForward;
    return r;
  }
};

class DemoMission {
 public:
  // beforeStart runs once the start-up data is loaded, just before the mission starts.
  DemoMission(d3d7::System* system, std::string* log, int width, int height, d3d7::WindowHandle window = nullptr,
              void (*beforeStart)() = nullptr);
  // Headless, on a device of its own that draws nothing; log may be null (nothing captured in memory).
  explicit DemoMission(const DemoMissionOptions& options, std::string* log = nullptr);
  // The mission of the options on the given device (textures are made only on a drawing one).
  DemoMission(const DemoMissionOptions& options, d3d7::System* system, std::string* log, int width, int height);
  ~DemoMission();
  DemoMission(const DemoMission&) = delete;
  DemoMission& operator=(const DemoMission&) = delete;

  // Runs frames of the game's driver; fails with a message at the frame bound (see RunLimits).
  ::testing::AssertionResult Run(const RunLimits& limits);
  // Writes the view as <name>.png and the summary as <name>.txt under build/test-output/ai/<name>/;
  // the logs are copied there when the mission ends. The directory, or empty on failure.
  std::string SaveRun(const std::string& name, const TopView& view, const std::string& summary);

  bool started = false;
  int buffer = -1;
  float time = 0.0f;  // the game and real clock of the frames
  int frames = 0;     // run by Run
  int turnsBegun = 0;

 private:
  void Start(const DemoMissionOptions& options, std::string* log, d3d7::System* system, int width, int height,
             d3d7::WindowHandle window, void (*beforeStart)());
  std::unique_ptr<d3d7::RecordingSystem> recording_;
  std::unique_ptr<d3d7::ScopedSystem> use_;
  std::vector<std::string> runDirs_;
};

// n in-game frames, each step seconds later on the game and real clocks; none once the game has
// left the in-game state.
void RunFrames(int n, float* time, float step);

}  // namespace testsupport
