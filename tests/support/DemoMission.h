#pragma once
// m1 as a player starts it: the classes registered, a device of the given system, the start-up
// data, a fixed rand() seed and stopped clocks, then the mission through the game server, with the
// general log captured, without its briefing. The caller mounts the demo archive first. Everything
// is undone on destruction.
#include <memory>
#include <string>

#include "platform/d3d7/RecordingSystem.h"

namespace testsupport {

class DemoMission {
 public:
  // beforeStart runs once the start-up data is loaded, just before the mission starts.
  DemoMission(d3d7::System* system, std::string* log, int width, int height, d3d7::WindowHandle window = nullptr,
              void (*beforeStart)() = nullptr);
  ~DemoMission();
  DemoMission(const DemoMission&) = delete;
  DemoMission& operator=(const DemoMission&) = delete;

  bool started = false;
  int buffer = -1;
  float time = 0.0f;  // the game and real clock of the frames

 private:
  std::unique_ptr<d3d7::ScopedSystem> use_;
};

// n in-game frames, each step seconds later on the game and real clocks; none once the game has
// left the in-game state.
void RunFrames(int n, float* time, float step);

}  // namespace testsupport
