#pragma once
// The demo mission m1 started through the game server on the headless device, as a player starts
// it, and everything undone after; shared by the mission tests and the benchmarks.
#include <memory>
#include <string>

#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"

namespace testsupport {

struct DemoMissionSession {
  // The general log is captured into captured; width x height is the back buffer.
  explicit DemoMissionSession(std::string* captured, int width = 640, int height = 480);
  ~DemoMissionSession();
  DemoMissionSession(const DemoMissionSession&) = delete;
  DemoMissionSession& operator=(const DemoMissionSession&) = delete;
  std::string* log;
  std::unique_ptr<d3d7::ScopedSystem> use;
  int buffer = -1;
  float time = 0.0f;
  bool started = false;
};

// In-game frames at a fixed step of the game and real clocks.
void RunMissionFrames(int n, float* time, float step);

}  // namespace testsupport
